// Diagnostic renderings: every case users can meet inside error texts,
// both layout forms, and the float and text spellings.
#include "pdf/object/debug_fmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fake_resolver.h"

namespace ofd::pdf::object_debug_fmt_test {
namespace {

using E = PdfReadError;
using testing::pdf_value;

// Both switches to exponent form are pinned from either side: 1e15 stays plain while 1e16 does
// not, and 1e-4 stays plain while 1e-5 does not. The digits are the shortest that read back as the
// same float, padded with zeros, so 1e15f gives 1000000000000000.0 although the nearest float is
// 999999986991104.
TEST(DebugFloat, ShortestTextWithPointOrExponent) {
  const std::pair<float, const char*> cases[] = {
      {1.0f, "1.0"},          // integral values keep one digit after the point
      {0.5f, "0.5"},
      {-2.0f, "-2.0"},
      {0.0f, "0.0"},
      {1e16f, "1e16"},        // from 1e16 on: exponent form
      {1e15f, "1000000000000000.0"},
      {2.5e-5f, "2.5e-5"},    // below 1e-4: exponent form, no exponent padding
      {1e-4f, "0.0001"},
      {1e-5f, "1e-5"},
      {-3.5e20f, "-3.5e20"},
      {0.1f, "0.1"},          // shortest round-trip, not 0.100000001
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  // Comparing texts lets the NaN row be checked like the rest; a NaN compared as a number would
  // not equal itself.
  for (const auto& [v, text] : cases) EXPECT_EQ(fmt_debug_f32(v), text) << text;
}

// A case is parsed with pdf_value and rendered back; debug is the whole expected text, not a
// fragment of it.
struct PrimitiveCase {
  const char* pdf;  // the value as PDF text
  const char* debug;
};

// Input passes through two layers of escapes, the C++ literal and then the PDF string syntax: the
// four backslashes in the first string row are two in the PDF and one in the parsed value.
// Dictionary entries come out in the order they were written, /Type before /Size, and on lines of
// their own even though no layout form is passed.
TEST(DebugPrimitive, EachKind) {
  const PrimitiveCase cases[] = {
      {"null", "Null"},
      {"5 x", "Integer(5)"},  // an integer needs a token after it
      {"-7 x", "Integer(-7)"},
      {"0.5", "Number(0.5)"},
      {"1.0", "Number(1.0)"},
      {"10000000000000000.0", "Number(1e16)"},
      {"0.0001", "Number(0.0001)"},
      {"0.00001", "Number(1e-5)"},
      {"true", "Boolean(true)"},
      {"(a\\\\b)", "String(\"a\\b\")"},          // one backslash shown as it is
      {"(\\n)", "String(\"\\x0a\")"},             // a line feed as \x0a
      {"(\")", "String(\"\\\"\")"},               // a quote escaped
      {"(\\001)", "String(\"\\1\")"},             // bytes 0..7 as one digit
      {"<ff>", "String(\"\\xff\")"},
      {"/Fit", "Name(\"Fit\")"},
      {"/a#22b", "Name(\"a\\\"b\")"},
      {"[0 /Fit]", "Array([Integer(0), Name(\"Fit\")])"},
      {"[]", "Array([])"},
      {"12 0 R", "Reference(PlainRef { id: 12, gen: 0 })"},
      {"<< >>", "Dictionary({\n})"},
      {"<< /Type /Font /Size 5 >>", "Dictionary({\n/Type: /Font\n/Size: 5\n})"},
  };
  for (const PrimitiveCase& c : cases) {
    EXPECT_EQ(fmt_debug_primitive(pdf_value(c.pdf)), c.debug) << c.pdf;
  }
}

// The pending stream is rendered at three depths, as storage, as stream and as primitive, and the
// inner text has to reappear unchanged inside the outer one.
TEST(DebugPrimitive, BareListAndStreams) {
  const Array a{Primitive::integer(0), Primitive::integer(0), Primitive::integer(612)};
  EXPECT_EQ(fmt_debug_primitives(a), "[Integer(0), Integer(0), Integer(612)]");

  // The range prints as start..end with the end not included: the JBIG2 case in DebugFilters gives
  // len=1024 for 100 to 1124, so this one spans 508 bytes.
  PdfStream in_file{Dictionary(), PdfStream::InFile{PlainRef{12, 0}, {1024, 1532}}};
  EXPECT_EQ(fmt_debug_stream_storage(in_file),
            "InFile { id: PlainRef { id: 12, gen: 0 }, file_range: 1024..1532 }");
  // Pending data sits behind a shared_ptr to a const vector, so copies of the pointer share the
  // bytes and cannot change them through it.
  PdfStream pending{Dictionary(),
                    PdfStream::Pending{std::make_shared<const std::vector<std::uint8_t>>(
                        std::vector<std::uint8_t>{72, 105})}};
  EXPECT_EQ(fmt_debug_stream_storage(pending), "Pending { data: [72, 105] }");
  EXPECT_EQ(fmt_debug_pdf_stream(pending), "PdfStream { info: {\n}, inner: Pending { data: [72, 105] } }");
  EXPECT_EQ(fmt_debug_primitive(Primitive(pending)),
            "Stream(PdfStream { info: {\n}, inner: Pending { data: [72, 105] } })");
}

TEST(DebugError, Variants) {
  // Wrapped errors are rendered in place by the same rules, so FromPrimitive, Shared and Either
  // show the full text of what they hold. Byte lists print in decimal, which turns 0x47, 0x30 into
  // 71, 48. Eof is spelled in capitals, also when nested as left_e.
  const std::pair<PdfReadError, const char*> cases[] = {
      {E::Eof{}, "EOF"},
      {E::MaxDepth{}, "MaxDepth"},
      {E::Bounds{1, 1}, "Bounds { index: 1, len: 1 }"},
      {E::UnexpectedPrimitive{"Name", "Integer"},
       "UnexpectedPrimitive { expected: \"Name\", found: \"Integer\" }"},
      {E::FromPrimitive{"LZWFlateParams", "columns", E::UnexpectedPrimitive{"Integer", "Number"}},
       "FromPrimitive { typ: \"LZWFlateParams\", field: \"columns\", source: UnexpectedPrimitive "
       "{ expected: \"Integer\", found: \"Number\" } }"},
      {E::Other{"ColorSpace base recursion"}, "Other { msg: \"ColorSpace base recursion\" }"},
      {E::HexDecode{3, {0x47, 0x30}}, "HexDecode { pos: 3, bytes: [71, 48] }"},
      {E::PrimitiveNotAllowed{ParseFlags::INTEGER | ParseFlags::REF, ParseFlags::NUMBER},
       "PrimitiveNotAllowed { allowed: ParseFlags(INTEGER | REF), found: ParseFlags(NUMBER) }"},
      {E::UnknownVariant{"LineCap", "3"}, "UnknownVariant { id: \"LineCap\", name: \"3\" }"},
      {pdf_shared(ErrorBox(E::NullRef{7})), "Shared { source: NullRef { obj_nr: 7 } }"},
      {E::Parse{NumberParseFailure::IntInvalidDigit},
       "Parse { source: ParseIntError { kind: InvalidDigit } }"},
      {E::Either{"Action", E::Eof{}, "Dest", E::Invalid{}},
       "Either { left_t: \"Action\", left_e: EOF, right_t: \"Dest\", right_e: Invalid }"},
  };
  for (const auto& [e, text] : cases) EXPECT_EQ(fmt_debug_pdf_error(e), text) << text;
}

TEST(DebugError, TryCarriesItsSiteAndContext) {
  // The initializer order is file, line, column, context, source. 12 and 5 differ, so a swap of
  // line and column would show in the text.
  const PdfReadError e = E::Try{"pdf/object/x.cpp", 12, 5, {{"filter", "RunLengthDecode"}},
                                E::Bounds{1, 1}};
  EXPECT_EQ(fmt_debug_pdf_error(e),
            "Try { file: \"pdf/object/x.cpp\", line: 12, column: 5, context: "
            "Context([(\"filter\", \"RunLengthDecode\")]), source: Bounds { index: 1, len: 1 } }");
  // NoneError has the same site fields but no source, and its empty context is still printed.
  const PdfReadError none = E::NoneError{"pdf/object/x.cpp", 3, 1, {}};
  EXPECT_EQ(fmt_debug_pdf_error(none),
            "NoneError { file: \"pdf/object/x.cpp\", line: 3, column: 1, context: Context([]) }");
}

TEST(DebugContext, NestedRenderingsShowTheirQuotesEscaped) {
  // The parameters are left at their defaults, so the expected text pins those too: 8 for
  // bits_per_component and 1 for the other four.
  const DecodeFilter flate = DecodeFilter::FlateDecode{LZWFlateParams{}};
  const std::string rendered = fmt_debug_decode_filter(flate);
  EXPECT_EQ(rendered,
            "FlateDecode(LZWFlateParams { predictor: 1, n_components: 1, bits_per_component: 8, "
            "columns: 1, early_change: 1 })");
  EXPECT_EQ(fmt_debug_context({{"filter", rendered}}),
            "Context([(\"filter\", \"FlateDecode(LZWFlateParams { predictor: 1, n_components: 1, "
            "bits_per_component: 8, columns: 1, early_change: 1 })\")])");
  // Context values are plain strings, so a value that is itself a rendering is quoted a second
  // time: the quotes around F1 survive, now behind backslashes. The filter text above has no
  // quotes and goes in unchanged.
  EXPECT_EQ(fmt_debug_context({{"name", "Name(\"F1\")"}}),
            "Context([(\"name\", \"Name(\\\"F1\\\")\")])");
}

TEST(DebugParseFlags, NamesInTableOrder) {
  // Names come out in a fixed order, with STREAM ahead of DICT. Bits without a name follow as hex:
  // 0x401 holds the INTEGER bit 0x1 and leaves 0x400. Zero prints as 0x0, so the parentheses are
  // not left empty.
  const std::pair<ParseFlags, const char*> cases[] = {
      {ParseFlags::INTEGER | ParseFlags::NUMBER, "ParseFlags(INTEGER | NUMBER)"},
      {ParseFlags::ANY,
       "ParseFlags(INTEGER | STREAM | DICT | NUMBER | NAME | ARRAY | STRING | BOOL | NULL | REF)"},
      {ParseFlags(0), "ParseFlags(0x0)"},
      {ParseFlags(0x400), "ParseFlags(0x400)"},
      {ParseFlags(0x401), "ParseFlags(INTEGER | 0x400)"},
  };
  for (const auto& [f, text] : cases) EXPECT_EQ(fmt_debug_parse_flags(f), text) << text;
}

TEST(DebugFilters, ParameterRecords) {
  // A filter without parameters prints its bare name. For an optional parameter None and Some(0)
  // stay distinct, since a color_transform given as 0 is not one left out. The globals stream
  // takes a short form with its length, here 1124 - 100 = 1024, and not the InFile text of
  // fmt_debug_stream_storage.
  const std::pair<DecodeFilter, const char*> cases[] = {
      {DecodeFilter::RunLengthDecode{}, "RunLengthDecode"},
      {DecodeFilter::LZWDecode{LZWFlateParams{12, 1, 8, 600, 1}},
       "LZWDecode(LZWFlateParams { predictor: 12, n_components: 1, bits_per_component: 8, "
       "columns: 600, early_change: 1 })"},
      {DecodeFilter::DCTDecode{DCTDecodeParams{}}, "DCTDecode(DCTDecodeParams { color_transform: None })"},
      {DecodeFilter::DCTDecode{DCTDecodeParams{0}},
       "DCTDecode(DCTDecodeParams { color_transform: Some(0) })"},
      {DecodeFilter::CCITTFaxDecode{CCITTFaxDecodeParams{-1, false, false, 1728, 0, true, false, 0}},
       "CCITTFaxDecode(CCITTFaxDecodeParams { k: -1, end_of_line: false, encoded_byte_align: "
       "false, columns: 1728, rows: 0, end_of_block: true, black_is_1: false, "
       "damaged_rows_before_error: 0 })"},
      {DecodeFilter::JBIG2Decode{JBIG2DecodeParams{}}, "JBIG2Decode(JBIG2DecodeParams { globals: None })"},
      {DecodeFilter::JBIG2Decode{JBIG2DecodeParams{
           PdfStream{Dictionary(), PdfStream::InFile{PlainRef{3, 0}, {100, 1124}}}}},
       "JBIG2Decode(JBIG2DecodeParams { globals: Some(Stream info=(), len=1024) })"},
  };
  for (const auto& [f, text] : cases) EXPECT_EQ(fmt_debug_decode_filter(f), text) << text;
}

TEST(DebugSubstr, BytesAndOffset) {
  // 84 and 106 are the ASCII codes of T and j, yet the slice is expected as numbers, not as text.
  const std::uint8_t bytes[] = {84, 106};
  EXPECT_EQ(fmt_debug_substr(Substr{bytes, 4711}), "Substr { slice: [84, 106], file_offset: 4711 }");
}

TEST(DebugOptional, NoneSomeAndTheMultiLineForm) {
  EXPECT_EQ(fmt_debug_optional(std::optional<std::int32_t>()), "None");
  // A present zero has to show as Some(0); testing the value in place of its presence would turn
  // it into None.
  EXPECT_EQ(fmt_debug_optional(std::optional<std::int32_t>(0)), "Some(0)");
  EXPECT_EQ(fmt_debug_optional(std::optional<PlainRef>(PlainRef{1, 2})),
            "Some(PlainRef { id: 1, gen: 2 })");
  // Floats inside containers keep the spelling of fmt_debug_f32, hence 0.0 and not 0.
  EXPECT_EQ(fmt_debug_optional(std::optional<std::vector<float>>({0.0f, 1.5f})), "Some([0.0, 1.5])");

  // A record field holding Some(1.0), laid out on several lines.
  const DebugNode rec = DebugNode::record("Dump", {{"range", debug_node(std::optional<float>(1.0f))},
                                                   {"size", debug_node(std::vector<std::uint32_t>{})}});
  // Nesting adds four spaces per level, and an element ends in a comma even when it is the last.
  // The empty list has nothing to lay out and stays on one line.
  EXPECT_EQ(render_debug(rec, DebugForm::MultiLine),
            "Dump {\n"
            "    range: Some(\n"
            "        1.0,\n"
            "    ),\n"
            "    size: [],\n"
            "}");
  // The same node serves both forms: the layout is chosen at rendering, not when the node is
  // built.
  EXPECT_EQ(render_debug(rec, DebugForm::Compact), "Dump { range: Some(1.0), size: [] }");
}

TEST(DebugMultiLine, DictionaryLinesTakeTheEnclosingIndentation) {
  // The dictionary departs from the four-space step: its entry stands at the same twelve columns
  // as its braces and takes no comma. The value is written bare, as 1 and not Integer(1), just as
  // in the dictionary cases of EachKind.
  const Primitive p = pdf_value("[<< /A 1 >>]");
  EXPECT_EQ(fmt_debug_primitive(p, DebugForm::MultiLine),
            "Array(\n"
            "    [\n"
            "        Dictionary(\n"
            "            {\n"
            "            /A: 1\n"
            "            },\n"
            "        ),\n"
            "    ],\n"
            ")");
}

}  // namespace
}  // namespace ofd::pdf::object_debug_fmt_test
