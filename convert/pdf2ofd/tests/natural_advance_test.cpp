// A text code leaves out DeltaX where the embedded program's own advances
// put its glyphs where the source does, and is cut into several codes where
// only stretches of the line agree. Whatever form is written, our reader
// must place every glyph within the bound a rounded DeltaX keeps of the
// origin the PDF gives it (a drift of 5 µm, half a µm for the code's X, one
// for the Boundary's corner rounded outward), and the text must stay the source's.
// Checked on one-line pages in an embedded TrueType subset whose widths are
// the program's advances rounded to 1/1000 em, as producers write them:
// plain text (the natural form must be taken, and in one code: the stored
// program steps by the PDF's widths), character and word spacing, kerning
// by TJ, horizontal scaling, a tiny and a large size.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "convert/pdf2ofd/tests/long_document_pdf.h"
#include "convert/pdf2ofd/tests/pdf2ofd_fixtures.h"
#include "render/walk/render_page.h"

namespace ofd::pdf2ofd::natural_advance_test {
namespace {

constexpr double kMmPerPt = 25.4 / 72;
constexpr double kBound = 0.0065;  // mm

// Collects the origins of the glyphs drawn, in drawing order.
class GlyphRecorder final : public render::RenderTarget {
 public:
  void save_state() override {}
  void restore_state() override {}
  void clip_path(const render::PathGeometry&) override {}
  void fill_path(const render::PathGeometry&, const render::Paint&) override {}
  void stroke_path(const render::PathGeometry&, const render::Paint&,
                   const render::StrokeStyle&) override {}
  void draw_image(const render::ImageData&, const StBox&,
                  std::optional<std::span<const std::uint8_t>>,
                  const std::optional<CtMatrix>&) override {}
  bool draw_glyph_run(const render::GlyphRun& run) override {
    for (const render::PlacedGlyph& g : run.glyphs) glyphs.push_back(g);
    return true;
  }
  std::vector<render::PlacedGlyph> glyphs;
};

// One line shown as a TJ array: strings, and kerning numbers between them.
struct Case {
  const char* name;
  double size;
  double tc = 0, tw = 0, tz = 100;
  std::vector<std::pair<std::string, double>> parts;  // string, then the number after it
  // Natural: some code goes without DeltaX; Kept: every code keeps it.
  enum class DeltaX { Natural, Kept, Any } delta_x = DeltaX::Any;
  // The whole line is one text code.
  bool one_code = false;
};

TEST(NaturalAdvances, EveryGlyphStaysWhereTheSourcePutsIt) {
  const auto face = fixtures::read_file(fixtures::kDejaVuSans);
  if (!face) GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) not found: no font to embed";
  auto subset = fonts::subset_truetype(*face, 0, long_document_pdf::printable_ascii());
  ASSERT_TRUE(subset.has_value());
  const std::string widths = long_document_pdf::widths_array(*subset);
  std::vector<int> width_of;  // per code from 32
  {
    std::string w = widths.substr(1);
    for (std::size_t pos = 0; pos < w.size();) {
      const std::size_t end = w.find(' ', pos);
      if (end == std::string::npos) break;
      width_of.push_back(std::stoi(w.substr(pos, end - pos)));
      pos = end + 1;
    }
  }
  ASSERT_EQ(width_of.size(), 95u);

  const std::string prose =
      "the document format page of and layout fixed text image with reader print archive";
  using D = Case::DeltaX;
  const std::vector<Case> cases = {
      {"plain", 10, 0, 0, 100, {{prose, 0}}, D::Natural, true},
      {"char spacing", 10, 0.4, 0, 100, {{prose, 0}}, D::Kept},
      {"word spacing", 10, 0, 2, 100, {{prose, 0}}},
      {"kerning",
       11,
       0,
       0,
       100,
       {{"AVAWA To", -80}, {"ward the", 35}, {" Year of the fixed layout text", 0}}},
      {"horizontal scaling", 10, 0, 0, 103, {{prose, 0}}},
      {"tiny", 2.5, 0, 0, 100, {{prose + " " + prose, 0}}, D::Natural, true},
      {"large", 48, 0, 0, 100, {{"Wide heading text", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string shown = "[", text;
    for (const auto& [s, kern] : c.parts) {
      shown += long_document_pdf::pdf_literal(s) + (kern != 0 ? fmt::format(" {} ", kern) : " ");
      text += s;
    }
    shown += "] TJ";
    const double x0 = 20, y0 = 400;
    const std::string content = fmt::format("BT /F1 {} Tf {} Tc {} Tw {} Tz {} {} Td {} ET\n",
                                            c.size, c.tc, c.tw, c.tz, x0, y0, shown);
    testsupport::TestPdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 700 800] >>");
    b.object(
        3,
        "<< /Type /Page /Parent 2 0 R /Contents 9 0 R /Resources << /Font << /F1 4 0 R >> >> >>");
    b.object(4,
             "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar 32 "
             "/LastChar 126 "
             "/Widths " +
                 widths + " /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>");
    b.object(
        6,
        "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [-1021 -463 "
        "1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>");
    const std::string program(subset->data.begin(), subset->data.end());
    b.stream(7, fmt::format("/Length1 {}", program.size()), program, testsupport::Compress::Flate);
    b.stream(9, "", content, testsupport::Compress::None);
    b.xref_table("/Root 1 0 R");

    // The source's origin of every glyph, in page millimetres.
    std::vector<double> expected;
    double x = x0;
    const double th = c.tz / 100;
    for (const auto& [s, kern] : c.parts) {
      for (const char ch : s) {
        expected.push_back(x * kMmPerPt);
        x += (width_of[static_cast<unsigned char>(ch) - 32] / 1000.0 * c.size + c.tc +
              (ch == ' ' ? c.tw : 0)) *
             th;
      }
      x -= kern / 1000 * c.size * th;
    }

    const auto converted = pdf2ofd_fixtures::convert_with(b.bytes(), Pdf2OfdOptions{});
    ASSERT_TRUE(converted.output.has_value());
    const OfdPackage package = pdf2ofd_fixtures::read_back(*converted.output);
    ASSERT_EQ(package.documents.size(), 1u);
    ASSERT_EQ(package.documents[0].root.pages.size(), 1u);
    std::string written;
    bool any_without = false, any_with = false;
    std::size_t codes = 0;
    for (const Layer& layer : package.documents[0].root.pages[0].layers) {
      for (const PageBlock& block : layer.blocks) {
        for (const PageObject& object : block.objects) {
          if (const auto* t = std::get_if<TextObject>(&object)) {
            for (const TextCode& code : t->text_codes) {
              written += code.text;
              (code.delta_x ? any_with : any_without) = true;
              ++codes;
            }
          }
        }
      }
    }
    EXPECT_EQ(written, text);
    if (c.delta_x == D::Natural) {
      EXPECT_TRUE(any_without);
    } else if (c.delta_x == D::Kept) {
      EXPECT_FALSE(any_without);
    }
    EXPECT_TRUE(any_with || any_without);
    if (c.one_code) {
      EXPECT_EQ(codes, 1u);
    }

    GlyphRecorder recorder;
    ASSERT_TRUE(render::render_page_to_target(package, 0, 0, render::RenderOptions{}, recorder)
                    .has_value());
    ASSERT_EQ(recorder.glyphs.size(), expected.size());
    double worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
      worst = std::max(worst, std::fabs(recorder.glyphs[i].x - expected[i]));
    EXPECT_LE(worst, kBound) << "without DeltaX: " << any_without << ", with: " << any_with;
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::natural_advance_test
