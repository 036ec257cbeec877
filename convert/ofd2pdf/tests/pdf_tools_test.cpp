// A whole page of every resource kind, checked by independent tools:
// qpdf --check for the file's structure and streams, pdfimages -list
// (poppler) for what each image decodes as. Each check skips when its tool
// is not installed.
#include <gtest/gtest.h>

#include <sstream>

#include "convert/ofd2pdf/tests/one_page_file.h"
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

}  // namespace
}  // namespace ofd::ofd2pdf::pdf_tools_test
