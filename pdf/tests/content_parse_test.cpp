// The content-stream parser: the operator table, operand rules, BX/EX, the
// skip option, inline images and page contents, each a row of a table.
#include <gtest/gtest.h>

#include <string>

#include "pdf/object/content_parse.h"
#include "pdf/object/debug_fmt.h"
#include "pdf/object/parse_object.h"
#include "pdf/tests/content_describe.h"
#include "pdf/tests/fake_resolver.h"

namespace ofd::pdf::content_parse_test {
namespace {

using testing::describe;
using testing::FakeResolver;

// The span points into the caller's text and copies nothing, so that text must outlive it. A plain
// literal passed here ends at its first NUL, because the string_view is built from a C string; a
// std::string keeps its NULs.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

ReaderOptions skipping() {
  ReaderOptions o;
  o.skip_bad_operators = true;
  return o;
}

// The expected text is either the operations or the error, not both. When a row expects an error,
// the operations parsed before it are not looked at.
struct OpsCase {
  const char* what;
  std::string content;
  bool skip;            // skip_bad_operators
  const char* expect;   // describe() of the operations, or the error text
};

// Rows without the skip option stop at the first bad operator, while rows with it drop that
// operator and go on: "1 m 1 2 l" leaves LineTo(1,2), and the lone operand 1 does not leak into
// the l.
TEST(ContentParse, OperatorTable) {
  const OpsCase cases[] = {
      {"empty data", "", false, ""},
      {"whitespace and comments only", "  % note\n\t", false, ""},
      {"v takes c1 from the last point", "10 20 m 30 40 50 60 v", false,
       "MoveTo(10,20) CurveTo(10,20 30,40 50,60)"},
      {"v before any m starts at 0 0", "1 2 3 4 v", false, "CurveTo(0,0 1,2 3,4)"},
      {"y repeats its end point", "1 2 3 4 y", false, "CurveTo(1,2 3,4 3,4)"},
      {"extra operands are dropped, the first ones taken", "1 2 3 4 5 m", false, "MoveTo(1,2)"},
      {"one operand before m", "1 m", false, "Not enough Operator arguments"},
      {"paths and painting", "0 0 5 6 re h n S s B B* b b* f F f* W W*", false,
       "AppendRect(0,0,5,6) ClosePath EndPath Stroke ClosePath Stroke FillStroke(NonZero) "
       "FillStroke(EvenOdd) ClosePath FillStroke(NonZero) ClosePath FillStroke(EvenOdd) "
       "Fill(NonZero) Fill(NonZero) Fill(EvenOdd) Clip(NonZero) Clip(EvenOdd)"},
      {"state operators", "q 1 0 0 1 5 6 cm 2 w [3 1] 0 d 1 j 2 J 4 M 1 i /GS0 gs Q", false,
       "SaveState ConcatMatrix(1 0 0 1 5 6) LineWidth(2) DashPattern(3 1 0) SetLineJoin(1) "
       "SetLineCap(2) MiterLimit(4) Flatness(1) SetExtGState(GS0) RestoreState"},
      {"dash array not an array", "3 0 d", false,
       "Expected primitive Array, found primitive Integer instead."},
      {"J out of range", "3 J", false, "invalid line cap 3"},
      {"J given a real", "1.0 J", false,
       "Expected primitive Integer, found primitive Number instead."},
      {"j negative", "-1 j", false, "invalid line join -1"},
      {"Tr out of range", "8 Tr", false, "Invalid text render mode: 8"},
      {"colours", "0.5 G 1 0 0 rg 0 0 0 1 K /P0 scn scn 1 2 SC", false,
       "StrokeColor(Gray 0.5) FillColor(Rgb 1 0 0) StrokeColor(Cmyk 0 0 0 1) FillColor(Other "
       "/P0) FillColor(Other) StrokeColor(Other 1 2)"},
      {"RG uses the first three operands", "1 0 0 0 RG", false, "StrokeColor(Rgb 1 0 0)"},
      {"RG short of operands", "1 0 RG", false, "Not enough Operator arguments"},
      {"a bare dot is a zero component", ". .59 .84 rg -. 1 . RG", false,
       "FillColor(Rgb 0 0.59 0.84) StrokeColor(Rgb 0 1 0)"},
      {"RG with a name", "1 /x 0 RG", false,
       "Expected primitive Number, found primitive Name instead."},
      {"colour spaces", "/CS0 cs /DeviceRGB CS", false,
       "FillColorSpace(CS0) StrokeColorSpace(DeviceRGB)"},
      {"ri", "/Perceptual ri", false, "SetRenderingIntent(3)"},
      {"ri is case-sensitive", "/perceptual ri", false, "invalid rendering intent /perceptual"},
      {"text operators", "BT 1 Tc 2 Tw 90 Tz 12 TL /F1 9 Tf 3 Tr 1 Ts 5 6 Td T* ET", false,
       "BeginText CharSpacing(1) WordSpacing(2) HorizontalScaling(90) TextLeading(12) "
       "SetFont(F1 9) SetTextRenderMode(3) TextRise(1) MoveTextLine(5,6) NextLine EndText"},
      {"TD splits", "2 5 TD", false, "TextLeading(-5) MoveTextLine(2,5)"},
      {"Tm", "1 0 0 1 72 700 Tm", false, "SetTextMatrix(1 0 0 1 72 700)"},
      {"a string as font name", "(F1) 12 Tf", false, "SetFont(F1 12)"},
      {"' splits", "(a) '", false, "NextLine ShowText(\"a\")"},
      {"a lone ' appends NextLine before failing", "'", true, "NextLine"},
      {"\" splits", "1 2 (b) \"", false,
       "WordSpacing(1) CharSpacing(2) NextLine ShowText(\"b\")"},
      {"TJ items", "[(a) -120 (b) 0.5] TJ", false, "ShowTextArray(\"a\" -120 \"b\" 0.5)"},
      {"TJ without operands", "TJ", false, "ShowTextArray"},
      {"TJ after an integer", "5 TJ", false, "Not enough Operator arguments"},
      {"TJ holding a boolean", "[(a) true] TJ", false,
       "invalid primitive in TJ operator: Boolean(true)"},
      {"marked content", "/Span <</MCID 3>> BDC /Tag BMC EMC /P MP /Q /Prop DP", false,
       "BeginMarkedContent(Span </MCID=3>) BeginMarkedContent(Tag) EndMarkedContent "
       "MarkedContentPoint(P) MarkedContentPoint(Q /Prop)"},
      {"XObjects and shadings", "/Im1 Do /Im2 Do0 /Sh0 sh", false,
       "PaintXObject(Im1) PaintXObject(Im2) PaintShading(Sh0)"},
      {"d0 and d1 give nothing", "0 0 d0 1 0 0 0 1 1 d1", false, ""},
      {"unknown operator", "foo", false, "invalid operator foo"},
      {"unknown operator inside BX EX", "BX foo EX", false, ""},
      {"BX is a flag, not a counter", "BX BX EX foo", false, "invalid operator foo"},
      {"a stray ] is an operator", "1 ]", false, "invalid operator ]"},
      {"a stray >> is an operator", ">>", false, "invalid operator >>"},
      {"known operators behave the same inside BX", "BX 1 m EX", false,
       "Not enough Operator arguments"},
      {"cut off inside an array", "1 2 m [1 2", false, "MoveTo(1,2)"},
      {"stray ID", "ID", false, "Parse Error. Unexpected 'ID'"},
      {"stray EI", "EI", false, "Parse Error. Unexpected 'EI'"},
      {"skip: a bad m, then l", "1 m 1 2 l", true, "LineTo(1,2)"},
      {"skip: an unknown operator", "foo 1 2 m", true, "MoveTo(1,2)"},
      // An operator token that is not UTF-8 is an unknown operator under
      // the skip option instead of failing the whole content part.
      {"skip: a non-UTF-8 operator", "1 2 m \xff\xfe 3 4 l", true, "MoveTo(1,2) LineTo(3,4)"},
      {"no skip: a non-UTF-8 operator fails the buffer", "1 2 m \xff", false,
       "Try at pdf/object/content_parse.cpp:"},
      {"an operand token that is no number", "1 2 m - 3 4 l", true, "MoveTo(1,2) LineTo(3,4)"},
  };
  for (const OpsCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The parser gets its options through the resolver, so the skip flag is set there and not on
    // the builder.
    FakeResolver resolver({}, c.skip ? skipping() : ReaderOptions{});
    // A new builder for each row starts with no operations, which is why the row with v before any
    // m can rely on a current point of 0 0.
    OperationBuilder builder;
    auto done = parse_ops_into(builder, bytes_of(c.content), resolver);
    const std::string got = done ? describe(builder.ops) : fmt_pdf_read_error(done.error());
    // The text after this prefix holds a position in the parser's source, so just the start is
    // compared.
    if (std::string_view(c.expect).starts_with("Try at")) {
      EXPECT_TRUE(got.starts_with(c.expect)) << got;
    } else {
      EXPECT_EQ(got, c.expect);
    }
  }
}

// A hex string operand passes over bytes that are no hex digit (other
// viewers show "Hello" for <48656c6c6f!>) and is counted; one whose ">"
// never comes still leaves the operators after its "<" alone, and a
// string in an object keeps its decoding error.
TEST(ContentParse, HexStringOperandsPassOverNonDigits) {
  FakeResolver resolver({}, skipping());
  struct Case {
    const char* what;
    std::string content;
    std::string ops;  // describe() of the operations
    // Counts strings and not bad bytes: the two z in <4865zz6c6c6f> add one, and with <4!1> in the
    // same array the total is 2.
    std::size_t repaired;
  };
  // Digits pair up across the bytes passed over, so <4!1> is 41, the letter A. In the row without
  // an end, "<" is dropped and RG still finds its three operands 0 0 1, with nothing counted as
  // repaired.
  const Case cases[] = {
      {"a bad byte before the end", "<48656c6c6f!> Tj", "ShowText(\"Hello\")", 1},
      {"bad bytes between pairs, inside a TJ array", "[<4865zz6c6c6f> 5 <4!1>] TJ",
       "ShowTextArray(\"Hello\" 5 \"A\")", 2},
      {"a bad low half", "<4!8656c6c6f> Tj", "ShowText(\"Hello\")", 1},
      {"no bad byte", "<48 65> Tj", "ShowText(\"He\")", 0},
      {"no end: the operators after it stay", "<zz 0 0 1 RG", "StrokeColor(Rgb 0 0 1)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OperationBuilder builder;
    // Ends the test at once on a failure, since the operations and the count would then say little
    // about the repair.
    ASSERT_TRUE(parse_ops_into(builder, bytes_of(c.content), resolver));
    EXPECT_EQ(describe(builder.ops), c.ops);
    EXPECT_EQ(builder.repaired_hex_strings, c.repaired);
  }
  // The same bytes read as an object, outside a content stream, must fail even though this
  // resolver has the skip option on.
  Lexer object(std::string_view("<48656c6c6f!>"));
  EXPECT_FALSE(parse_primitive(object, resolver, nullptr, ParseFlags::ANY, 5));
}

// Two entry points with different behaviour on failure: parse_ops_into leaves what it has already
// built in the caller's builder, while parse_ops returns the error alone.
TEST(ContentParse, FailedBufferKeepsBuilderButParseOpsDropsIt) {
  FakeResolver resolver;
  OperationBuilder builder;
  // Parsing stops at foo, so the Q after it is not reached and no RestoreState appears below.
  EXPECT_FALSE(parse_ops_into(builder, bytes_of("q 1 0 0 0 RG foo Q"), resolver));
  EXPECT_EQ(describe(builder.ops), "SaveState StrokeColor(Rgb 1 0 0)");
  auto ops = parse_ops(bytes_of("q foo Q"), resolver);
  ASSERT_FALSE(ops);
  EXPECT_EQ(fmt_pdf_read_error(ops.error()), "invalid operator foo");
}

// The error for an operator that is not UTF-8 wraps an Encoding error in a Try whose single
// context entry is named "op". The pointer is checked before use because get_if gives null for
// another kind of error.
TEST(ContentParse, NonUtf8OperatorContext) {
  FakeResolver resolver;
  auto ops = parse_ops(bytes_of("\xff"), resolver);
  ASSERT_FALSE(ops);
  const auto* t = ops.error().get_if<PdfReadError::Try>();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->context.size(), 1u);
  EXPECT_EQ(t->context[0].name, "op");
  EXPECT_TRUE(t->source->is<PdfReadError::Encoding>());
}

TEST(ContentParse, LexerSlice) {
  // The second argument is the offset of the first byte in the file, so a slice starting at 4 must
  // report 100 + 4 = 104.
  Lexer lexer(std::string_view("0123456789abcdef"), 100);
  // In the usual order the end is excluded: 4 to 10 gives the six bytes at 4 to 9. With the
  // arguments swapped the slice covers 5 to 10, which is also six bytes but shifted by one.
  const Substr forwards = lexer_slice(lexer, 4, 10);
  EXPECT_EQ(forwards.as_chars(), "456789");
  EXPECT_EQ(forwards.file_offset, 104u);
  // Backwards: the bytes q + 1 to p inclusive.
  EXPECT_EQ(lexer_slice(lexer, 10, 4).as_chars(), "56789a");
}

struct InlineCase {
  const char* what;
  std::string content;  // after "BI"
  const char* expect;   // "" for success (checked separately), else the error text
};

// Each text starts right after BI, where read_inline_image takes over. The rows cover bad
// dictionary entries, values of the wrong type and data whose end cannot be found.
TEST(InlineImage, Errors) {
  const InlineCase cases[] = {
      {"missing H", " /W 4 /BPC 8 ID x\nEI", "Field /Height is missing in dictionary for type InlineImage."},
      {"negative height", " /W 4 /H -1 ID x\nEI", "negative integer"},
      {"integer key", " 5 /W 4 ID x\nEI", "invalid key type"},
      {"ImageMask as 1", " /W 1 /H 1 /IM 1 ID x\nEI",
       "Expected primitive Boolean, found primitive Integer instead."},
      {"no end marker", " /W 1 /H 1 ID xyzEIQ", "inline image exceeds expected data range"},
      {"only binary bytes after EI", " /W 1 /H 1 ID xyz EI \x80\x81Q", "inline image exceeds expected data range"},
      {"unknown filter", " /W 1 /H 1 /F /Foo ID x\nEI", "Unrecognized filter type \"Foo\""},
      {"filter of another kind", " /W 1 /H 1 /F 3 ID x\nEI", "invalid filter"},
      {"ends in the dictionary", " /W 1 /H", "Unexpected end of file"},
      {"bad intent", " /W 1 /H 1 /Intent /Foo ID x\nEI",
       "Unknown variant 'Foo' for enum RenderingIntent"},
      {"DecodeParms referring to an array", " /W 1 /H 1 /DP 7 0 R ID x\nEI",
       "Expected primitive Dictionary, found primitive Array instead."},
  };
  // Object 7 is an array, so the DecodeParms row gets its type error after the reference has been
  // followed.
  FakeResolver resolver("7 0 obj [1 2] endobj");
  for (const InlineCase& c : cases) {
    SCOPED_TRACE(c.what);
    Lexer lexer(c.content);
    auto image = read_inline_image(lexer, resolver);
    ASSERT_FALSE(image);
    const std::string text = fmt_pdf_read_error(image.error());
    // Looks for the message anywhere in the text, because outer Try levels may put positions and
    // context around it.
    EXPECT_NE(text.find(c.expect), std::string::npos) << text;
  }
}

// Abbreviated keys and values must work as their full forms do: /G as DeviceGray in the typed
// fields and /AHx as ASCIIHexDecode among the filters.
TEST(InlineImage, AbbreviationsDataAndContinuation) {
  FakeResolver resolver;
  // The dictionary claims /L 12 but the data is eight characters long. The end marker decides
  // where the data stops, and L is merely kept as an entry.
  auto ops = parse_ops(
      bytes_of("q BI /W 4 /H 4 /BPC 8 /CS /G /F /AHx /L 12 ID 00ff00ff\nEI Q"), resolver);
  ASSERT_TRUE(ops) << fmt_pdf_read_error(ops.error());
  // SaveState and RestoreState on either side show that the parser goes on with ordinary operators
  // right after EI.
  EXPECT_EQ(describe(*ops), "SaveState PaintInlineImage(4x4) RestoreState");
  const auto& image = *std::get<op::PaintInlineImage>((*ops)[1]).inline_image;
  EXPECT_EQ(image.info.bits_per_component, 8);
  ASSERT_TRUE(image.info.color_space);
  EXPECT_TRUE(image.info.color_space->get_if<ColorSpace::DeviceGray>());
  ASSERT_EQ(image.filters.size(), 1u);
  EXPECT_TRUE(image.filters[0].get_if<DecodeFilter::ASCIIHexDecode>());
  // The bytes are still encoded at this point, and the line feed before EI is not part of them.
  const auto& data = *std::get<StreamPending>(image.inner).data;
  EXPECT_EQ(std::string(data.begin(), data.end()), "00ff00ff");
  // The rest keeps expanded keys and unexpanded values; L has no short form.
  // Taking Filter, Height and Width out moved the last entries forward.
  EXPECT_EQ(fmt_dictionary(image.info.other_entries),
            "{\n/ColorSpace: /G\n/L: 12\n/BitsPerComponent: 8\n}");
  // Decoding turns the eight hex digits into four bytes. A 4 x 4 grey image at 8 bits would need
  // 16, so a short result is not an error at this step.
  auto decoded = decode_image_data(image, resolver);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded.value(), (Bytes{0, 0xff, 0, 0xff}));
}

// Combines a list of filters, whose order must be kept, with a single parameter dictionary and a
// color space array that uses short names.
TEST(InlineImage, FilterArrayIndexedSpaceAndEndMarker) {
  FakeResolver resolver;
  Lexer lexer(std::string_view(
      " /W 1 /H 1 /F [/AHx /Fl] /DP << /Columns 1 >> /CS [/I /RGB 1 <ff000000ff00>] ID "
      "a\nEIb\nEI"));
  auto image = read_inline_image(lexer, resolver);
  ASSERT_TRUE(image) << fmt_pdf_read_error(image.error());
  ASSERT_EQ((*image)->filters.size(), 2u);
  EXPECT_TRUE((*image)->filters[0].get_if<DecodeFilter::ASCIIHexDecode>());
  EXPECT_TRUE((*image)->filters[1].get_if<DecodeFilter::FlateDecode>());
  const auto* indexed = (*image)->info.color_space->get_if<ColorSpace::Indexed>();
  // The checks below dereference the pointer, so a different color space has to end the test here.
  ASSERT_NE(indexed, nullptr);
  EXPECT_TRUE(indexed->base_space->get_if<ColorSpace::DeviceRGB>());
  // With hival 1 there are two entries of three RGB components each, which makes the six bytes of
  // the hex string.
  EXPECT_EQ(indexed->lookup->size(), 6u);
  // The array stays unexpanded in the rest.
  EXPECT_EQ(fmt_primitive(*dictionary_get((*image)->info.other_entries, "ColorSpace")),
            "[/I, /RGB, 1, \"\\xff\\0\\0\\0\\xff\\0\"]");
  // The first LF EI ends the data, even inside the image bytes.
  EXPECT_EQ(*std::get<StreamPending>((*image)->inner).data, Bytes{'a'});
  // The lexer must stand directly behind the EI it accepted, leaving the four bytes "b\nEI" for
  // whoever reads next.
  EXPECT_EQ(lexer.remaining().size(), std::string_view("b\nEI").size());
}

// Without any LF EI after ID, an EI after another white-space byte ends
// the data when white space or the end follows it and then only text; that
// byte stays in the data (it may be the image's last byte).
TEST(InlineImage, EndMarkerAfterOtherWhiteSpace) {
  // Data and rest are checked together, so a marker found too early or too late shows up in both.
  struct EndCase {
    const char* what;
    std::string content;  // after "BI"
    std::string data;
    std::string rest;     // left in the lexer
  };
  using namespace std::string_literals;
  // In "a EIb EI Q" the first EI is followed by b and is passed over. In the last row the EI
  // before Q would qualify, but a line feed with EI comes later, so the data runs up to that line
  // feed and leaves it out. Rows with a NUL need the s suffix, as a plain literal would be cut
  // there.
  const EndCase cases[] = {
      {"space before EI", " /W 1 /H 1 ID xyz EI Q", "xyz ", " Q"},
      {"no separator: the last byte a NUL", " /W 1 /H 1 ID \x01\0EI Q"s, "\x01\0"s, " Q"},
      {"NUL data, space before EI, at the end", " /W 1 /H 1 ID \0\0 EI"s, "\0\0 "s, ""},
      {"CR before EI", " /W 1 /H 1 ID a\rEI Q", "a\r", " Q"},
      {"EI inside a word is data", " /W 1 /H 1 ID a EIb EI Q", "a EIb ", " Q"},
      {"EI before binary bytes is data", " /W 1 /H 1 ID a EI \xff\xfe EI Q", "a EI \xff\xfe ", " Q"},
      {"an LF EI later still wins", " /W 1 /H 1 ID a EI Q\nEI", "a EI Q", ""},
  };
  FakeResolver resolver;
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    Lexer lexer(c.content);
    auto image = read_inline_image(lexer, resolver);
    ASSERT_TRUE(image) << fmt_pdf_read_error(image.error());
    const Bytes& data = *std::get<StreamPending>((*image)->inner).data;
    EXPECT_EQ(std::string(data.begin(), data.end()), c.data);
    const auto rest = lexer.remaining();
    EXPECT_EQ(std::string(rest.begin(), rest.end()), c.rest);
  }
}

// No white space before EI at all: for unfiltered data whose size the
// dictionary fixes, an EI right after that many bytes ends it; else, for
// data of any kind, the first EI that white space or the end follows with
// only text after it.
TEST(InlineImage, EndMarkerWithoutSeparator) {
  using namespace std::string_literals;
  // Without data the row expects a refusal, and rest is then not looked at.
  struct EndCase {
    const char* what;
    std::string content;  // after "BI"
    std::optional<std::string> data;  // none: refused
    std::string rest = "";
  };
  // Sizes come from rows rounded up to whole bytes: 16 x 2 at one bit is 2 * 2 = 4 bytes, and
  // three 4-bit pixels are 12 bits, so 2 bytes. The grey row with three bytes has no EI after its
  // expected two and falls back to the search. Literals are split before EI because a hex escape
  // would take the E as another digit.
  const EndCase cases[] = {
      {"a stencil of 16 x 2", " /W 16 /H 2 /IM true ID \xff\xff\xfe\x07" "EI Q", "\xff\xff\xfe\x07", " Q"},
      {"grey bytes at the end", " /W 2 /H 1 /BPC 8 /CS /G ID \x10\x20" "EI", "\x10\x20", ""},
      {"an Indexed row", " /W 3 /H 1 /BPC 4 /CS [/I /RGB 1 <000000FFFFFF>] ID \x01\x10" "EI Q",
       "\x01\x10", " Q"},
      {"the size does not end at EI", " /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02\x03" "EI Q", "\x01\x02\x03", " Q"},
      {"filtered data at the end", " /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 0102EI", "0102", ""},
      {"a fax glyph, the last byte before EI", " /W 8 /H 1 /IM true /F /CCF ID &\xa1\x00@EI\n"s, "&\xa1\x00@"s,
       "\n"},
      {"EI inside the data, binary after it", " /W 8 /H 1 /IM true /F /CCF ID \x01" "EI \xff\x02" "EI Q",
       "\x01" "EI \xff\x02", " Q"},
      {"a fax glyph of two rows, the hyphen",
       " /IM true /W 20 /H 2 /BPC 1 /D [0 1] /F /CCF /CS /G /DP << /K -1 /Columns 20 >> ID\n&\xa1\xa3\x00\x10\x01" "EI\n"s,
       "&\xa1\xa3\x00\x10\x01"s, "\n"},
      {"EI before binary bytes only", " /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 01EI\xff\x02", std::nullopt},
  };
  FakeResolver resolver;
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    Lexer lexer(c.content);
    auto image = read_inline_image(lexer, resolver);
    if (!c.data) {
      // A refusal leaves no image to inspect, and the text of the error is not pinned here.
      EXPECT_FALSE(image);
      continue;
    }
    ASSERT_TRUE(image) << fmt_pdf_read_error(image.error());
    const Bytes& data = *std::get<StreamPending>((*image)->inner).data;
    EXPECT_EQ(std::string(data.begin(), data.end()), *c.data);
    // The byte after EI must still be there: the space or line feed that confirmed the marker is
    // looked at but not consumed.
    const auto rest = lexer.remaining();
    EXPECT_EQ(std::string(rest.begin(), rest.end()), c.rest);
  }
}

// The one line feed both ends ID and stands before EI, so the data is empty instead of the marker
// being missed. A width and height of 0 are accepted as well.
TEST(InlineImage, IdFollowedAtOnceByTheEndMarkerHasNoData) {
  FakeResolver resolver;
  Lexer lexer(std::string_view(" /W 0 /H 0 ID\nEI"));
  auto image = read_inline_image(lexer, resolver);
  ASSERT_TRUE(image) << fmt_pdf_read_error(image.error());
  EXPECT_TRUE(std::get<StreamPending>((*image)->inner).data->empty());
}

// A page's parts: built as in-memory plain streams, the second one cut off
// by a bad deflate so it cannot decode.
TEST(PageContents, DroppedPartsAreCounted) {
  FakeResolver resolver;
  // Takes the text as the encoded bytes of a stream, so a part with no filters decodes to the text
  // itself. The parts share one reference, so they must be told apart by their place in the list.
  const auto part = [](std::string text, std::vector<DecodeFilter> filters = {}) {
    auto bytes = std::make_shared<const Bytes>(text.begin(), text.end());
    return RcRef<PlainStream>{
        std::make_shared<const PlainStream>(PlainStream::from_encoded({}, bytes, filters)),
        PlainRef{1, 0}};
  };
  // One part fails in each of two ways: "x" lies outside the ASCII85 alphabet and does not decode,
  // and "foo" decodes but is no operator. Both count as dropped, and the l after the first failure
  // is still kept.
  const std::vector<RcRef<PlainStream>> parts = {
      part("1 2 m"), part("x", {DecodeFilter::ASCII85Decode{}}), part("3 4 l"),
      part("foo")};
  const ContentOperations got = collect_content_operations(parts, resolver);
  EXPECT_EQ(describe(got.ops), "MoveTo(1,2) LineTo(3,4)");
  EXPECT_EQ(got.dropped_parts, 2u);
}

// Parts cut between operands and their operator are one stream: the
// operands go on to the next part, unless a part between them failed.
TEST(PageContents, OperandsAtTheEndOfAPartGoToTheNextPartsOperator) {
  // The resolver has no skip option, so an unknown operator fails its whole part, which the last
  // case relies on.
  FakeResolver resolver;
  const auto part = [](std::string text, std::vector<DecodeFilter> filters = {}) {
    auto bytes = std::make_shared<const Bytes>(text.begin(), text.end());
    return RcRef<PlainStream>{
        std::make_shared<const PlainStream>(PlainStream::from_encoded({}, bytes, filters)),
        PlainRef{1, 0}};
  };
  struct Case {
    const char* what;
    std::vector<RcRef<PlainStream>> parts;
    std::string ops;
    std::size_t dropped;
  };
  // In the failing cases the operands 1 2 must be forgotten. Since m takes the first operands it
  // finds, carrying them on would give 1 2 5 6 m and so MoveTo(1,2) instead of MoveTo(5,6). An
  // empty part is no failure, so operands pass through it.
  const std::vector<Case> cases = {
      {"all operands before the cut", {part("1 2"), part("m 3 4 l")}, "MoveTo(1,2) LineTo(3,4)", 0},
      {"operands on both sides", {part("0 0 m 1"), part("2 l")}, "MoveTo(0,0) LineTo(1,2)", 0},
      {"through an empty part", {part("1 2"), part(""), part("m")}, "MoveTo(1,2)", 0},
      {"a part that does not decode carries nothing",
       {part("1 2"), part("x", {DecodeFilter::ASCII85Decode{}}), part("5 6 m")}, "MoveTo(5,6)", 1},
      {"a part that does not parse carries nothing", {part("1 2"), part("7 foo"), part("5 6 m")}, "MoveTo(5,6)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ContentOperations got = collect_content_operations(c.parts, resolver);
    EXPECT_EQ(describe(got.ops), c.ops);
    // Checked beside the operations because a part that is merely empty or ends in operands must
    // not count as dropped.
    EXPECT_EQ(got.dropped_parts, c.dropped);
  }
}

}  // namespace
}  // namespace ofd::pdf::content_parse_test
