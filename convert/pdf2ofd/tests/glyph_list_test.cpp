// A text code leaves out its glyph list (written as CGTransform mappings)
// when a reader finds every glyph from its character in the finished
// embedded font, and keeps it wherever
// the character would lead to another glyph. Checked on a page drawn in an
// embedded TrueType subset, once as a simple font and once by glyph ids
// with a ToUnicode that names a glyph after another character: the page our
// renderer draws from the written file is exactly the one it draws with
// the source's glyph ids written into every text code, and the text is the
// source's. A bare CFF program, which has no cmap of its own, is stored
// with one of the characters its codes stand for, and its text codes then
// need no glyph list either.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "convert/pdf2ofd/tests/long_document_pdf.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "fonts/tests/cff_fixtures.h"
#include "testsupport/page_similarity.h"

namespace ofd::pdf2ofd::glyph_list_test {
namespace {

std::vector<TextCode*> text_codes(OfdPage& page) {
  std::vector<TextCode*> out;
  for (Layer& layer : page.layers) {
    for (PageBlock& block : layer.blocks) {
      for (PageObject& object : block.objects) {
        if (auto* text = std::get_if<TextObject>(&object)) {
          for (TextCode& code : text->text_codes) out.push_back(&code);
        }
      }
    }
  }
  return out;
}

// The page our renderer draws from `package` as written is the one it
// draws after `name_glyphs` has written the source's glyph ids into the
// text codes, and it is not blank (the comparison saw the text).
void expect_drawn_as_named(const OfdPackage& package, const std::function<void()>& name_glyphs) {
  const auto as_written = testsupport::render_page_grey(package, 0, 0, 4);
  ASSERT_TRUE(as_written.has_value()) << as_written.error();
  name_glyphs();
  const auto with_glyphs = testsupport::render_page_grey(package, 0, 0, 4);
  ASSERT_TRUE(with_glyphs.has_value()) << with_glyphs.error();
  ASSERT_EQ(as_written->w, with_glyphs->w);
  ASSERT_EQ(as_written->h, with_glyphs->h);
  EXPECT_TRUE(as_written->v == with_glyphs->v);
  EXPECT_TRUE(std::ranges::any_of(as_written->v, [](std::uint8_t grey) { return grey < 128; }));
}

TEST(GlyphList, LeftOutOnlyWhereTheCharacterFindsTheGlyph) {
  const auto face = fixtures::read_file(fixtures::kDejaVuSans);
  if (!face) GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) not found: no font to embed";
  auto subset = fonts::subset_truetype(*face, 0, long_document_pdf::printable_ascii());
  ASSERT_TRUE(subset.has_value());

  // F1 shows its codes as they are; F2 (the same program, a font of its
  // own) shows glyph ids, and reads the glyph of "B" as "A". Its first line
  // gives "A" the glyph of "B" in the finished font, so its last line, a
  // true "A", must name its glyph; its other characters need none.
  struct Line {
    std::string font, shown, text;
    bool glyph_list;
  };
  const std::vector<Line> lines = {
      {"F1", "Hello world", "Hello world", false},
      {"F2", "BA", "AA", true},
      {"F2", "Cd", "Cd", false},
      {"F2", "A", "A", true},
  };
  const auto glyph_of = [&](char c) { return subset->char_to_glyph.at(static_cast<unsigned char>(c)); };
  std::string content;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string shown = long_document_pdf::pdf_literal(lines[i].shown);
    if (lines[i].font == "F2") {
      shown = "<";
      for (const char c : lines[i].shown) shown += fmt::format("{:04X}", glyph_of(c));
      shown += ">";
    }
    content += fmt::format("BT /{} 14 Tf 72 {} Td {} Tj ET\n", lines[i].font, 720 - 30 * static_cast<int>(i), shown);
  }
  const std::string to_unicode = fmt::format(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /BA def "
      "1 begincodespacerange <0000> <FFFF> endcodespacerange 4 beginbfchar <{:04X}> <0041> <{:04X}> <0041> "
      "<{:04X}> <0043> <{:04X}> <0064> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end",
      glyph_of('B'), glyph_of('A'), glyph_of('C'), glyph_of('d'));
  testsupport::TestPdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 800] >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /Contents 9 0 R /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> >>");
  b.object(4, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar 32 /LastChar 126 /Widths " +
                  long_document_pdf::widths_array(*subset) +
                  " /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>");
  b.object(5, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans /Encoding /Identity-H "
              "/DescendantFonts [10 0 R] /ToUnicode 8 0 R >>");
  b.object(6, "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
              "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>");
  const std::string program(subset->data.begin(), subset->data.end());
  b.stream(7, fmt::format("/Length1 {}", program.size()), program, testsupport::Compress::Flate);
  b.stream(8, "", to_unicode, testsupport::Compress::None);
  b.stream(9, "", content, testsupport::Compress::None);
  b.object(10, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+DejaVuSans /CIDSystemInfo << /Registry "
               "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /CIDToGIDMap /Identity "
               "/DW 600 >>");
  b.xref_table("/Root 1 0 R");

  const auto converted = pdf2ofd_fixtures::convert_with(b.bytes(), Pdf2OfdOptions{});
  ASSERT_TRUE(converted.output.has_value());
  OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
  ASSERT_EQ(package.documents.size(), 1u);
  ASSERT_EQ(package.documents[0].root.pages.size(), 1u);
  OfdPage& page = package.documents[0].root.pages[0];
  const std::vector<TextCode*> codes = text_codes(page);
  ASSERT_EQ(codes.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].shown);
    EXPECT_EQ(codes[i]->text, lines[i].text);
    // A glyph list is written as the standard's mappings.
    EXPECT_FALSE(codes[i]->glyphs.has_value());
    EXPECT_EQ(!codes[i]->transforms.empty(), lines[i].glyph_list);
  }

  // The same page with every text code naming the glyphs the source drew.
  expect_drawn_as_named(package, [&] {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::vector<std::uint64_t> glyphs;
      for (const char c : lines[i].shown) glyphs.push_back(glyph_of(c));
      codes[i]->glyphs = std::move(glyphs);
    }
  });
}

TEST(GlyphList, ABareCffProgramIsStoredWithTheCharactersOfItsCodes) {
  // Glyphs 1 and 2 are squares at different places, named A and B.
  cff_fixtures::CffSpec spec = cff_fixtures::simple_spec(3);
  spec.charset = cff_fixtures::charset0({34, 35});
  const fixtures::Buf cff = cff_fixtures::cff_program(spec);
  testsupport::TestPdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 100] >>");
  b.object(
      3, "<< /Type /Page /Parent 2 0 R /Contents 9 0 R /Resources << /Font << /F1 4 0 R >> >> >>");
  b.object(4,
           "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Test /FirstChar 65 /LastChar 66 "
           "/Widths [600 500] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>");
  b.object(6,
           "<< /Type /FontDescriptor /FontName /ABCDEF+Test /Flags 32 /FontBBox [0 0 500 400] "
           "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>");
  b.stream(7, "/Subtype /Type1C", std::string(cff.begin(), cff.end()),
           testsupport::Compress::Flate);
  b.stream(9, "", "BT /F1 20 Tf 10 40 Td (ABBAABBAABBA) Tj ET\n", testsupport::Compress::None);
  b.xref_table("/Root 1 0 R");

  const auto converted = pdf2ofd_fixtures::convert_with(b.bytes(), Pdf2OfdOptions{});
  ASSERT_TRUE(converted.output.has_value());
  OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
  ASSERT_EQ(package.documents.size(), 1u);
  OfdPage& page = package.documents[0].root.pages[0];
  const std::vector<TextCode*> codes = text_codes(page);
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0]->text, "ABBAABBAABBA");
  EXPECT_FALSE(codes[0]->glyphs.has_value());
  // Its advances are the widths too: the code steps without DeltaX.
  EXPECT_FALSE(codes[0]->delta_x.has_value());

  expect_drawn_as_named(package, [&] {
    codes[0]->glyphs = std::vector<std::uint64_t>{1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1};
  });
}

}  // namespace
}  // namespace ofd::pdf2ofd::glyph_list_test
