// PDF to OFD transparency: one A4 page of 24 blend groups (each flattened:
// the page so far and the group drawn offscreen at 3.78 px/mm, composited
// and placed as an image), and one A4 page whose content lies under a
// page-sized luminosity soft mask (the mask group and the content drawn
// offscreen, combined over the content's box). Each iteration is a whole
// conversion of the generated one-page PDF (opening, the page, the
// package written), so the figures are what a user waits for such a page.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "testsupport/test_pdf_builder.h"

namespace {

// An A4 page (595 x 842 pt) with `content` and `resources`, and more
// objects from 5.
std::vector<std::uint8_t> a4_pdf(const std::string& resources, const std::string& content,
                                 const std::vector<std::pair<std::string, std::string>>& streams = {}) {
  testsupport::TestPdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 595 842] >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << " + resources + " >> >>");
  b.stream(4, "", content);
  std::uint64_t id = 5;
  for (const auto& [dict, data] : streams) b.stream(id++, dict, data);
  b.xref_table("/Root 1 0 R");
  return b.bytes();
}

std::vector<std::uint8_t> blend_groups_page() {
  // A backdrop of coloured bands, then 24 groups of three rectangles each,
  // every group closed by the next /N gs.
  std::string content = "0.2 0.4 0.8 rg 0 0 595 842 re f 0.9 0.8 0.1 rg ";
  for (int i = 0; i < 20; ++i) content += "0 " + std::to_string(i * 42) + " 595 20 re f ";
  const char* modes[] = {"/M", "/S", "/D"};
  for (int g = 0; g < 24; ++g) {
    const int x = 20 + (g % 6) * 95, y = 40 + (g / 6) * 200;
    content += std::string(modes[g % 3]) + " gs 1 0 0 rg " + std::to_string(x) + " " + std::to_string(y) +
               " 80 150 re f 0 1 0 rg " + std::to_string(x + 10) + " " + std::to_string(y + 20) +
               " 40 60 re f 0.5 g " + std::to_string(x + 30) + " " + std::to_string(y + 90) +
               " 40 40 re f /N gs ";
  }
  return a4_pdf("/ExtGState << /M << /BM /Multiply >> /S << /BM /Screen >> /D << /BM /Difference >> "
                "/N << /BM /Normal >> >>",
                content);
}

std::vector<std::uint8_t> soft_mask_page() {
  // The mask group: a page-sized vertical white-to-black gradient of its
  // own /Shading.
  return a4_pdf("/ExtGState << /K << /SMask << /S /Luminosity /G 5 0 R >> >> >>",
                "0 0 1 rg 0 0 595 842 re f q /K gs 1 0 0 rg 10 10 575 822 re f Q",
                {{"/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency /I true >> "
                  "/Resources << /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceGray "
                  "/Coords [0 0 0 842] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
                  "/Extend [true true] >> >> >>",
                  "/Sh sh"}});
}

void run(benchmark::State& state, const std::vector<std::uint8_t>& pdf, std::uint64_t rasters) {
  ofd::pdf2ofd::install_pdf_image_decoders();
  const ofd::pdf2ofd::Pdf2OfdOptions options;
  for (auto _ : state) {
    auto out = ofd::pdf2ofd::convert_pdf_to_ofd(pdf, options);
    if (!out || out->report.images != rasters) {
      state.SkipWithError("the page did not convert with its rasters");
      return;
    }
    benchmark::DoNotOptimize(out->ofd.data());
  }
}

void BM_BlendGroups24(benchmark::State& state) { run(state, blend_groups_page(), 24); }
void BM_LargeSoftMask(benchmark::State& state) { run(state, soft_mask_page(), 1); }

BENCHMARK(BM_BlendGroups24)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LargeSoftMask)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
