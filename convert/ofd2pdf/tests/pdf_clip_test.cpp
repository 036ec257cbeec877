// Clips in the PDF: the page-sized clip of a text object whose CTM scales
// by 5 is written where the Clips element's TransFlag (or the Area's own
// CTM) puts it, and poppler shows the text's ink exactly when that clip
// covers it.
#include <gtest/gtest.h>

#include <sstream>

#include "convert/ofd2pdf/document/pdf_document.h"
#include "convert/ofd2pdf/surface/pdf_target.h"
#include "render/tests/clip_page.h"
#include "render/walk/render_page.h"
#include "testsupport/run_program.h"
#include "testsupport/scratch_dir.h"

namespace ofd::ofd2pdf::pdf_clip_test {
namespace {

constexpr double kPt = 72 / 25.4;

struct Bounds {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// The bounds of the points of the first clip path ("... W n") of the page
// content, in points.
Bounds first_clip(const std::string& content) {
  Bounds b;
  std::istringstream ops(content.substr(0, content.find(" W\n")));
  std::vector<double> numbers;
  std::string token;
  while (ops >> token) {
    if (token == "m" || token == "l" || token == "c") {
      for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        b.x0 = std::min(b.x0, numbers[i]);
        b.x1 = std::max(b.x1, numbers[i]);
        b.y0 = std::min(b.y0, numbers[i + 1]);
        b.y1 = std::max(b.y1, numbers[i + 1]);
      }
    }
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (end && *end == '\0')
      numbers.push_back(v);
    else
      numbers.clear();
  }
  return b;
}

TEST(PdfClip, TransFlagSaysWhetherTheObjectCtmMovesTheClip) {
  struct Case {
    const char* what;
    std::string clips_attrs, area_attrs;
    bool ink;
  } cases[] = {
      {"TransFlag false: the clip stays page-sized", "TransFlag=\"false\"", "", true},
      {"TransFlag true: the CTM carries the clip off the page", "TransFlag=\"true\"", "", false},
      {"the Area's identity CTM: the clip stays page-sized", "", "CTM=\"1 0 0 1 0 0\"", true},
  };
  const double ink_x = clip_page::kInkX * kPt, ink_y = (297 - clip_page::kInkY) * kPt;
  for (const auto& c : cases) {
    const OfdPackage pkg = clip_page::clipped_text_package(c.clips_attrs, c.area_attrs);
    PdfResources resources;
    PdfTarget target(resources, 210, 297, false);
    ASSERT_TRUE(render::render_page_to_target(pkg, 0, 0, render::RenderOptions{}, target).has_value());
    EXPECT_EQ(first_clip(target.content()).contains(ink_x, ink_y), c.ink) << c.what << "\n" << target.content();

    if (!testsupport::program_on_path("pdftoppm")) continue;
    auto pdf = write_pdf_document(pkg, Ofd2PdfOptions{});
    ASSERT_TRUE(pdf.has_value()) << c.what;
    testsupport::ScratchDir dir;
    const auto path = dir.write("clip.pdf", pdf->pdf);
    // 2 pixels per millimetre, grey, no anti-aliasing to blur the probe.
    const auto run = testsupport::run_program({"pdftoppm", "-gray", "-r", "50.8", "-aa", "no", "-aaVector", "no",
                                               "-singlefile", path, dir.path() / "p"},
                                              testsupport::StandardError::WithOutput);
    ASSERT_TRUE(run) << c.what;
    ASSERT_EQ(run->exit_code, 0) << run->output;
    std::ifstream in(dir.path() / "p.pgm", std::ios::binary);
    std::string magic;
    unsigned w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    in.get();
    std::vector<char> grey(std::size_t{w} * h);
    in.read(grey.data(), static_cast<std::streamsize>(grey.size()));
    ASSERT_TRUE(in) << c.what;
    const std::size_t at = std::size_t(clip_page::kInkY * 2) * w + std::size_t(clip_page::kInkX * 2);
    EXPECT_EQ(static_cast<unsigned char>(grey[at]) < 64, c.ink) << c.what << ": poppler's pixel";
  }
}

}  // namespace
}  // namespace ofd::ofd2pdf::pdf_clip_test
