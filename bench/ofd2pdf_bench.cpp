// OFD to PDF building blocks, one thread, fixed inputs made in code:
// encoding a scanned A4 page at 300 dpi (black and white: one bit per
// pixel; grey with a soft mask; colour), writing the content of a page of
// many filled paths and glyph-free drawing, and assembling a file of many
// small objects through the object writer. Bytes per second are of the
// input pixels (images) or of the output (content, file). The page
// content's deflate is paired with zlib's own at the same level, for both
// of its levels.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "convert/ofd2pdf/resources/encoded_image.h"
#include "convert/ofd2pdf/surface/pdf_target.h"
#include "convert/ofd2pdf/writer/pdf_deflate.h"
#include "convert/ofd2pdf/writer/pdf_writer.h"

namespace {

using ofd::render::ImageData;

// A4 at 300 dpi.
constexpr std::uint32_t kWidth = 2480;
constexpr std::uint32_t kHeight = 3508;

enum class Scan { BlackWhite, GreyAlpha, Colour };

ImageData scan(Scan kind) {
  std::vector<std::uint8_t> px(std::size_t{kWidth} * kHeight * 4);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = px.data() + (std::size_t{y} * kWidth + x) * 4;
      bool ink = ((x / 3) % 17 == 0) || ((y / 5) % 23 == 0);  // lines of "text"
      std::uint8_t v = ink ? 0 : 255;
      p[0] = v;
      p[1] = kind == Scan::Colour ? static_cast<std::uint8_t>(x) : v;
      p[2] = v;
      p[3] = kind == Scan::GreyAlpha && (x + y) % 7 == 0 ? 128 : 255;
      if (kind == Scan::GreyAlpha) p[0] = p[1] = p[2] = static_cast<std::uint8_t>(y);
    }
  }
  return ofd::render::new_image_data(std::move(px), kWidth, kHeight);
}

void BM_EncodeScan(benchmark::State& state) {
  const ImageData image = scan(static_cast<Scan>(state.range(0)));
  std::size_t encoded = 0;
  for (auto _ : state) {
    ofd::ofd2pdf::EncodedImage e = ofd::ofd2pdf::encode_image_for_pdf("Im1", image, std::nullopt);
    const auto& s = std::get<ofd::ofd2pdf::SampleImageData>(e.data);
    encoded = s.samples.size() + (s.mask ? s.mask->size() : 0);
    benchmark::DoNotOptimize(encoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.pixels.size()));
  state.counters["encoded_KiB"] = static_cast<double>(encoded) / 1024;
}
BENCHMARK(BM_EncodeScan)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"kind"})->Unit(benchmark::kMillisecond);

void BM_PageContent(benchmark::State& state) {
  namespace seg = ofd::render::seg;
  const int paths = static_cast<int>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    ofd::ofd2pdf::PdfResources resources;
    ofd::ofd2pdf::PdfTarget target(resources, 210, 297, false);
    for (int i = 0; i < paths; ++i) {
      double x = i % 200, y = i % 280;
      ofd::render::PathGeometry path{{seg::MoveTo{x, y}, seg::LineTo{x + 5, y},
                                      seg::CubicTo{x + 6, y + 1, x + 6, y + 4, x + 5, y + 5},
                                      seg::Close{}},
                                     false};
      target.save_state();
      target.fill_path(path, ofd::render::paint::Solid{{0.1f, 0.2f, 0.3f, (i % 4) * 0.25f}});
      target.restore_state();
    }
    bytes = ofd::ofd2pdf::finish_page_content(std::move(target)).content.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PageContent)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_WriteFile(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    ofd::ofd2pdf::PdfWriter w;
    for (int n = objects; n >= 2; --n) {
      w.write_object(n, ofd::ofd2pdf::PdfDict()
                            .set("Type", ofd::ofd2pdf::pdf_name("ExtGState"))
                            .set("ca", ofd::ofd2pdf::PdfValue::real(n / 255.0))
                            .set("Next", ofd::ofd2pdf::PdfRef{n + 1}));
    }
    w.write_object(1, ofd::ofd2pdf::PdfDict());
    bytes = w.finish(ofd::ofd2pdf::PdfRef{1}, std::nullopt)->size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteFile)->Arg(100000)->Unit(benchmark::kMillisecond);

// A page of dense text as the converter writes it (a matrix and one array
// per line, each glyph after its displacement; 1,500 glyphs in 50 lines),
// deflated as the written file deflates it, against zlib's compress2 on
// the same bytes at the same level: range(0) 0 is the default level (6),
// 1 the page content's level (1). Both streams must inflate to the page;
// their sizes are shown.
void BM_PageContentDeflate_vs_zlib(benchmark::State& state) {
  const bool content_level = state.range(0) == 1;
  const auto level = content_level ? ofd::ofd2pdf::DeflateLevel::Content : ofd::ofd2pdf::DeflateLevel::Default;
  const int zlib_level = content_level ? 1 : 6;
  std::string content;
  for (int line = 0; line < 50; ++line) {
    content += "q\n0 0 0 rg\nBT\n/F1 9.92126 Tf\n1 0 0 1 56.692913 " +
               std::to_string(770.2 - line * 14.2).substr(0, 5) + " Tm\n[";
    for (int i = 0; i < 30; ++i) {
      if (i > 0) content += i % 2 ? "-571.429" : "-571.428";
      content += fmt::format("<{:04X}>", 1 + (line * 31 + i * 17) % 3000);
    }
    content += "] TJ\nET\nQ\n";
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
  std::vector<std::uint8_t> ours, reference;
  auto zlib_same_level = [&] {
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    reference.resize(size);
    compress2(reference.data(), &size, bytes, static_cast<uLong>(content.size()), zlib_level);
    reference.resize(size);
  };
  ours = ofd::ofd2pdf::deflate_zlib(content, level);
  zlib_same_level();
  const std::vector<std::uint8_t> page(bytes, bytes + content.size());
  if (ofd::ofd2pdf::inflate_zlib(ours) != page || ofd::ofd2pdf::inflate_zlib(reference) != page)
    return state.SkipWithError("a stream does not inflate to the page");
  bench::run_paired(
      state, [&] { ours = ofd::ofd2pdf::deflate_zlib(content, level); }, zlib_same_level);
  state.counters["content_KB"] = static_cast<double>(content.size()) / 1e3;
  state.counters["ours_KB"] = static_cast<double>(ours.size()) / 1e3;
  state.counters["ref_KB"] = static_cast<double>(reference.size()) / 1e3;
}
BENCHMARK(BM_PageContentDeflate_vs_zlib)->Arg(0)->Arg(1)->ArgName("content_level")->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
