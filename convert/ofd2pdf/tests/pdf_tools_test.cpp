// A whole page of every resource kind, checked by independent tools:
// qpdf --check for the file's structure and streams, pdfimages -list
// (poppler) for what each image decodes as. Each check skips when its tool
// is not installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "convert/ofd2pdf/tests/one_page_file.h"
#include "render/font/loaded_font.h"
#include "render/image/image_decode.h"
#include "testsupport/jpeg_encode.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace ofd::ofd2pdf::pdf_tools_test {
namespace {


render::ImageData decoded(const std::vector<std::uint8_t>& file) {
  auto image = render::decode_raster_image(file);
  EXPECT_TRUE(image.has_value());
  return image ? std::move(*image) : render::empty_image_data();
}

render::ImageData generated(std::uint32_t w, std::uint32_t h,
                            const std::function<std::array<std::uint8_t, 4>(std::uint32_t,
                                                                           std::uint32_t)>& px) {
  std::vector<std::uint8_t> pixels;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      auto p = px(x, y);
      pixels.insert(pixels.end(), p.begin(), p.end());
    }
  return render::new_image_data(std::move(pixels), w, h);
}

std::array<std::uint8_t, 4> ramp(int x, int y) {
  return {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4),
          static_cast<std::uint8_t>(255 - x * 2), 40};
}

render::PathGeometry rect(double x, double y, double w, double h) {
  namespace seg = render::seg;
  return {{seg::MoveTo{x, y}, seg::LineTo{x + w, y}, seg::LineTo{x + w, y + h},
           seg::LineTo{x, y + h}, seg::Close{}},
          false};
}

// One A4 page drawn through the surface: six images in two rows (three
// JPEG files with 1, 3 and 4 components, a black and white image, grey and
// colour images with alpha), a translucent square, linear and radial
// gradient fills and a tiling-pattern fill. Returns the file.
std::vector<std::uint8_t> sample_page() {
  PdfResources resources;
  PdfTarget target(resources, 210, 297, false);
  // Like the walk, every object in a save/restore bracket: a transparency
  // state stays in force until the next restore.
  auto fill = [&](const render::PathGeometry& path, const render::Paint& paint) {
    target.save_state();
    target.fill_path(path, paint);
    target.restore_state();
  };
  auto place = [&](const render::ImageData& image, std::optional<std::span<const std::uint8_t>> src,
                   int i) {
    double x = 15 + 65 * (i % 3);
    double y = 20 + 60 * (i / 3);
    target.save_state();
    target.draw_image(image, StBox{x, y, 45, 45}, src, std::nullopt);
    target.restore_state();
  };
  for (int components : {1, 3, 4}) {
    std::vector<std::uint8_t> file = testsupport::encode_jpeg_pixels(64, 64, components, ramp);
    place(decoded(file), std::span(file), components == 1 ? 0 : components == 3 ? 1 : 2);
  }
  place(generated(64, 64, [](auto x, auto y) -> std::array<std::uint8_t, 4> {
          std::uint8_t v = ((x / 8 + y / 8) % 2) ? 255 : 0;
          return {v, v, v, 255};
        }),
        std::nullopt, 3);
  place(generated(64, 64, [](auto x, auto y) -> std::array<std::uint8_t, 4> {
          auto v = static_cast<std::uint8_t>(x * 4);
          return {v, v, v, static_cast<std::uint8_t>(y * 4)};
        }),
        std::nullopt, 4);
  place(generated(64, 64, [](auto x, auto y) -> std::array<std::uint8_t, 4> {
          std::uint32_t dx = x - 32, dy = y - 32;
          bool inside = dx * dx + dy * dy < 30 * 30;
          return {200, static_cast<std::uint8_t>(y * 4), 60,
                  static_cast<std::uint8_t>(inside ? 255 : 0)};
        }),
        std::nullopt, 5);
  fill(rect(105, 150, 50, 20), render::paint::Solid{{0, 0, 1, 0.5f}});
  fill(rect(20, 180, 80, 30),
                   render::paint::Linear{{20, 195}, {100, 195},
                                         {{0.2f, {1, 0, 0, 1}}, {0.5f, {0, 1, 0, 1}},
                                          {0.8f, {0, 0, 1, 1}}}});
  fill(rect(120, 180, 60, 60),
                   render::paint::Radial{{150, 210}, {150, 210}, 30,
                                         {{0, {1, 1, 1, 1}}, {1, {0, 0, 0.5f, 1}}}});
  // The tiling cell: a red dot on yellow, 32 x 32 pixels = 8 points.
  auto cell = std::make_shared<const render::ImageData>(
      generated(32, 32, [](auto x, auto y) -> std::array<std::uint8_t, 4> {
        std::uint32_t dx = x - 16, dy = y - 16;
        return dx * dx + dy * dy < 64 ? std::array<std::uint8_t, 4>{220, 0, 0, 255}
                                      : std::array<std::uint8_t, 4>{250, 230, 80, 255};
      }));
  fill(rect(15, 255, 180, 20), render::paint::Pattern{cell, CtMatrix{}, 1});
  PdfPageContent page = finish_page_content(std::move(target));
  return testing::one_page_file(resources, page);
}

class PdfTools : public ::testing::Test {
 protected:
  void SetUp() override { path_ = dir_.write("resources.pdf", sample_page()); }
  testsupport::ScratchDir dir_;
  std::filesystem::path path_;
};

TEST_F(PdfTools, QpdfFindsNoErrors) {
  if (!testsupport::program_on_path("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const auto run = testsupport::run_program({"qpdf", "--check", path_}, testsupport::StandardError::WithOutput);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->exit_code, 0) << run->output;
  EXPECT_NE(run->output.find("No syntax or stream encoding errors found"), std::string::npos) << run->output;
}

TEST_F(PdfTools, PdfimagesListsTheExpectedKinds) {
  if (!testsupport::program_on_path("pdfimages")) GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
  const auto listed = testsupport::run_program({"pdfimages", "-list", path_});
  ASSERT_TRUE(listed);
  const testsupport::ProgramRun& run = *listed;
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // Columns: page num type width height color comp bpc enc ...; two
  // header lines.
  std::vector<std::string> rows;
  std::istringstream lines(run.output);
  std::string line;
  for (int i = 0; std::getline(lines, line); ++i) {
    if (i < 2) continue;
    std::istringstream cols(line);
    std::string page, num, type, width, height, color, comp, bpc, enc;
    cols >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
    rows.push_back(fmt::format("{} {}x{} {} {} {} {}", type, width, height, color, comp, bpc, enc));
  }
  const std::vector<std::string> expected = {
      "image 64x64 gray 1 8 jpeg",   // 1-component JPEG passed through
      "image 64x64 rgb 3 8 jpeg",    // 3-component JPEG passed through
      "image 64x64 rgb 3 8 image",   // CMYK JPEG re-encoded from its pixels
      "image 64x64 gray 1 1 image",  // black and white: one bit
      "image 64x64 gray 1 8 image",  // grey with alpha
      "smask 64x64 gray 1 8 image",
      "image 64x64 rgb 3 8 image",   // colour with alpha
      "smask 64x64 gray 1 8 image",
  };
  ASSERT_GE(rows.size(), expected.size()) << run.output;
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + expected.size()), expected)
      << run.output;
}

// ---- Text positions as poppler reads them ---------------------------------

// A glyph placed by the walk: page millimetres, y down.
struct Placed {
  double x, y;
  std::uint32_t glyph;
  char ch;
  bool own_font = false;
  double scale_x = 1;
};

// A word of `pdftotext -bbox`: its text, left edge and top in points.
struct Word {
  std::string text;
  double x_min, y_min;
};

std::vector<Word> bbox_words(const std::string& html) {
  std::vector<Word> words;
  const std::string tag = "<word xMin=\"";
  for (std::size_t at = html.find(tag); at != std::string::npos; at = html.find(tag, at + 1)) {
    Word w;
    double x_max = 0, y_max = 0;
    char text[64] = {};
    if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%63[^<]",
                    &w.x_min, &w.y_min, &x_max, &y_max, text) == 5) {
      w.text = text;
      words.push_back(std::move(w));
    }
  }
  return words;
}

TEST(PdfToolsText, GlyphsReadBackWhereTheyWerePlaced) {
  if (!testsupport::program_on_path("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  if (!in) GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) is not installed";
  render::SharedFont font = render::load_font(std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {}), 0);
  ASSERT_TRUE(font);
  // Glyph ids of DejaVu Sans: 36 'A', 37 'B', 69 'b'. Every glyph stands
  // apart from the next (by more than a tenth of its size), so that each is
  // a word of its own.
  struct Run {
    const char* what;
    double size;  // mm
    std::vector<Placed> glyphs;
  };
  std::vector<Run> runs;
  {
    // 120 glyphs at a spacing whose displacement lies halfway between two
    // thousandths of a unit (1618.0345 units a glyph): a rounding carried
    // from glyph to glyph would move the last ones by about 1.7e-4 pt.
    Run line{"a long evenly spaced line", 1, {}};
    for (int i = 0; i < 120; ++i)
      line.glyphs.push_back({8 + i * 1.6180345, 20, i % 2 ? 37u : 36u, i % 2 ? 'B' : 'A'});
    runs.push_back(std::move(line));
  }
  runs.push_back({"steps back and forth, another font entry between",
                  3,
                  {{20, 40, 36, 'A'}, {30, 40, 69, 'b'}, {25, 40, 37, 'B', true}, {35.5, 40, 36, 'A', true},
                   {45.25, 40, 69, 'b'}, {41, 40, 37, 'B'}}});
  runs.push_back({"two lines and a squeezed glyph",
                  3,
                  {{20, 60, 36, 'A'}, {27, 60, 37, 'B', false, 0.5}, {34, 60, 69, 'b'}, {20, 66.5, 37, 'B'},
                   {26.3, 66.5, 36, 'A'}}});
  runs.push_back({"a glyph more than 100 em on", 1, {{10, 80, 36, 'A'}, {130, 80, 37, 'B'}}});

  PdfResources resources;
  PdfTarget target(resources, 210, 297, false);
  const render::Paint black = render::paint::Solid{{0, 0, 0, 1}};
  for (const Run& r : runs) {
    render::GlyphRun run;
    run.font_size = r.size;
    run.fill = &black;
    for (const Placed& g : r.glyphs)
      run.glyphs.push_back(render::PlacedGlyph{g.x, g.y, g.scale_x, 1, font, g.glyph,
                                               static_cast<std::uint32_t>(g.ch), g.own_font});
    target.save_state();
    EXPECT_TRUE(target.draw_glyph_run(run)) << r.what;
    target.restore_state();
  }
  const PdfPageContent page = finish_page_content(std::move(target));
  testsupport::ScratchDir dir;
  const auto path = dir.write("text.pdf", testing::one_page_file(resources, page));
  const auto run = testsupport::run_program({"pdftotext", "-bbox", path, "-"});
  ASSERT_TRUE(run);
  ASSERT_EQ(run->exit_code, 0);
  const std::vector<Word> words = bbox_words(run->output);

  // Each glyph's word: the one with its character on its baseline (the
  // words of one run's baseline share their top) nearest its origin.
  const double k = 72.0 / 25.4;
  for (const Run& r : runs) {
    std::optional<double> top;  // of the run's first baseline
    for (const Placed& g : r.glyphs) {
      const Word* best = nullptr;
      for (const Word& w : words)
        if (w.text == std::string(1, g.ch) && (!best || std::abs(w.x_min - g.x * k) < std::abs(best->x_min - g.x * k)) &&
            std::abs(w.y_min - g.y * k) < r.size * k)
          best = &w;
      ASSERT_NE(best, nullptr) << r.what << ": no word " << g.ch << " near x " << g.x;
      EXPECT_NEAR(best->x_min, g.x * k, 1e-5) << r.what << ": " << g.ch << " at " << g.x << " mm";
      if (g.y == r.glyphs.front().y) {
        if (!top) top = best->y_min;
        EXPECT_NEAR(best->y_min, *top, 1e-5) << r.what << ": " << g.ch << " at " << g.x << " mm";
      }
    }
  }
}

}  // namespace
}  // namespace ofd::ofd2pdf::pdf_tools_test
