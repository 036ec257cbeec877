// Font embedding: the program chosen for each kind of font, the CIDToGIDMap,
// W and ToUnicode read back; then whole pages of system fonts checked with
// pdffonts and pdftotext.
#include "convert/ofd2pdf/font/pdf_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/utf8.h"

#include "convert/ofd2pdf/tests/one_page_file.h"
#include "convert/ofd2pdf/tests/pdf_readback.h"
#include "fonts/cff/cff_cid.h"
#include "fonts/tests/cff_fixtures.h"
#include "render/tests/text_fixtures.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace ofd::ofd2pdf::pdf_font_test {
namespace {

using testing::ReadBack;
using testing::value_text;

// Between them the four files cover the kinds of font the embedder tells apart: a plain TrueType
// file, a TrueType collection, a collection with CFF outlines and a single OpenType-CFF file. None
// of them has to be installed, so code that uses them must cope with a null font.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kWenQuanYi = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
constexpr const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char* kCantarell = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";

// Gives null when the file cannot be opened, which callers take as "not installed" and skip. Index
// 0 is always asked for, so a collection is represented by its first face.
render::SharedFont system_font(const char* file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  return render::load_font(bytes, 0);
}

// Embeds the entry as the only font of a file and reads the file back.
ReadBack embedded(PdfFontEntry& entry, std::int32_t* type0 = nullptr) {
  PdfWriter w;
  // Numbers are handed out from 10, and the tests rely on the order in which they are taken: 10
  // the Type0 font, 11 the CIDFont, 12 the descriptor, 13 the font program, 14 the ToUnicode CMap
  // and, for a TrueType subset, 15 the CIDToGIDMap. Taking them in another order breaks nearly
  // every test below.
  ObjectNumbers n(10);
  std::int32_t number = embed_pdf_font(w, n, entry);
  if (type0) *type0 = number;
  w.write_object(1, PdfDict().set("Type", pdf_name("Catalog")));
  auto file = w.finish(PdfRef{1}, std::nullopt);
  // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a failure an
  // empty file is read back.
  EXPECT_TRUE(file.has_value());
  return ReadBack(file ? std::move(*file) : std::vector<std::uint8_t>{});
}

// Builds an entry by hand, without a page having been drawn. `used` pairs a glyph id with the
// character it shows, and the glyph map sends each id to itself, so in these tests the character
// code written in the PDF equals the font's own glyph id.
PdfFontEntry entry_of(render::SharedFont font, std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> used,
                      bool whole) {
  PdfFontEntry e;
  e.name = "F1";
  e.font = std::move(font);
  e.embed_whole = whole;
  for (auto [g, ch] : used) {
    e.used[g] = ch;
    e.glyph_map[g] = g;
  }
  return e;
}

// The advance in thousandths of the em, the unit of the W array: an advance of 1024 in a font of
// 2048 units gives 500. The glyph must have an advance, since the optional is dereferenced
// unchecked.
std::int64_t width_of(const render::LoadedFont& f, std::uint16_t g) {
  return static_cast<std::int64_t>(std::round(*f.face.glyph_advance(g) / f.units_per_em * 1000));
}

TEST(PdfFont, TrueTypeSubsetWithItsGlyphMap) {
  render::SharedFont font = system_font(kDejaVu);
  if (!font) GTEST_SKIP() << "DejaVu Sans is not installed";
  PdfFontEntry e = entry_of(font, {{3, ' '}, {17, ','}}, false);
  std::int32_t type0 = 0;
  ReadBack file = embedded(e, &type0);
  EXPECT_EQ(type0, 10);
  pdf::Dictionary t0 = file.dict(10);
  EXPECT_EQ(testing::key_order(t0), "Type Subtype BaseFont Encoding DescendantFonts ToUnicode");
  const std::string base_font = value_text(t0, "BaseFont");
  // 18 characters are the slash, six tag letters, the plus sign and the ten letters of DejaVuSans,
  // so position 7 is the plus sign.
  EXPECT_TRUE(base_font.size() == 18 && base_font.substr(7) == "+DejaVuSans") << base_font;
  EXPECT_EQ(value_text(t0, "Encoding"), "/Identity-H");
  EXPECT_EQ(value_text(t0, "DescendantFonts"), "[@11]");
  EXPECT_EQ(value_text(t0, "ToUnicode"), "@14");
  pdf::Dictionary cid = file.dict(11);
  EXPECT_EQ(testing::key_order(cid),
            "Type Subtype BaseFont CIDSystemInfo FontDescriptor CIDToGIDMap W");
  EXPECT_EQ(value_text(cid, "Subtype"), "/CIDFontType2");
  EXPECT_EQ(value_text(cid, "CIDToGIDMap"), "@15");  // the sixth number, taken after the five
  // W is written as triples of first CID, last CID and width, here with one CID to a triple.
  EXPECT_EQ(value_text(cid, "W"), fmt::format("[3, 3, {}, 17, 17, {}]", width_of(*font, 3),
                                              width_of(*font, 17)));
  std::vector<std::uint8_t> map = file.stream_data(15);
  // Two bytes for each CID from 0 to the highest one used: 18 CIDs make 36 bytes. An entry is
  // big-endian, and CIDs that are not used hold 0. Only zero or non-zero is checked, so the subset
  // is free to renumber its glyphs.
  ASSERT_EQ(map.size(), 36u);
  for (std::size_t cid_code = 0; cid_code < 18; ++cid_code) {
    unsigned gid = map[2 * cid_code] << 8 | map[2 * cid_code + 1];
    EXPECT_EQ(gid != 0, cid_code == 3 || cid_code == 17) << cid_code;
  }
  pdf::Dictionary fd = file.dict(12);
  EXPECT_EQ(testing::key_order(fd),
            "Type FontName Flags FontBBox ItalicAngle Ascent Descent CapHeight StemV FontFile2");
  EXPECT_EQ(value_text(fd, "Flags"), "4");
  std::vector<std::uint8_t> program = file.stream_data(13);
  EXPECT_LT(program.size(), font->data->size() / 10) << "the subset is a fraction of the font";
  EXPECT_EQ(testing::key_order(file.dict(13)), "Length Length1") << "uncompressed, with the program's length";
  EXPECT_EQ(value_text(file.dict(13), "Length1"), std::to_string(program.size()));
  auto subset = render::load_font(program, 0);
  ASSERT_NE(subset, nullptr) << "the subset loads as a font";
  std::string cmap = testing::text_of(file.stream_data(14));
  // Both sides are hexadecimal: CID 17 is 0011 and the comma is 002C. The left side is the code in
  // the page content and not the glyph id inside the subset, so it stays the same if the subset
  // renumbers.
  EXPECT_NE(cmap.find("2 beginbfchar\n<0003> <0020>\n<0011> <002C>\nendbfchar\n"), std::string::npos)
      << cmap;
  EXPECT_EQ(value_text(file.dict(14), "Type"), "/CMap");
}

// The fixture font's OS/2 table of version `version` with the weight class
// and, from version 2, sCapHeight.
std::vector<std::uint8_t> os2_with(unsigned version, unsigned weight, int cap_height) {
  std::vector<std::uint8_t> t = text_fixtures::os2_table(version, weight, 0);
  // sCapHeight sits at bytes 88 and 89, high byte first: 690 is 0x02B2, stored as 02 B2. The bytes
  // are written for every version, so the fixture's table must be at least 90 bytes long, and a
  // version 1 table carries a value there that the embedder has to ignore.
  t[88] = static_cast<std::uint8_t>(cap_height >> 8);
  t[89] = static_cast<std::uint8_t>(cap_height);
  return t;
}

TEST(PdfFont, NamesAndDescriptorMetrics) {
  // Fixture fonts of 1000 units with one square glyph 'H' 700 units high;
  // hhea's ascender is the fixture's.
  struct Case {
    const char* what;
    std::string family, postscript;
    std::optional<std::vector<std::uint8_t>> os2;
    bool whole;
    std::string base_font;  // after the tag and "+" for a subset
    // The fixture's 'H' is 700 high, so 690 can only have come from OS/2, while 700 with a version
    // 1 table that holds 300 shows the fallback to the glyph. StemV follows the weight class: 700
    // gives 166 and 400 gives 88, and a font without OS/2 gets the same 88.
    std::int64_t cap_height, stem_v;
  } cases[] = {
      {"a subset: tag and PostScript name", "Demo Sans", "DemoSans-Bold", os2_with(2, 700, 690), false,
       "DemoSans-Bold", 690, 166},
      {"the whole font: the name alone", "Demo Sans", "DemoSans-Bold", os2_with(2, 700, 690), true,
       "DemoSans-Bold", 690, 166},
      {"no PostScript name: the family without blanks", "Demo Sans", "", os2_with(4, 400, 700), true, "DemoSans",
       700, 88},
      {"delimiters dropped from the name", "", "Odd(Name)/[1]%", std::nullopt, true, "OddName1", 700, 88},
      {"no name at all: the resource name", "", "", std::nullopt, false, "F1", 700, 88},
      {"OS/2 before version 2: the cap height of 'H'", "", "Old", os2_with(1, 400, 300), true, "Old", 700, 88},
  };
  for (const auto& c : cases) {
    text_fixtures::FontSpec spec{{{{U'H'}, 600}}, 1000, c.os2, c.family};
    spec.postscript = c.postscript;
    render::SharedFont font = text_fixtures::load_text_font(spec);
    ASSERT_TRUE(font) << c.what;
    PdfFontEntry e = entry_of(font, {{1, 'H'}}, c.whole);
    ReadBack file = embedded(e);
    const std::string base_font = value_text(file.dict(10), "BaseFont");
    ASSERT_GE(base_font.size(), 2u) << c.what;
    if (c.whole) {
      EXPECT_EQ(base_font, "/" + c.base_font) << c.what;
    } else {
      // The 8 extra characters are the slash, the six tag letters and the plus sign. The tag's
      // letters are checked only for being capitals, since their value is not fixed by the test.
      EXPECT_EQ(base_font.size(), 8 + c.base_font.size()) << c.what << ": " << base_font;
      EXPECT_TRUE(std::all_of(base_font.begin() + 1, base_font.begin() + 7, [](char ch) { return ch >= 'A' && ch <= 'Z'; }))
          << c.what << ": " << base_font;
      EXPECT_EQ(base_font.substr(7), "+" + c.base_font) << c.what;
    }
    EXPECT_EQ(value_text(file.dict(11), "BaseFont"), base_font) << c.what << ": the CIDFont's";
    pdf::Dictionary fd = file.dict(12);
    EXPECT_EQ(value_text(fd, "FontName"), base_font) << c.what << ": the descriptor's";
    EXPECT_EQ(value_text(fd, "CapHeight"), std::to_string(c.cap_height)) << c.what;
    EXPECT_EQ(value_text(fd, "StemV"), std::to_string(c.stem_v)) << c.what;
  }
}

// The two entries differ both in their glyphs and in their resource name, so the test does not say
// which of these the tag is made from. Each call of embedded() starts a new writer, so the
// repeated tag must come from the entry and not from a counter in the file.
TEST(PdfFont, SubsetsOfOneFileGetTheirOwnTags) {
  // One font registered twice with other glyphs (as two resources of one
  // conversion would be): the tags differ; the same entry again keeps its tag.
  text_fixtures::FontSpec spec{{{{U'A'}, 600}, {{U'B'}, 600}}, 1000, std::nullopt, "Pair"};
  render::SharedFont font = text_fixtures::load_text_font(spec);
  ASSERT_TRUE(font);
  PdfFontEntry a = entry_of(font, {{1, 'A'}}, false);
  PdfFontEntry b = entry_of(font, {{2, 'B'}}, false);
  b.name = "F2";
  const std::string tag_a = value_text(embedded(a).dict(10), "BaseFont");
  const std::string tag_b = value_text(embedded(b).dict(10), "BaseFont");
  EXPECT_NE(tag_a, tag_b);
  EXPECT_EQ(value_text(embedded(a).dict(10), "BaseFont"), tag_a);
}

TEST(PdfFont, WholeTrueTypeMapsCidsToThemselves) {
  render::SharedFont font = system_font(kDejaVu);
  if (!font) GTEST_SKIP() << "DejaVu Sans is not installed";
  PdfFontEntry e = entry_of(font, {{36, 'A'}}, true);
  ReadBack file = embedded(e);
  EXPECT_EQ(value_text(file.dict(11), "CIDToGIDMap"), "/Identity");
  EXPECT_EQ(file.stream_data(13), *font->data) << "the program unchanged";
  EXPECT_EQ(value_text(file.dict(13), "Length1"), std::to_string(font->data->size()));
  // The cross-reference rows run from object 0 to object 14. A CIDToGIDMap stream would have taken
  // number 15 and made it 16 rows.
  EXPECT_EQ(file.rows().size(), 15u) << "no sixth object";
}

TEST(PdfFont, ZeroAdvanceGlyphIsMappedButHasNoWidth) {
  render::SharedFont font = system_font(kDejaVu);
  if (!font) GTEST_SKIP() << "DejaVu Sans is not installed";
  auto mark = render::glyph_for_char(*font, 0x0301);  // combining acute accent
  ASSERT_TRUE(mark);
  // The premise of the test: with a real advance the mark would rightly appear in W and the check
  // below would fail for the wrong reason.
  ASSERT_EQ(font->face.glyph_advance(*mark), 0);
  PdfFontEntry e = entry_of(font, {{36, 'A'}, {*mark, 0x0301}}, false);
  ReadBack file = embedded(e);
  // Only the 'A' has a triple. The mark must still be in ToUnicode, or the accent would be lost
  // when text is copied or searched.
  EXPECT_EQ(value_text(file.dict(11), "W"), fmt::format("[36, 36, {}]", width_of(*font, 36)));
  EXPECT_NE(testing::text_of(file.stream_data(14)).find(fmt::format("<{:04X}> <0301>", *mark)),
            std::string::npos);
}

// A PDF font stream holds a single font, so the chosen face has to be taken out of the collection
// even when the whole font is asked for. Whole must keep the face's glyph count; for the subset it
// is enough that the program loads.
TEST(PdfFont, CollectionFaceIsWrittenAsAFontOfItsOwn) {
  render::SharedFont font = system_font(kWenQuanYi);
  if (!font) GTEST_SKIP() << "WenQuanYi Zen Hei is not installed";
  auto glyph = render::glyph_for_char(*font, 0x4E2D);  // 中
  ASSERT_TRUE(glyph);
  for (bool whole : {false, true}) {
    PdfFontEntry e = entry_of(font, {{*glyph, 0x4E2D}}, whole);
    ReadBack file = embedded(e);
    std::vector<std::uint8_t> program = file.stream_data(13);
    ASSERT_GE(program.size(), 4u);
    EXPECT_NE(std::string(program.begin(), program.begin() + 4), "ttcf") << whole;
    auto loaded = render::load_font(program, 0);
    ASSERT_NE(loaded, nullptr) << whole;
    if (whole) {
      EXPECT_EQ(loaded->face.glyph_count(), font->face.glyph_count());
    }
  }
}

TEST(PdfFont, OpenTypeCffByWhetherItsCffRebuilds) {
  // A small CFF program made here rebuilds. The charstrings of Cantarell
  // and Noto Sans CJK use hintmask, which the rebuild cannot keep; Noto's
  // face also sits in a collection.
  cff_fixtures::CffSpec spec;
  spec.charstrings = {fixtures::bytes({14}), cff_fixtures::square_charstring(10, 10, 500),
                      cff_fixtures::square_charstring(20, 20, 400)};
  const std::vector<std::uint8_t> bare = cff_fixtures::cff_program(spec);
  struct Case {
    const char* file;  // null: the program above, wrapped as OpenType by load_font
    bool rebuilds;
  };
  const Case cases[] = {{nullptr, true}, {kCantarell, false}, {kNotoCjk, false}};
  int tried = 0;
  for (const Case& c : cases) {
    render::SharedFont font = c.file ? system_font(c.file) : render::load_font(bare, 0);
    if (!font) continue;
    ++tried;
    const char* label = c.file ? c.file : "the program made here";
    // For the program made here the glyph is named by its index: 2 is the last of the three
    // charstrings above. The system fonts are asked for their 'a'.
    auto glyph = c.file ? render::glyph_for_char(*font, 'a') : std::optional<std::uint16_t>(2);
    ASSERT_TRUE(glyph) << label;
    for (bool whole : {false, true}) {
      PdfFontEntry e = entry_of(font, {{*glyph, 'a'}}, whole);
      // Whether the CFF rebuilds depends on the program alone, so the answer must be the same for
      // a subset and for the whole font.
      EXPECT_EQ(entry_cid_cff(e).has_value(), c.rebuilds) << label;
      ReadBack file = embedded(e);
      pdf::Dictionary cid = file.dict(11);
      EXPECT_EQ(value_text(cid, "Subtype"), "/CIDFontType0") << label;
      EXPECT_EQ(value_text(file.dict(10), "BaseFont"), value_text(cid, "BaseFont") + "-Identity-H")
          << label << ": a Type0 font over a CFF CIDFont names the encoding too";
      // CIDToGIDMap belongs to TrueType CIDFonts. With CFF the glyph is found through the program
      // itself.
      EXPECT_EQ(value_text(cid, "CIDToGIDMap"), "<absent>") << label;
      EXPECT_EQ(value_text(file.dict(12), "FontFile3"), "@13") << label;
      // The subtype has to match the bytes in the stream: a bare CID-keyed CFF after a rebuild, or
      // else a complete OpenType file, which starts with OTTO.
      EXPECT_EQ(value_text(file.dict(13), "Subtype"),
                c.rebuilds ? "/CIDFontType0C" : "/OpenType")
          << label;
      EXPECT_EQ(value_text(file.dict(13), "Length1"), "<absent>") << label << ": for TrueType only";
      std::vector<std::uint8_t> program = file.stream_data(13);
      ASSERT_GE(program.size(), 4u);
      if (c.rebuilds) {
        // The same bytes are expected for both values of `whole`, so a rebuilt program keeps all
        // its glyphs even where a subset was allowed.
        EXPECT_EQ(program, fonts::build_cid_font(bare)) << "the CID-keyed rebuild";
      } else {
        EXPECT_EQ(std::string(program.begin(), program.begin() + 4), "OTTO") << label;
        EXPECT_NE(render::load_font(program, 0), nullptr) << label;
      }
    }
  }
  if (tried == 0) GTEST_SKIP() << "no OpenType-CFF font is installed";
}

struct CffProgramCase {
  const char* what;
  std::vector<std::uint8_t> program;
};

// A 12-byte OpenType header followed by the table records as given, 16 bytes each: tag, checksum,
// offset, length. The count is passed separately and never compared with the records, so a case
// can claim more tables than it has.
std::vector<std::uint8_t> otto(std::uint16_t tables, std::vector<std::uint8_t> records) {
  std::vector<std::uint8_t> p = {'O', 'T', 'T', 'O', static_cast<std::uint8_t>(tables >> 8),
                                 static_cast<std::uint8_t>(tables), 0, 0, 0, 0, 0, 0};
  p.insert(p.end(), records.begin(), records.end());
  return p;
}

TEST(PdfFont, UnusableCffPrograms) {
  // The program is 12 + 16 = 28 bytes long, so offset 28 is its very end and the 100 bytes claimed
  // all lie outside.
  const std::vector<std::uint8_t> cff_record_outside = {'C', 'F', 'F', ' ', 0, 0, 0, 0,
                                                        0,   0,   0,   28, 0, 0, 0, 100};
  // Offset 12 and length 16 point back at the record itself. The range fits the 28 bytes exactly,
  // so only reading the content can tell that it is no CFF.
  const std::vector<std::uint8_t> cff_record_garbage = {'C', 'F', 'F', ' ', 0, 0, 0, 0,
                                                        0,   0,   0,   12, 0, 0, 0, 16};
  // The first program is written out because otto() cannot make one under 12 bytes. The count of
  // 50 would need 12 + 50 * 16 = 812 bytes where 12 are there, so a reader that trusts the count
  // runs past the end.
  const CffProgramCase cases[] = {
      {"shorter than the header", {'O', 'T', 'T', 'O', 0, 1}},
      {"no CFF record", otto(1, {'g', 'l', 'y', 'f', 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 4})},
      {"count larger than the records present", otto(50, {})},
      {"table outside the program", otto(1, cff_record_outside)},
      {"table that is no CFF", otto(1, cff_record_garbage)},
  };
  for (const CffProgramCase& c : cases) {
    EXPECT_FALSE(cid_cff_of_opentype(c.program).has_value()) << c.what;
    EXPECT_TRUE(cff_unusable(c.program)) << c.what;
  }
  // These four bytes are shorter than any case above and still pass, so the signature has to be
  // looked at before the length.
  EXPECT_FALSE(cff_unusable(std::vector<std::uint8_t>{0, 1, 0, 0})) << "TrueType is never unusable";
}

TEST(PdfFont, ToUnicodeBlocksHoldAHundredPairs) {
  std::map<std::uint32_t, std::uint32_t> used;
  // 151 pairs in all, which must split into blocks of 100 and 51, as a CMap allows at most 100 in
  // one block. The second block starts at glyph 101, which is 0x65 and maps to 0x4E00 + 0x65 =
  // 4E65.
  for (std::uint32_t g = 1; g <= 150; ++g) used[g] = 0x4E00 + g;
  // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00. Glyph 151 is 0x97.
  used[151] = 0x1F600;  // beyond U+FFFF: a surrogate pair
  std::string cmap = to_unicode_cmap("F7", used);
  EXPECT_NE(cmap.find("/CMapName /F7 def"), std::string::npos);
  EXPECT_NE(cmap.find("100 beginbfchar\n<0001> <4E01>\n"), std::string::npos);
  EXPECT_NE(cmap.find("51 beginbfchar\n<0065> <4E65>\n"), std::string::npos);
  EXPECT_NE(cmap.find("<0097> <D83DDE00>\nendbfchar\n"), std::string::npos);
}

// ---- Whole pages through the tools ----------------------------------------

struct FontRow {
  const char* file;
  const char* text;  // drawn with the font, expected back from pdftotext
  bool whole;
  bool subset;  // written as a subset: tagged and shown so by pdffonts
};

// All rows are drawn on one page through one PdfResources, and the finished file is then judged by
// outside tools: pdffonts for how each font was embedded, pdftotext for the text. DejaVu appears
// twice so that a subset and a whole copy of the same font stand side by side in one file.
TEST(PdfFontTools, SystemFontsEmbedAndGiveTheirTextBack) {
  if (!testsupport::program_on_path("pdffonts") || !testsupport::program_on_path("pdftotext"))
    GTEST_SKIP() << "poppler-utils is not installed";
  const FontRow rows[] = {
      {kDejaVu, "Hello, PDF", false, true},
      {kDejaVu, "Whole font", true, false},
      {kWenQuanYi, "文泉驿中文", false, true},
      {kNotoCjk, "思源黑体", false, false},  // OpenType-CFF: never subset
      {kCantarell, "Cantarell CFF", false, false},
  };
  PdfResources resources;
  PdfTarget target(resources, 210, 297, false);
  render::Paint black = render::paint::Solid{{0, 0, 0, 1}};
  std::vector<std::string> expected_text;
  // Grows only for fonts that are installed, so entry n belongs to the nth font drawn and not to
  // the nth row of the table. The pdffonts listing is matched by this position.
  std::vector<bool> expected_subset;
  double y = 30;
  for (const FontRow& row : rows) {
    render::SharedFont font = system_font(row.file);
    if (!font) continue;
    expected_subset.push_back(row.subset);
    render::GlyphRun run;
    run.font_size = 8;
    run.fill = &black;
    double x = 20;
    // Steps by the decoded size, so a row's text must be valid UTF-8, and the font must have a
    // glyph for each character.
    for (std::size_t pos = 0; pos < std::strlen(row.text);) {
      auto d = base::decode_utf8(row.text, pos);
      pos += d.size;
      auto glyph = render::glyph_for_char(*font, d.code);
      ASSERT_TRUE(glyph) << row.file;
      run.glyphs.push_back({x, y, 1, 1, font, *glyph, static_cast<std::uint32_t>(d.code), row.whole});
      auto adv = font->face.glyph_advance(*glyph).value_or(0);
      // The font size is 8, so an advance of 1024 in a font of 2048 units moves the pen by 4.
      x += 8.0 * adv / font->units_per_em;
    }
    // Text in a font whose CFF cannot be rebuilt is an invisible layer
    // (the walk then draws the outlines); all other text is visible.
    bool visible = target.draw_glyph_run(run);
    // A run uses a single font, so its first glyph is enough to find the resource the run was
    // drawn with.
    auto name = resources.font_resource(run.glyphs.front()).first;
    EXPECT_EQ(visible, !resources.lookup_font(name)->cff_fallback) << row.file;
    expected_text.push_back(row.text);
    y += 15;
  }
  if (expected_text.empty()) GTEST_SKIP() << "none of the fonts is installed";
  // The target is moved from here and must not be drawn on again, while `resources` is still
  // needed for writing the file and for the checks below.
  PdfPageContent page = finish_page_content(std::move(target));
  testsupport::ScratchDir dir;
  auto path = dir.write("fonts.pdf", testing::one_page_file(resources, page));

  const auto fonts_run = testsupport::run_program({"pdffonts", path});
  ASSERT_TRUE(fonts_run);
  ASSERT_EQ(fonts_run->exit_code, 0) << fonts_run->output;
  const std::string& fonts_list = fonts_run->output;
  // name type encoding emb sub uni: every font a CID font, embedded, with
  // ToUnicode; the subsets tagged, in the order the rows drew them.
  std::istringstream lines(fonts_list);
  std::string line;
  std::vector<std::string> seen;
  for (int i = 0; std::getline(lines, line); ++i) {
    // The first two lines are pdffonts' column titles and the rule under them.
    if (i < 2) continue;
    const std::size_t row = seen.size();
    seen.push_back(line.substr(0, line.find(' ')));
    EXPECT_NE(line.find("CID"), std::string::npos) << line;
    EXPECT_NE(line.find("Identity-H"), std::string::npos) << line;
    // A font beyond those expected has no entry to compare with. It is still counted in `seen`, so
    // the size check after the loop reports it.
    if (row >= expected_subset.size()) continue;
    // The columns are emb, sub and uni. Each is padded to three characters, hence the two blanks
    // after "no".
    EXPECT_NE(line.find(expected_subset[row] ? "yes yes yes" : "yes no  yes"), std::string::npos) << line;
    const std::string& name = seen.back();
    // pdffonts prints the name without the slash, so the plus sign is at 6 here and not at 7 as in
    // the dictionaries read back above.
    const bool tagged = name.size() > 7 && name[6] == '+' &&
                        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
    EXPECT_EQ(tagged, expected_subset[row]) << line;
  }
  EXPECT_EQ(seen.size(), resources.fonts().size()) << fonts_list;
  // The notice comes at most once, even when both CFF fonts were drawn and each fell back.
  EXPECT_TRUE(resources.warnings().empty() ||
              resources.warnings() == std::vector<std::string>{std::string(kCffFallbackNotice)});

  const auto text = testsupport::run_program({"pdftotext", path, "-"});
  ASSERT_TRUE(text);
  ASSERT_EQ(text->exit_code, 0) << text->output;
  // Each row must come back in one piece, the rows drawn as an invisible layer included, because
  // that layer is what makes outlined text searchable.
  for (const std::string& t : expected_text)
    EXPECT_NE(text->output.find(t), std::string::npos) << t << "\n" << text->output;
}

}  // namespace
}  // namespace ofd::ofd2pdf::pdf_font_test
