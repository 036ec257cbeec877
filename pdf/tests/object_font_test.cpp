// Font records: the font dictionary and its subtypes, descriptors,
// encodings, CID fonts, the embedded program and the width tables.
#include "pdf/object/font/font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_resolver.h"
#include "pdf/object/font/font_data.h"

namespace ofd::pdf::object_font_test {
namespace {

using testing::FakeResolver;
using testing::pdf_value;

// Under this option a bad /FontStretch no longer fails a descriptor, and missing or bad required
// numbers read as 0. It does not excuse everything: a /StemV of the wrong kind is still an error,
// as the descriptor cases show.
constexpr ReaderOptions kTolerant{.tolerate_optional_errors = true};

// Success and failure are folded into one string, so a table row can state either as plain text. A
// new resolver is built per call from the given objects, which keeps options and objects of one
// case away from the next.
std::string font_error(std::string_view pdf, std::string objects = {}, ReaderOptions o = {}) {
  FakeResolver resolver(std::move(objects), o);
  auto f = read_font(pdf_value(pdf), resolver);
  return f ? "read" : fmt_pdf_read_error(f.error());
}

TEST(FontRecord, Type0WithCidFontType2Descendant) {
  // The hex stream of object 6 decodes to the five bytes 00 01 00 02 07. Read as big-endian pairs
  // they give the glyph numbers 1 and 2, and 07 has no partner. /Length 11 counts the ten digits
  // and the closing >.
  FakeResolver resolver(
      "5 0 obj << /Type /Font /Subtype /CIDFontType2 /BaseFont /SimSun "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> "
      "/W [1 [500 600]] /CIDToGIDMap 6 0 R >> endobj "
      "6 0 obj << /Length 11 /Filter /ASCIIHexDecode >> stream\n0001000207>\nendstream endobj");
  // Checked first, so that a slip in the object text above shows up here and not as a puzzling
  // font error later.
  ASSERT_FALSE(resolver.parse_error());
  auto f = read_font(pdf_value("<< /Type /Font /Subtype /Type0 /BaseFont /SimSun "
                               "/Encoding /Identity-H /DescendantFonts [5 0 R] >>"),
                     resolver);
  ASSERT_TRUE(f) << fmt_pdf_read_error(f.error());
  EXPECT_EQ(f->subtype, FontType::Type0);
  EXPECT_EQ(f->name, "SimSun");
  ASSERT_TRUE(f->encoding);
  EXPECT_EQ(f->encoding->base.kind, BaseEncoding::Kind::IdentityH);
  const auto& type0 = std::get<Type0Font>(f->data);
  ASSERT_EQ(type0.descendant_fonts.size(), 1u);
  // Dereferencing the entry yields the Font itself, while is_indirect still tells that it was
  // written as a reference.
  const Font& cid = *type0.descendant_fonts[0];
  EXPECT_TRUE(type0.descendant_fonts[0].is_indirect());
  EXPECT_EQ(cid.subtype, FontType::CIDFontType2);
  const auto& data = std::get<CIDFont>(cid.data);
  // Object 5 has no /DW, so this is the default for CID fonts.
  EXPECT_EQ(data.default_width, 1000.0f);
  ASSERT_TRUE(data.cid_to_gid_map);
  EXPECT_EQ(std::get<std::vector<std::uint16_t>>(data.cid_to_gid_map->value),
            (std::vector<std::uint16_t>{1, 2}))
      << "the odd last byte is ignored";
  // The leftover dictionary still has /BaseFont and /Type after the read, but /Subtype has been
  // taken out of it.
  EXPECT_TRUE(dictionary_get(data.other, "BaseFont") && dictionary_get(data.other, "Type"));
  EXPECT_EQ(dictionary_get(data.other, "Subtype"), nullptr);

  // The widths of the Type0 font are those of its descendant.
  auto widths = parse_cid_widths(*f, resolver);
  // Two layers are tested: the outer one says whether reading worked, the inner one whether the
  // font has a width table at all. Both must hold before the table is touched.
  ASSERT_TRUE(widths && *widths);
  // The table is dense and starts at first, so the width of a code is values[code - first]: code 2
  // is at index 1 and has width 600.
  EXPECT_EQ((*widths)->first, 1u);
  EXPECT_EQ((*widths)->values, (std::vector<float>{500, 600}));
  EXPECT_EQ((*widths)->default_width, 1000.0f);
}

TEST(FontRecord, SimpleFontsAndType3) {
  FakeResolver resolver("5 0 obj 333 endobj");  // a width given as an indirect object
  // In /Differences a number sets the current code and a name takes it and moves on by one: 32
  // goes to space, 33 to exclam, then 65 restarts the count for A. The second width is a reference
  // and has to be resolved to 333.
  auto diff = read_font(pdf_value("<< /Type /Font /Subtype /TrueType /BaseFont (Arial) "
                                  "/FirstChar 32 /Widths [250 5 0 R] /Encoding << /BaseEncoding "
                                  "/WinAnsiEncoding /Differences [32 /space /exclam 65 /A] >> >>"),
                        resolver);
  ASSERT_TRUE(diff) << fmt_pdf_read_error(diff.error());
  EXPECT_EQ(diff->name, "Arial") << "a String BaseFont reads as text";
  EXPECT_EQ(diff->encoding->base.kind, BaseEncoding::Kind::WinAnsiEncoding);
  EXPECT_EQ(diff->encoding->differences,
            (std::map<std::uint32_t, std::string>{{32, "space"}, {33, "exclam"}, {65, "A"}}));
  EXPECT_TRUE(dictionary_get(diff->other, "Widths") && dictionary_get(diff->other, "FirstChar"))
      << "other keeps what the subtype reader goes on to read";
  // The encoding now lives in its own field, so its key is gone from the leftover dictionary.
  EXPECT_EQ(dictionary_get(diff->other, "Encoding"), nullptr);
  auto widths = parse_cid_widths(*diff, resolver);
  ASSERT_TRUE(widths && *widths);
  // /FirstChar gives the first code and /Widths follows it: 32 has 250 and 33 has 333.
  EXPECT_EQ((*widths)->first, 32u);
  EXPECT_EQ((*widths)->values, (std::vector<float>{250, 333}));
  // A simple font falls back to width 0, unlike the CID font above with its 1000.
  EXPECT_EQ((*widths)->default_width, 0.0f);

  // /ToUnicode is an integer here, and it is dropped although the resolver has its default
  // options. Object 3 does not exist in this resolver; the /CharProcs entry is kept all the same.
  auto type3 = read_font(pdf_value("<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
                                   "/CharProcs << /a 3 0 R >> /ToUnicode 12 >>"),
                         resolver);
  ASSERT_TRUE(type3) << fmt_pdf_read_error(type3.error());
  // Type 3 may lack a /BaseFont; the same omission is an error for Type 1 in kFontErrors.
  EXPECT_FALSE(type3->name);
  EXPECT_FALSE(type3->to_unicode) << "a bad ToUnicode is dropped, the font still reads";
  // For Type 3 the data variant holds a plain Dictionary, not a parsed record.
  const auto& kept = std::get<Dictionary>(type3->data);
  EXPECT_TRUE(dictionary_get(kept, "FontMatrix") && dictionary_get(kept, "CharProcs"));
  auto none = parse_cid_widths(*type3, resolver);
  // Having no widths is not an error: the outer result succeeds and the inner one is empty.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

struct FontErrorCase {
  const char* pdf;
  const char* text;  // the error text up to the first ':' of a catch site; "read" when it reads
  const char* what;
};

// The rows run under default options, with object 4 as the sole object to refer to. Several come
// in contrasting pairs: /BaseFont 4 0 R reads while /BaseEncoding 4 0 R fails, though both point
// at the same name. The empty dictionary lacks /Type as well, yet the error is about /Subtype; a
// missing /Type is accepted, a wrong one is not.
const FontErrorCase kFontErrors[] = {
    {"<< /Subtype /Type1 /BaseFont /Helvetica >>", "read", "no /Type is taken as Font"},
    {"<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts "
     "[<< /Subtype /CIDFontType2 /BaseFont /F "
     "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] >>",
     "read", "a descendant CID font without /Type"},
    {"<< /Type /Font /BaseFont /Helvetica >>",
     "Field /Subtype is missing in dictionary for type Font.", "no /Subtype"},
    {"<< >>", "Field /Subtype is missing in dictionary for type Font.", "Subtype before Type"},
    {"<< /Type /Font /Subtype /Type1 >>", "Field /BaseFont is missing in dictionary for type Font.",
     "Type 1 without BaseFont"},
    {"<< /Type /Font /Subtype /OpenType /BaseFont /F >>", "Try at pdf/object/font/font.cpp",
     "unknown subtype, wrapped"},
    {"<< /Type /Font /Subtype 3 0 R /BaseFont /F >>", "Try at pdf/object/font/font.cpp",
     "an indirect Subtype is not resolved"},
    {"<< /Type /Fonts /Subtype /Type1 /BaseFont /F >>",
     "Expected to find value Font for key Type. Found Fonts instead.", "wrong Type"},
    {"<< /Type /Font /Subtype /Type1 /BaseFont 5 >>", "Try at pdf/object/font/font.cpp",
     "BaseFont of the wrong kind"},
    {"<< /Type /Font /Subtype /MMType1 /BaseFont /F >>", "read", "MMType1 keeps its dictionary"},
    {"<< /Type /Font /Subtype /Type1 /BaseFont 4 0 R >>", "read", "an indirect BaseFont reads"},
    {"<< /Type /Font /Subtype /Type0 /BaseFont /F >>", "read", "no descendants"},
    {"<< /Type /Font /Subtype /Type1 /BaseFont /F /Encoding 12 >>",
     "Unknown element: Integer(12)", "an encoding of the wrong kind fails the font"},
    {"<< /Type /Font /Subtype /Type1 /BaseFont /F /Encoding [ ] >>", "Unknown element: Array([])",
     "an array encoding"},
    {"<< /Type /Font /Subtype /Type1 /BaseFont /F /Encoding << /Differences [32 /space 33.5 /x] >> >>",
     "Unknown part primitive in dictionary: Number(33.5)", "a real in Differences"},
    {"<< /Type /Font /Subtype /Type1 /BaseFont /F /Encoding << /Differences [1 (x)] >> >>",
     "Unknown part primitive in dictionary: String(\"x\")", "a string in Differences"},
    {"<< /Type /Font /Subtype /Type1 /BaseFont /F /Encoding << /BaseEncoding 4 0 R >> >>",
     "Expected primitive Name, found primitive Reference instead.",
     "an indirect BaseEncoding is not resolved"},
    {"<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts "
     "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F >> >>",
     "Can't parse field descendant_fonts of struct Vec < MaybeRef < Font > >, caused by\n  Field "
     "/system_info is missing in dictionary for type CIDFont.",
     "a descendant without CIDSystemInfo fails the whole font"},
};

// The fixture holds no state; it exists to carry one table row into the test body.
class FontErrors : public ::testing::TestWithParam<FontErrorCase> {};

TEST_P(FontErrors, Texts) {
  const FontErrorCase& c = GetParam();
  // Object 4 is a valid name, so a row that refers to it fails because the reference is not
  // followed, not because the target is bad.
  const std::string got = font_error(c.pdf, "4 0 obj /Helvetica endobj");
  const std::string want = c.text;
  // Texts of a Try go on with a source position, which would tie the table to the layout of
  // font.cpp, so those rows compare just the leading part. substr clamps its length, so a shorter
  // result gives a mismatch and not an exception.
  EXPECT_EQ(want.starts_with("Try at ") ? got.substr(0, want.size()) : got, want) << c.what;
}

// A new row in the table becomes a test without further code. The tests are numbered by position,
// so a row inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Font, FontErrors, ::testing::ValuesIn(kFontErrors));

// The table compares just the start of a Try text. These checks cover the rest, the recorded
// context and the cause at the end, and step over the source position between them.
TEST(FontRecord, TryContextsNameTheCause) {
  const std::string unknown = font_error("<< /Type /Font /Subtype /OpenType /BaseFont /F >>");
  EXPECT_TRUE(unknown.ends_with("caused by\n  Unknown variant 'OpenType' for enum FontType"))
      << unknown;
  const std::string base = font_error("<< /Type /Font /Subtype /Type1 /BaseFont 5 >>");
  // The context shows the offending value in its debug spelling, with its kind, so a reader sees
  // that an integer stood where a name belongs.
  EXPECT_NE(base.find("name = Integer(5)"), std::string::npos) << base;
  EXPECT_TRUE(base.ends_with("Expected primitive Name, found primitive Integer instead.")) << base;
}

TEST(FontEncodingReader, Shapes) {
  // Object 8 claims FlateDecode but holds no deflate data, so decoding it fails. Object 9 is a
  // readable CMap; its /Length 98 is 53 bytes for the first line, one line feed and 44 bytes for
  // the second, without the last line feed. Changing that text means counting again.
  FakeResolver resolver(
      "7 0 obj /MacRomanEncoding endobj "
      "8 0 obj << /Length 4 /Filter /FlateDecode >> stream\nJUNK\nendstream endobj "
      "10 0 obj 65 endobj 11 0 obj /Aring endobj "
      "9 0 obj << /Length 98 >> stream\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "1 begincidrange <0000> <00FF> 10 endcidrange\n"
      "endstream endobj");
  ASSERT_FALSE(resolver.parse_error());
  auto read = [&](std::string_view pdf) { return read_encoding(pdf_value(pdf), resolver); };
  using K = BaseEncoding::Kind;
  // The third field is the name as written and is filled for Kind::Other alone; for the known
  // kinds it stays empty.
  struct Case {
    const char* pdf;
    K kind;
    const char* other;
  };
  // An unknown name is no error: it is kept as Other together with its text, both when it stands
  // alone and as /BaseEncoding. A whole encoding may be a reference, as 7 0 R shows, whereas
  // kFontErrors has a /BaseEncoding reference fail. An empty dictionary gives the same base as
  // /None.
  for (const Case& c : {Case{"/WinAnsiEncoding", K::WinAnsiEncoding, ""},
                        Case{"/Identity-H", K::IdentityH, ""}, Case{"/None", K::None, ""},
                        Case{"/UniGB-UCS2-H", K::Other, "UniGB-UCS2-H"},
                        Case{"7 0 R", K::MacRomanEncoding, ""},
                        Case{"<< /BaseEncoding /MacRomanEncoding /Type /Encoding >>",
                             K::MacRomanEncoding, ""},
                        Case{"<< /BaseEncoding /FooEncoding >>", K::Other, "FooEncoding"},
                        Case{"<< >>", K::None, ""}}) {
    auto e = read(c.pdf);
    ASSERT_TRUE(e) << c.pdf << ": " << fmt_pdf_read_error(e.error());
    // The comparison covers kind and text together, so a known kind with leftover text would fail
    // too.
    EXPECT_EQ(e->base, (BaseEncoding{c.kind, c.other})) << c.pdf;
  }

  using M = std::map<std::uint32_t, std::string>;
  struct Diff {
    const char* pdf;
    M expected;
    const char* what;
  };
  // In the third row /last takes 65535 and /past would be 65536, which is skipped; /x and /y lie
  // beyond the limit as well, and 3 starts again for /c. Stepping past 2147483647 must not
  // overflow the counter. In the fourth row /neg falls on -1 and is dropped, but it still advances
  // the count, so /zero lands on 0.
  for (const Diff& d : {
           Diff{"<< /Differences [/a /b] >>", M{{0, "a"}, {1, "b"}}, "the code starts at 0"},
           Diff{"<< /Differences [65 /A 65 /B] >>", M{{65, "B"}}, "a later name wins"},
           Diff{"<< /Differences [65535 /last /past 2147483647 /x /y 3 /c] >>",
                M{{3, "c"}, {65535, "last"}}, "codes above 0xFFFF are skipped, never wrapped"},
           Diff{"<< /Differences [-1 /neg /zero 7 /g] >>", M{{0, "zero"}, {7, "g"}},
                "a negative start does not wrap to a huge code"},
           Diff{"<< /Differences [10 0 R /A 11 0 R] >>", M{{65, "A"}, {66, "Aring"}},
                "a code and a name by reference"},
       }) {
    auto e = read(d.pdf);
    ASSERT_TRUE(e) << d.pdf;
    EXPECT_EQ(e->differences, d.expected) << d.what;
  }

  // The encoding as a whole still reads under default options; just its cmap stays empty.
  auto broken = read("8 0 R");
  ASSERT_TRUE(broken) << "an embedded CMap that does not decode is dropped";
  EXPECT_FALSE(broken->cmap);
  auto cmap = read("9 0 R");
  ASSERT_TRUE(cmap) << fmt_pdf_read_error(cmap.error());
  ASSERT_TRUE(cmap->cmap);
  // The one cidrange line gives one entry; the codespace range is not counted among them.
  EXPECT_EQ(cmap->cmap->cid_ranges.size(), 1u);
}

TEST(FontDescriptorReader, FieldsDefaultsAndErrors) {
  FakeResolver resolver("9 0 obj << /Length 3 >> stream\nTT!\nendstream endobj");
  // /Type /Foo passes here, while read_font rejects a wrong /Type. The name is given as a string,
  // which is accepted in place of a name.
  auto d = read_font_descriptor(
      pdf_value("<< /Type /Foo /FontName (Song) /Flags 4 /FontBBox [0 -200 1000 800] "
                "/ItalicAngle 0 /FontWeight 400 /FontStretch /Normal >>"),
      resolver);
  ASSERT_TRUE(d) << fmt_pdf_read_error(d.error());
  EXPECT_EQ(d->font_name, "Song");
  EXPECT_EQ(d->font_weight, 400.0f);
  EXPECT_EQ(d->font_stretch, FontStretch::Normal);
  // None of these seven is in the dictionary above, so each one must have been filled with its
  // default.
  for (float v : {d->leading, d->xheight, d->stem_v, d->stem_h, d->avg_width, d->max_width,
                  d->missing_width}) {
    EXPECT_EQ(v, 0.0f);
  }
  // These are the four required entries. Rows that append a single field to them can then fail
  // because of that field alone.
  const std::string base = "/FontName /F /Flags 4 /FontBBox [0 0 1 1] /ItalicAngle 0";
  struct Case {
    std::string pdf;
    ReaderOptions options;
    const char* text;
  };
  // Some inputs appear under both option sets, so the effect of the option is visible side by
  // side: /FontStretch /Wide is an error by default and reads when tolerated. /StemV /abc fails
  // even under kTolerant, so having a default does not make a field forgiving about a wrong kind.
  const Case cases[] = {
      {"<< /FontName /F /FontBBox [0 0 1 1] /ItalicAngle 0 >>",
       {},
       "Field /flags is missing in dictionary for type FontDescriptor."},
      {"<< /FontName /F /Flags -1 /FontBBox [0 0 1 1] /ItalicAngle 0 >>",
       {},
       "Can't parse field flags of struct u32, caused by\n  negative integer"},
      {"<< /FontName /F /Flags 4 /FontBBox [0 0 1] /ItalicAngle 0 >>",
       {},
       "Can't parse field font_bbox of struct Rectangle, caused by\n  len != 4 [Integer(0), "
       "Integer(0), Integer(1)]"},
      {"<< /FontName 12 /Flags 4 /FontBBox [0 0 1 1] /ItalicAngle 0 >>",
       {},
       "Can't parse field font_name of struct Name, caused by\n  Expected primitive Name, found "
       "primitive Integer instead."},
      {"<< " + base + " /StemV /abc >>", kTolerant,
       "Can't parse field stem_v of struct FontDescriptor, caused by\n  Expected primitive "
       "Number, found primitive Name instead."},
      {"<< " + base + " /FontStretch /Wide >>",
       {},
       "Can't parse field font_stretch of struct Option < FontStretch >, caused by\n  Unknown "
       "variant 'Wide' for enum FontStretch"},
      {"<< " + base + " /FontStretch /Wide >>", kTolerant, "read"},
      // Under the tolerant option the required numbers that are missing or
      // bad read as 0: the descriptor, and its program, are kept.
      {"<< /FontName /F /FontBBox [0 0 1 1] >>", kTolerant, "read"},
      {"<< /FontName /F /Flags -1 /FontBBox [0 0 1] /ItalicAngle /x >>", kTolerant, "read"},
      {"<< /FontName /F /Flags 4 /FontBBox [0 0 1 1] >>",
       {},
       "Field /italic_angle is missing in dictionary for type FontDescriptor."},
      // So does a missing or bad name: it reads as the empty name.
      {"<< /Flags 4 /FontBBox [0 0 1 1] /ItalicAngle 0 >>",
       {},
       "Field /font_name is missing in dictionary for type FontDescriptor."},
      {"<< /FontName 12 /Flags 4 /FontBBox [0 0 1 1] /ItalicAngle 0 >>", kTolerant, "read"},
  };
  for (const Case& c : cases) {
    // The resolver is shared by the rows, so the options must be set again for each one; otherwise
    // a tolerant row would soften the strict row after it.
    resolver.set_options(c.options);
    auto r = read_font_descriptor(pdf_value(c.pdf), resolver);
    EXPECT_EQ(r ? "read" : fmt_pdf_read_error(r.error()), c.text) << c.pdf;
  }
  // Set explicitly, so that what follows does not hang on which row came last in the table.
  resolver.set_options(kTolerant);
  // The table shows only that such a descriptor reads; this checks the values it gets, zero for
  // flags, box and angle.
  auto zeros = read_font_descriptor(pdf_value("<< /FontName /F >>"), resolver);
  ASSERT_TRUE(zeros) << fmt_pdf_read_error(zeros.error());
  EXPECT_EQ(zeros->flags, 0u);
  EXPECT_EQ(zeros->font_bbox, Rectangle{});
  EXPECT_EQ(zeros->italic_angle, 0.0f);
  // This descriptor lacks the name, the box and the angle at once, and still has to deliver its
  // font file.
  auto nameless = read_font_descriptor(pdf_value("<< /Flags 4 /FontFile2 9 0 R >>"), resolver);
  ASSERT_TRUE(nameless) << fmt_pdf_read_error(nameless.error());
  EXPECT_EQ(nameless->font_name, "");
  ASSERT_TRUE(nameless->font_file2) << "the embedded program is kept without a name";
}

TEST(FontData, EmbeddedProgramPrecedence) {
  // The three bytes of a stream tell which object was picked. Object 4 has a /Subtype that is not
  // valid for /FontFile3 and is kept for the last part of the test.
  FakeResolver resolver(
      "1 0 obj << /Length 3 >> stream\nT1!\nendstream endobj "
      "2 0 obj << /Length 3 >> stream\nTT!\nendstream endobj "
      "3 0 obj << /Length 3 /Subtype /Type1C >> stream\nCF!\nendstream endobj "
      "4 0 obj << /Length 3 /Subtype /TrueType >> stream\nXX!\nendstream endobj");
  ASSERT_FALSE(resolver.parse_error());
  // The descriptor dictionary is left open on purpose of the string building: a row adds its font
  // file entries and then the closing >>.
  const std::string fd = "/FontDescriptor << /FontName /F /Flags 4 /FontBBox [0 0 1 1] "
                         "/ItalicAngle 0 ";
  struct Case {
    std::string pdf;
    const char* bytes;  // "" when absent
    const char* what;
  };
  // The second row writes /FontFile3 ahead of /FontFile and still expects T1!, so the choice
  // follows the key and not the order in the dictionary. A Type0 font has no program of its own
  // here; the search goes on to its first descendant. The last row spells out its own descriptor
  // because fd would supply the required numbers.
  const Case cases[] = {
      {"/Subtype /TrueType " + fd + "/FontFile2 2 0 R >>", "TT!", "FontFile2 alone"},
      {"/Subtype /Type1 " + fd + "/FontFile3 3 0 R /FontFile 1 0 R >>", "T1!",
       "FontFile before FontFile3"},
      {"/Subtype /Type1 " + fd + "/FontFile3 3 0 R >>", "CF!", "FontFile3"},
      {"/Subtype /Type1 " + fd + ">>", "", "a descriptor without programs"},
      {"/Subtype /Type1", "", "no descriptor"},
      {"/Subtype /Type3", "", "Type 3"},
      {"/Subtype /Type0 /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F "
       "/CIDSystemInfo << >> " +
           fd + "/FontFile3 3 0 R >> >>]",
       "CF!", "a Type0 font's first descendant"},
      {"/Subtype /Type0 /DescendantFonts []", "", "a Type0 font without descendants"},
      {"/Subtype /Type1 /FontDescriptor << /FontName /F /FontFile 1 0 R >>", "T1!",
       "a descriptor without its required numbers keeps its program (tolerant)"},
  };
  resolver.set_options(kTolerant);  // the conversion's option
  for (const Case& c : cases) {
    auto font = read_font(pdf_value("<< /Type /Font /BaseFont /F " + c.pdf + " >>"), resolver);
    ASSERT_TRUE(font) << c.what << ": " << fmt_pdf_read_error(font.error());
    auto data = font_embedded_data(*font, resolver);
    // The characters are compared by way of a string, since comparing the pointers would say
    // nothing about the text.
    if (std::string(c.bytes).empty()) {
      EXPECT_FALSE(data) << c.what;
      continue;
    }
    // An empty outer result means there is no embedded program. The inner one has to be tested as
    // well before **data can lead to the bytes.
    ASSERT_TRUE(data && *data) << c.what;
    EXPECT_EQ(std::string((**data)->begin(), (**data)->end()), c.bytes) << c.what;
  }
  // Back to the default options, which the strict read below depends on.
  resolver.set_options({});

  // A FontFile3 of an unknown subtype fails the font unless optional errors
  // are tolerated; then the descriptor reads without it.
  const std::string bad = "<< /Type /Font /BaseFont /F /Subtype /Type1 " + fd + "/FontFile3 4 0 R >> >>";
  auto strict = read_font(pdf_value(bad), resolver);
  ASSERT_FALSE(strict);
  // The message is searched and not compared whole, because the cause is wrapped in the errors of
  // the fields around it.
  EXPECT_NE(fmt_pdf_read_error(strict.error())
                .find("Can't parse field subtype of struct FontTypeExt, caused by\n"
                      "  Unknown variant 'TrueType' for enum FontTypeExt"),
            std::string::npos)
      << fmt_pdf_read_error(strict.error());
  resolver.set_options(kTolerant);
  auto tolerant = read_font(pdf_value(bad), resolver);
  ASSERT_TRUE(tolerant);
  // A Type 1 font keeps its descriptor in the TFont alternative of data; std::get would throw for
  // another one.
  const auto& descriptor = std::get<TFont>(tolerant->data).font_descriptor;
  ASSERT_TRUE(descriptor);
  EXPECT_FALSE(descriptor->font_file3);
}

// Either error is set or the table is compared. With empty values, first is not compared, so its 0
// in those rows is a filler.
struct WidthCase {
  const char* w;
  const char* error;  // "" when the table reads
  std::size_t first;
  std::vector<float> values;
  const char* what;
};

// The second row sets codes 1 and 2 from the list and 10 to 12 from the range; codes 3 to 9
// between them take 1000, which makes twelve values. In [1 2 3 4 5 6] codes 1 and 2 get 3, code 3
// is the gap, and 4 and 5 get 6. What follows a code decides between list and range, and a
// reference has to be resolved before that choice: 9 0 R is a list, 8 0 R the end of a range.
const WidthCase kWidths[] = {
    {"[]", "", 0, {}, "empty W: an empty table"},
    {"[1 [500 600] 10 12 700]",
     "",
     1,
     {500, 600, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 700, 700, 700},
     "list and range, the gap at the default width"},
    {"[5 3 700]", "", 5, {700}, "a range ending below its start sets one code"},
    {"[1 2 3 4 5 6]", "", 1, {3, 3, 1000, 6, 6}, "two ranges"},
    {"[3 9 0 R]", "", 3, {400}, "a list by reference"},
    {"[1 2 3 4]", "unexpected primitive in W array: None", 0, {}, "a lone code"},
    {"[1 /Foo]", "unexpected primitive in W array: Some(Name(\"Foo\"))", 0, {}, "a name"},
    {"[10 0 R [11 0 R 500]]", "", 4, {250, 500}, "a code and a width by reference"},
    {"[3 10 0 R 11 0 R]", "", 3, {250, 250}, "a range's last code and width by reference"},
    {"[3 8 0 R]",
     "NoneError at ",
     0,
     {},
     "a reference to an integer ends a range, here without width"},
    {"[-1 [500]]", "negative integer", 0, {}, "negative code"},
    {"[1.0 [500]]",
     "Expected primitive Integer, found primitive Number instead.",
     0,
     {},
     "real code"},
    {"[1 [500 /x]]",
     "Expected primitive Number, found primitive Name instead.",
     0,
     {},
     "a name among widths"},
    {"[1 2]", "NoneError at ", 0, {}, "a range without width"},
    {"[70000 [500] 70000 80000 1]", "", 0, {}, "codes above 0xFFFF are skipped"},
};

class CidWidthTable : public ::testing::TestWithParam<WidthCase> {};

TEST_P(CidWidthTable, Cases) {
  const WidthCase& c = GetParam();
  // Object 8 is an integer and 9 a list, for the choice between range and list; 10 serves as code
  // 4 and 11 as width 250.
  FakeResolver resolver(
      "8 0 obj 90 endobj 9 0 obj [400] endobj 10 0 obj 4 endobj 11 0 obj 250 endobj");
  auto font = read_font(pdf_value(std::string("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F "
                                              "/CIDSystemInfo << >> /W ") +
                                  c.w + " >>"),
                        resolver);
  // The font must read even in rows with a bad /W, so the error has to come from parse_cid_widths
  // and not from read_font. There is no /DW in the dictionary, hence the 1000 in the gaps.
  ASSERT_TRUE(font) << fmt_pdf_read_error(font.error());
  auto widths = parse_cid_widths(*font, resolver);
  if (*c.error != '\0') {
    ASSERT_FALSE(widths) << c.what;
    // Only the start is compared, since the NoneError text goes on with its source position.
    EXPECT_TRUE(fmt_pdf_read_error(widths.error()).starts_with(c.error))
        << c.what << ": " << fmt_pdf_read_error(widths.error());
    // Leaving here keeps the checks below from dereferencing a failed result.
    return;
  }
  ASSERT_TRUE(widths && *widths) << c.what;
  if (!c.values.empty()) {
    EXPECT_EQ((*widths)->first, c.first) << c.what;
  }
  EXPECT_EQ((*widths)->values, c.values) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Font, CidWidthTable, ::testing::ValuesIn(kWidths));

TEST(FontData, RangeEntriesAreCapped) {
  FakeResolver resolver;
  // The range 0 to 200000 names 200001 codes, of which just 0 to 65535 may be stored. Without a
  // cap, a few bytes of PDF could ask for a table of any size.
  auto font = read_font(pdf_value("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F "
                                  "/CIDSystemInfo << >> /DW 500 /W [0 200000 1] >>"),
                        resolver);
  ASSERT_TRUE(font);
  auto widths = parse_cid_widths(*font, resolver);
  ASSERT_TRUE(widths && *widths);
  EXPECT_EQ((*widths)->values.size(), 65536u) << "one entry sets at most 65,536 codes";
  // The range leaves no gaps, so /DW shows up here and not among the values.
  EXPECT_EQ((*widths)->default_width, 500.0f);
}

TEST(CidFontReader, CidToGidMapShapes) {
  // Object 3 holds the very name that is accepted when written directly; reached through a
  // reference it is rejected, because a reference must lead to a stream. Object 4 is an empty
  // stream, which gives a table without entries and no error.
  FakeResolver resolver("3 0 obj /Identity endobj "
                        "4 0 obj << /Length 0 >> stream\n\nendstream endobj");
  struct Case {
    const char* map;
    const char* text;  // "identity", "table N" or the error
  };
  for (const Case& c : {Case{"/Identity", "identity"},
                        Case{"4 0 R", "table 0"},
                        Case{"/identity", "Expected primitive /Identity or Stream, found primitive Name instead."},
                        Case{"3 0 R", "Expected primitive Stream, found primitive Name instead."}}) {
    auto m = read_cid_to_gid_map(pdf_value(c.map), resolver);
    // The three outcomes are folded into one string. std::get<1> counts on the table being the
    // second alternative of the variant, so reordering the alternatives would break this line.
    std::string got = !m ? fmt_pdf_read_error(m.error())
                      : std::holds_alternative<CidToGidMap::Identity>(m->value)
                          ? "identity"
                          : "table " + std::to_string(std::get<1>(m->value).size());
    EXPECT_EQ(got, c.text) << c.map;
  }
  // The high byte comes first: 0, 1 gives 1, and 1, 2 gives 1 * 256 + 2 = 258. The final 5 has no
  // second byte and is left out.
  EXPECT_EQ(read_cid_to_gid_table(std::vector<std::uint8_t>{0, 1, 1, 2, 5}),
            (std::vector<std::uint16_t>{1, 258}));
}

}  // namespace
}  // namespace ofd::pdf::object_font_test
