// A whole page of every resource kind, checked by independent tools:
// qpdf --check for the file's structure and streams, pdfimages -list
// (poppler) for what each image decodes as. Each check skips when its tool
// is not installed.
#include <gtest/gtest.h>

#include <sstream>

#include "convert/ofd2pdf/resources/encoded_image.h"
#include "convert/ofd2pdf/resources/ext_gstate.h"
#include "convert/ofd2pdf/resources/gradient_pattern.h"
#include "convert/ofd2pdf/resources/tiling_pattern.h"
#include "convert/ofd2pdf/tests/jpeg_fixture.h"
#include "convert/ofd2pdf/tests/tool_run.h"
#include "convert/ofd2pdf/writer/pdf_deflate.h"
#include "render/image/image_decode.h"

namespace ofd::ofd2pdf {
namespace {

using testing::have_tool;
using testing::run_tool;
using testing::ToolRun;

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

// One A4 page: six images in two rows, a translucent square, two gradient
// fills and a tiling-pattern fill. Returns the file.
std::vector<std::uint8_t> sample_page() {
  std::vector<EncodedImage> images;
  auto jpeg = [&](const char* name, int components) {
    std::vector<std::uint8_t> file = testing::make_jpeg(64, 64, components, ramp);
    images.push_back(encode_image_for_pdf(name, decoded(file), std::span(file)));
  };
  jpeg("Im1", 1);
  jpeg("Im2", 3);
  jpeg("Im3", 4);
  images.push_back(encode_image_for_pdf(
      "Im4", generated(64, 64, [](auto x, auto y) -> std::array<std::uint8_t, 4> {
        std::uint8_t v = ((x / 8 + y / 8) % 2) ? 255 : 0;
        return {v, v, v, 255};
      }),
      std::nullopt));
  images.push_back(encode_image_for_pdf(
      "Im5", generated(64, 64, [](auto x, auto y) -> std::array<std::uint8_t, 4> {
        auto v = static_cast<std::uint8_t>(x * 4);
        return {v, v, v, static_cast<std::uint8_t>(y * 4)};
      }),
      std::nullopt));
  images.push_back(encode_image_for_pdf(
      "Im6", generated(64, 64, [](auto x, auto y) -> std::array<std::uint8_t, 4> {
        std::uint32_t dx = x - 32, dy = y - 32;
        bool inside = dx * dx + dy * dy < 30 * 30;
        return {200, static_cast<std::uint8_t>(y * 4), 60, static_cast<std::uint8_t>(inside ? 255 : 0)};
      }),
      std::nullopt));
  // The tiling cell: a red dot on yellow, 32 x 32 pixels = 8 points.
  images.push_back(encode_image_for_pdf(
      "Im7", generated(32, 32, [](auto x, auto y) -> std::array<std::uint8_t, 4> {
        std::uint32_t dx = x - 16, dy = y - 16;
        return dx * dx + dy * dy < 64 ? std::array<std::uint8_t, 4>{220, 0, 0, 255}
                                      : std::array<std::uint8_t, 4>{250, 230, 80, 255};
      }),
      std::nullopt));

  const double h = 297;
  GradientPatternEntry linear{
      "P1",
      render::paint::Linear{{20, 200}, {100, 200},
                            {{0.2f, {1, 0, 0, 1}}, {0.5f, {0, 1, 0, 1}}, {0.8f, {0, 0, 1, 1}}}},
      h};
  GradientPatternEntry radial{
      "P2", render::paint::Radial{{150, 220}, {150, 220}, 30, {{0, {1, 1, 1, 1}}, {1, {0, 0, 0.5f, 1}}}},
      h};
  TilingPatternEntry tiling{"P3", "Im7", 8, 8, {1, 0, 0, -1, 0, 0}};

  std::string content;
  for (std::size_t i = 0; i < 6; ++i) {
    double x = 40 + 180 * static_cast<double>(i % 3);
    double y = 700 - 160 * static_cast<double>(i / 3);
    content += fmt::format("q 128 0 0 128 {} {} cm /{} Do Q\n", x, y, images[i].name);
  }
  content += "q /GS1 gs 0 0 1 rg 300 330 150 60 re f Q\n";
  content += "q /Pattern cs /P1 scn 56.69 226.77 226.77 85.04 re f Q\n";
  content += "q /Pattern cs /P2 scn 340 130 170 170 re f Q\n";
  content += "q /Pattern cs /P3 scn 40 40 500 60 re f Q\n";

  PdfWriter w;
  ObjectNumbers n(10);
  std::int32_t page = n.take();
  std::int32_t contents = n.take();
  w.write_stream(contents, PdfDict().set("Filter", pdf_name("FlateDecode")), deflate_zlib(content));
  PdfDict xobjects;
  std::vector<std::int32_t> image_numbers;
  for (const EncodedImage& e : images) {
    image_numbers.push_back(write_image_xobject(w, n, e));
    if (e.name != "Im7") xobjects.set(e.name, PdfRef{image_numbers.back()});
  }
  PdfDict gstates;
  gstates.set("GS1", PdfRef{write_ext_gstate(w, n, {128.0f / 255, 128.0f / 255})});
  PdfDict patterns;
  patterns.set("P1", PdfRef{write_gradient_pattern(w, n, linear)});
  patterns.set("P2", PdfRef{write_gradient_pattern(w, n, radial)});
  patterns.set("P3", PdfRef{write_tiling_pattern(w, n, tiling, PdfRef{image_numbers.back()})});

  w.write_object(2, PdfDict()
                        .set("Type", pdf_name("Pages"))
                        .set("Kids", PdfArray{PdfRef{page}})
                        .set("Count", PdfValue::integer(1)));
  w.write_object(page, PdfDict()
                           .set("Type", pdf_name("Page"))
                           .set("Parent", PdfRef{2})
                           .set("MediaBox", real_array({0, 0, 595.2756, 841.8898}))
                           .set("Contents", PdfRef{contents})
                           .set("Resources", PdfDict()
                                                 .set("XObject", std::move(xobjects))
                                                 .set("ExtGState", std::move(gstates))
                                                 .set("Pattern", std::move(patterns))));
  w.write_object(1, PdfDict().set("Type", pdf_name("Catalog")).set("Pages", PdfRef{2}));
  auto file = w.finish(PdfRef{1}, std::nullopt);
  EXPECT_TRUE(file.has_value());
  return file ? std::move(*file) : std::vector<std::uint8_t>{};
}

class PdfTools : public ::testing::Test {
 protected:
  void SetUp() override { path_ = dir_.write("resources.pdf", sample_page()); }
  testing::ScratchDir dir_;
  std::filesystem::path path_;
};

TEST_F(PdfTools, QpdfFindsNoErrors) {
  if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  ToolRun run = run_tool(fmt::format("qpdf --check '{}'", path_.string()));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("No syntax or stream encoding errors found"), std::string::npos)
      << run.output;
}

TEST_F(PdfTools, PdfimagesListsTheExpectedKinds) {
  if (!have_tool("pdfimages")) GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
  ToolRun run = run_tool(fmt::format("pdfimages -list '{}'", path_.string()));
  ASSERT_EQ(run.status, 0) << run.output;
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
}  // namespace ofd::ofd2pdf
