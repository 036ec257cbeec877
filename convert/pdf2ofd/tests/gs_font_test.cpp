// A font set by an ExtGState's Font entry ([font size]) is selected as Tf
// selects it: the text is drawn in that font at that size, whether or not
// a resource name refers to the font, until a later Tf or gs, and only
// within its q ... Q. Pages built here, converted whole and read back; the
// text checked against pdftotext and the picture against pdftoppm.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "testsupport/source_page.h"

namespace gs_font_test {

using pdf2ofd_fixtures::Obj;

constexpr double kMmPerPt = 25.4 / 72;

// Resources: /F1 = object 10 (Helvetica), /GS1 sets object 10 at 24 pt,
// /GS2 sets object 11 (Courier, named by no resource) at 18 pt.
std::vector<std::uint8_t> gs_page(const std::string& content) {
  std::vector<Obj> objects = pdf2ofd_fixtures::one_page(
      "/Resources << /Font << /F1 10 0 R >> /ExtGState << /GS1 12 0 R /GS2 13 0 R >> >>", content);
  objects.push_back({10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  objects.push_back({11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"});
  objects.push_back({12, "<< /Type /ExtGState /Font [10 0 R 24] >>"});
  objects.push_back({13, "<< /Type /ExtGState /Font [11 0 R 18] >>"});
  return pdf2ofd_fixtures::build_pdf(objects);
}

struct Converted {
  ofd::OfdPackage package;
  std::vector<ofd::TextObject> texts;
};

Converted convert(const std::vector<std::uint8_t>& pdf) {
  Converted out;
  auto converted = pdf2ofd_fixtures::convert_with(pdf, {});
  EXPECT_TRUE(converted.output.has_value());
  if (!converted.output) return out;
  out.package = pdf2ofd_fixtures::read_back(*converted.output);
  if (out.package.documents.empty() || out.package.documents[0].root.pages.empty()) return out;
  for (const auto& layer : out.package.documents[0].root.pages[0].layers)
    for (const ofd::PageBlock& block : layer.blocks)
      for (const ofd::PageObject& object : block.objects)
        if (const auto* t = std::get_if<ofd::TextObject>(&object.variant())) out.texts.push_back(*t);
  return out;
}

// The FontName of the resource a text object uses.
std::string font_name_of(const Converted& c, const ofd::TextObject& text) {
  const auto& res = c.package.documents.at(0).public_res;
  if (!res || !text.font) return {};
  for (const ofd::FontResource& f : res->fonts)
    if (f.id == text.font) return f.font_name.value_or("");
  return {};
}

}  // namespace gs_font_test

namespace gf = gs_font_test;

TEST(GsFont, TheFontEntrySelectsFontAndSizeAsTfDoes) {
  struct Case {
    const char* what;
    const char* content;
    double size_pt;    // of the one text object
    const char* font;  // its resource's FontName
  };
  const Case cases[] = {
      {"gs alone, the font also a resource", "BT /GS1 gs 10 40 Td (Ab) Tj ET", 24, "Helvetica"},
      {"gs alone, a font no resource names", "BT /GS2 gs 10 40 Td (Ab) Tj ET", 18, "Courier"},
      {"gs after Tf wins", "BT /F1 8 Tf /GS1 gs 10 40 Td (Ab) Tj ET", 24, "Helvetica"},
      {"Tf after gs wins", "BT /GS2 gs /F1 8 Tf 10 40 Td (Ab) Tj ET", 8, "Helvetica"},
      {"Q restores the font set before", "BT /F1 8 Tf q /GS2 gs Q 10 40 Td (Ab) Tj ET", 8, "Helvetica"},
      {"gs outside the text object", "/GS2 gs BT 10 40 Td (Ab) Tj ET", 18, "Courier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const gf::Converted converted = gf::convert(gf::gs_page(c.content));
    ASSERT_EQ(converted.texts.size(), 1u);
    const ofd::TextObject& t = converted.texts[0];
    ASSERT_TRUE(t.size.has_value());
    EXPECT_NEAR(*t.size, c.size_pt * gf::kMmPerPt, 1e-3);
    EXPECT_EQ(gf::font_name_of(converted, t), c.font);
    ASSERT_EQ(t.text_codes.size(), 1u);
    EXPECT_EQ(t.text_codes[0].text, "Ab");
  }
}

TEST(GsFont, ThePageReadsAndLooksLikeTheSource) {
  const std::vector<std::uint8_t> pdf =
      gf::gs_page("BT /GS1 gs 10 60 Td (Wave) Tj ET BT /GS2 gs 10 20 Td (Mono) Tj ET");
  const gf::Converted converted = gf::convert(pdf);
  // Before, the text was lost: a similarity of 0.
  testsupport::expect_first_page_like_source(pdf, converted.package, 0.75, "gs_font.pdf");
}
