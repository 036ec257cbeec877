// Where text becomes outlines. Ordinary embedded fonts of the kinds real
// files carry (TrueType and CFF, simple and CID-keyed, programs with a
// symbol cmap, a short hmtx or loca offsets past glyf) shown upright, at
// tiny and huge sizes, and at a negative size under a matrix turned by
// half a turn, stay text objects; text drawn as outlines (scaled unevenly
// beyond the bound, clipping text) says so where the conversion says it
// and keeps an invisible text layer, so that its text stays searchable.
// Each page is written here, converted whole and read back; its text is
// compared with pdftotext's, and its picture with pdftoppm's for the
// visible text.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "convert/pdf2ofd/tests/font_bench.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "fonts/cff/cff_wrap.h"
#include "testsupport/source_page.h"

namespace ofd::pdf2ofd::text_routes_test {
namespace {

using fixtures::Buf;
using pdf2ofd_fixtures::Obj;

// Three glyphs told apart by their shapes: a block (H), a low bar (e), a
// post (y).
std::vector<Buf> hey_glyphs() {
  return {Buf{}, fixtures::square_glyph(50, 0, 550, 700), fixtures::square_glyph(50, 0, 550, 300),
          fixtures::square_glyph(250, 0, 350, 700)};
}

Buf truetype(Buf cmap) {
  fixtures::GlyfFont font;
  font.glyphs = hey_glyphs();
  font.cmap = std::move(cmap);
  return font.build();
}

// The record of table `tag` of an sfnt: its offset and length fields.
std::size_t table_record(const Buf& font, std::string_view tag) {
  const unsigned tables = fixtures::be16(font, 4);
  for (unsigned i = 0; i < tables; ++i) {
    const std::size_t at = 12 + 16 * std::size_t{i};
    if (std::string_view(reinterpret_cast<const char*>(font.data() + at), 4) == tag) return at;
  }
  ADD_FAILURE() << "no table " << tag;
  return 0;
}

void put32(Buf& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

// The Latin program mapping H, e, y; `damage` changes its bytes.
Buf latin_truetype() {
  return truetype(fixtures::cmap_of({{3, 1, fixtures::cmap_f4({{'H', 1}, {'e', 2}, {'y', 3}})}}));
}

// A name-keyed CFF program naming its glyphs H, e and y (standard strings
// 41, 70 and 90), and a CID-keyed one of CIDs 1 to 3 in one Font DICT.
Buf name_keyed_cff() {
  cff_fixtures::CffSpec spec = cff_fixtures::simple_spec(4);
  spec.charset = cff_fixtures::charset0({41, 70, 90});
  return cff_fixtures::cff_program(spec);
}
Buf cid_keyed_cff() {
  cff_fixtures::CffSpec spec = cff_fixtures::simple_spec(4);
  spec.charset = cff_fixtures::charset0({1, 2, 3});
  spec.font_dicts = {cff_fixtures::FontDictSpec{}};
  return cff_fixtures::cff_program(spec);
}

const std::string kToUnicode =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Hey def "
    "1 begincodespacerange <0000> <FFFF> endcodespacerange 3 beginbfchar "
    "<0001> <0048> <0002> <0065> <0003> <0079> endbfchar endcmap "
    "CMapName currentdict /CMap defineresource pop end end";

std::string descriptor(int flags, const std::string& file_key) {
  return fmt::format("<< /Type /FontDescriptor /FontName /ABCDEF+Hey /Flags {} /FontBBox [0 0 600 700] "
                     "/ItalicAngle 0 /Ascent 700 /Descent 0 /CapHeight 700 /StemV 80 /{} 7 0 R >>",
                     flags, file_key);
}

// Font 5 of a simple font with descriptor 6 and program 7; codes 72 to
// 121 are 600 wide.
std::vector<Obj> simple_font(const std::string& subtype, const std::string& encoding, int flags,
                             const std::string& file_key, const std::string& program_dict, const Buf& program) {
  std::string widths;
  for (int c = 72; c <= 121; ++c) widths += " 600";
  return {{5, fmt::format("<< /Type /Font /Subtype /{} /BaseFont /ABCDEF+Hey{} /FirstChar 72 /LastChar 121 "
                          "/Widths [{}] /FontDescriptor 6 0 R >>",
                          subtype, encoding, widths)},
          {6, descriptor(flags, file_key)},
          {7, program_dict, font_bench::as_text(program)}};
}

// Font 5 of a CID font over CIDs 1 to 3 (Identity-H, ToUnicode 9), each
// 600 wide, its descendant 8; `cid_to_gid` names the map of a TrueType one.
std::vector<Obj> cid_font(const std::string& subtype, const std::string& cid_to_gid, const std::string& file_key,
                          const std::string& program_dict, const Buf& program) {
  return {{5, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Hey /Encoding /Identity-H /DescendantFonts [8 0 R] "
              "/ToUnicode 9 0 R >>"},
          {8, fmt::format("<< /Type /Font /Subtype /{} /BaseFont /ABCDEF+Hey /CIDSystemInfo << /Registry (Adobe) "
                          "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 600{} >>",
                          subtype, cid_to_gid)},
          {6, descriptor(4, file_key)},
          {7, program_dict, font_bench::as_text(program)},
          {9, "", kToUnicode}};
}

struct Page {
  std::size_t text_objects = 0;  // visible ones
  std::size_t layers = 0;        // invisible ones
  std::size_t paths = 0;
  std::vector<std::string> warnings;
  std::optional<OfdPackage> package;
};

Page convert(const std::vector<std::uint8_t>& pdf) {
  pdf2ofd_fixtures::ConvertedPage converted = pdf2ofd_fixtures::convert_first_page(pdf);
  Page out{0, 0, 0, std::move(converted.warnings), std::move(converted.package)};
  for (const PageObject& o : converted.objects) {
    if (const auto* t = std::get_if<TextObject>(&o.variant())) {
      ++(t->fill.value_or(true) || t->stroke.value_or(false) ? out.text_objects : out.layers);
    } else if (std::holds_alternative<PathObject>(o.variant())) {
      ++out.paths;
    }
  }
  return out;
}

}  // namespace

TEST(TextRoutes, OrdinaryEmbeddedFontsStayText) {
  const std::string simple_text = "BT /F1 30 Tf 10 40 Td (Hey) Tj ET";
  const std::string cid_text = "BT /F1 30 Tf 10 40 Td <000100020003> Tj ET";
  Buf short_hmtx = latin_truetype();
  put32(short_hmtx, table_record(short_hmtx, "hmtx") + 12, 4);  // one record for four glyphs
  Buf loca_past_glyf = latin_truetype();
  {
    // The last glyph ends far past glyf (short loca: offsets / 2).
    const std::size_t loca = fixtures::be32(loca_past_glyf, table_record(loca_past_glyf, "loca") + 8);
    loca_past_glyf[loca + 8] = 0x7F;
  }
  Buf cid_to_gid_map(2 * 4, 0);  // CIDs 1 to 3 draw glyphs 3, 2, 1
  for (unsigned cid = 1; cid <= 3; ++cid) cid_to_gid_map[2 * cid + 1] = static_cast<std::uint8_t>(4 - cid);
  const auto wrapped = fonts::wrap_cff_font(name_keyed_cff());
  ASSERT_TRUE(wrapped.has_value());
  const Buf opentype = wrapped->data;

  struct Case {
    const char* what;
    std::vector<Obj> font;
    std::string content;
    // A glyph drawn as the wrong one of the three scores under 0.9; at 2 pt
    // the rasterisers' edges are most of the picture.
    double similarity = 0.9;
  };
  const std::vector<Case> cases = {
      {"TrueType, WinAnsi", simple_font("TrueType", " /Encoding /WinAnsiEncoding", 32, "FontFile2", "",
                                         latin_truetype()), simple_text},
      {"symbolic TrueType with only a (3,0) cmap and no glyph names",
       simple_font("TrueType", "", 4, "FontFile2", "",
                   truetype(fixtures::cmap_of({{3, 0, fixtures::cmap_f4({{0xF048, 1}, {0xF065, 2}, {0xF079, 3}})}}))),
       simple_text},
      {"TrueType whose hmtx is shorter than hhea says",
       simple_font("TrueType", " /Encoding /WinAnsiEncoding", 32, "FontFile2", "", short_hmtx), simple_text},
      {"TrueType whose loca points past glyf",
       simple_font("TrueType", " /Encoding /WinAnsiEncoding", 32, "FontFile2", "", loca_past_glyf), "BT /F1 30 Tf 10 40 Td (He) Tj ET"},
      {"Type1C", simple_font("Type1", " /Encoding /WinAnsiEncoding", 32, "FontFile3", "/Subtype /Type1C",
                             name_keyed_cff()), simple_text},
      {"OpenType (CFF) in FontFile3", simple_font("Type1", " /Encoding /WinAnsiEncoding", 32, "FontFile3",
                                                  "/Subtype /OpenType", opentype), simple_text},
      {"CID TrueType, CIDToGIDMap /Identity",
       cid_font("CIDFontType2", " /CIDToGIDMap /Identity", "FontFile2", "", latin_truetype()), cid_text},
      {"CID TrueType, a CIDToGIDMap stream",
       cid_font("CIDFontType2", " /CIDToGIDMap 10 0 R", "FontFile2", "", latin_truetype()), cid_text},
      {"CID-keyed CFF with an FDArray",
       cid_font("CIDFontType0", "", "FontFile3", "/Subtype /CIDFontType0C", cid_keyed_cff()), cid_text},
      {"tiny: 2 pt", simple_font("TrueType", " /Encoding /WinAnsiEncoding", 32, "FontFile2", "", latin_truetype()),
       "BT /F1 2 Tf 10 40 Td (Hey) Tj ET", 0.7},
      {"huge: 3000 Tf under a matrix of 0.01",
       simple_font("TrueType", " /Encoding /WinAnsiEncoding", 32, "FontFile2", "", latin_truetype()),
       "BT /F1 3000 Tf 0.01 0 0 0.01 10 40 Tm (Hey) Tj ET"},
      {"a negative size under a matrix turned by half a turn",
       simple_font("TrueType", " /Encoding /WinAnsiEncoding", 32, "FontFile2", "", latin_truetype()),
       "BT /F1 -30 Tf -1 0 0 -1 10 40 Tm (Hey) Tj ET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Obj> objects = pdf2ofd_fixtures::one_page("/Resources << /Font << /F1 5 0 R >> >>", c.content);
    objects.insert(objects.end(), c.font.begin(), c.font.end());
    objects.push_back({10, "", font_bench::as_text(cid_to_gid_map)});
    const std::vector<std::uint8_t> pdf = pdf2ofd_fixtures::build_pdf(objects);
    const Page p = convert(pdf);
    EXPECT_EQ(p.text_objects, 1u);
    EXPECT_EQ(p.paths, 0u) << "drawn as outlines";
    EXPECT_EQ(p.layers, 0u);
    EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
    ASSERT_TRUE(p.package.has_value());
    testsupport::expect_first_page_like_source(pdf, *p.package, c.similarity);
  }
}

// Text that is drawn as outlines keeps its text as the invisible layer
// and says why where the conversion says it: clipping text (the clip
// shapes what follows; pdftotext reads its text all the same), text
// scaled a thousand times more one way than the other.
TEST(TextRoutes, TextDrawnAsOutlinesKeepsItsTextLayer) {
  struct Case {
    const char* what;
    std::string content;
    std::size_t paths;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"clipping text filled by a rectangle", "BT /F1 30 Tf 7 Tr 10 40 Td (Hey) Tj ET 0 0 200 100 re f", 1, {}},
      {"a thousand times as high as wide", "BT /F1 30 Tf 0.01 0 0 10 10 40 Tm (Hey) Tj ET", 1,
       {"非均匀缩放文本退化为矢量轮廓"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Obj> objects = pdf2ofd_fixtures::one_page("/Resources << /Font << /F1 5 0 R >> >>", c.content);
    for (Obj& o : simple_font("TrueType", " /Encoding /WinAnsiEncoding", 32, "FontFile2", "", latin_truetype()))
      objects.push_back(std::move(o));
    const std::vector<std::uint8_t> pdf = pdf2ofd_fixtures::build_pdf(objects);
    const Page p = convert(pdf);
    EXPECT_EQ(p.text_objects, 0u);
    EXPECT_EQ(p.layers, 1u);
    EXPECT_EQ(p.paths, c.paths);
    EXPECT_EQ(p.warnings, c.warnings);
    ASSERT_TRUE(p.package.has_value());
    testsupport::expect_first_page_like_source(pdf, *p.package, 0.9);
  }
}

}  // namespace ofd::pdf2ofd::text_routes_test
