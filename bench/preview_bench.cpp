// The page preview at 200 dpi over every page of every sample OFD file,
// beside MuPDF drawing our own PDF of the same file, measured in one run:
//   ours draw        render_page_pixmap (the page drawn on the canvas)
//   ours png         render_page_png (drawn and encoded, what the preview
//                    command hands on)
//   mupdf ppm / png  `mutool draw -r 200` of the PDF that convert_ofd_to_pdf
//                    makes of the file, writing PPM and PNG files, per page
//                    as mutool's own timing (-s t) reports it
// Each page's figure is its fastest of the iterations (mutool runs as many
// times). Counters: the median and 90th percentile over the pages of each,
// the slowest page of ours, and the pages on which ours is not faster.
// MuPDF's columns are left out when mutool is not installed; the whole
// benchmark skips without the sample corpus. OFD_BENCH_PAGES=1 prints every
// page's figures to standard error.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "core/document/package_reader.h"
#include "fonts/index/fallback_font.h"
#include "render/walk/render_page.h"
#include "testsupport/corpus.h"

namespace {

constexpr float kScale200Dpi = 200.0f / 25.4f;
constexpr double kNoFigure = std::numeric_limits<double>::infinity();

struct PreviewFile {
  std::string stem;
  std::vector<std::uint8_t> bytes;
  std::shared_ptr<const ofd::OfdPackage> package;
  std::vector<std::pair<std::size_t, std::size_t>> pages;  // (document, page)
};

std::vector<PreviewFile> preview_files() {
  std::vector<PreviewFile> out;
  for (const auto& f : testsupport::corpus_files("ofd", ".ofd")) {
    std::ifstream in(f, std::ios::binary);
    PreviewFile file{f.stem().string(), {std::istreambuf_iterator<char>(in), {}}, nullptr, {}};
    auto pkg = ofd::read_package(file.bytes);
    if (!pkg) continue;
    file.package = std::make_shared<const ofd::OfdPackage>(std::move(*pkg));
    for (std::size_t d = 0; d < file.package->documents.size(); ++d)
      for (std::size_t p = 0; p < file.package->documents[d].root.pages.size(); ++p)
        file.pages.emplace_back(d, p);
    out.push_back(std::move(file));
  }
  return out;
}

std::string run_command(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return output;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  pclose(pipe);
  return output;
}

bool have_mutool() { return std::system("command -v mutool >/dev/null 2>&1") == 0; }

// mutool's per-page lines: "page <file> <number> <ms>ms".
std::map<int, double> mutool_page_ms(const std::string& output) {
  std::map<int, double> ms;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("page ", 0) != 0) continue;
    const std::size_t end = line.rfind("ms");
    const std::size_t last = line.rfind(' ', end);
    const std::size_t before = last == std::string::npos ? last : line.rfind(' ', last - 1);
    if (end == std::string::npos || before == std::string::npos) continue;
    ms[std::stoi(line.substr(before + 1, last - before - 1))] = std::stod(line.substr(last + 1, end - last - 1));
  }
  return ms;
}

double percentile(std::vector<double> v, double p) {
  std::erase_if(v, [](double x) { return !(x < kNoFigure); });
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double pos = p * static_cast<double>(v.size() - 1);
  const std::size_t lo = static_cast<std::size_t>(pos);
  const std::size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

double elapsed_ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The preview's options at 200 dpi with the application's fallback font.
ofd::render::RenderOptions preview_options(const ofd::fonts::SharedFontFile& fallback) {
  ofd::render::RenderOptions options;
  options.scale = kScale200Dpi;
  options.fallback_font = fallback;
  return options;
}

void BM_Preview200dpiBesideMuPdf(benchmark::State& state) {
  const std::vector<PreviewFile> files = preview_files();
  if (files.empty()) {
    state.SkipWithError("sample corpus not found (set OFD_CORPUS_DIR)");
    return;
  }
  const auto fallback = ofd::fonts::load_fallback_font();
  const ofd::render::RenderOptions options = preview_options(fallback);

  struct PageFigures {
    std::string name;
    double draw = kNoFigure, png = kNoFigure, mupdf_ppm = kNoFigure, mupdf_png = kNoFigure;
  };
  std::vector<PageFigures> figures;
  for (const PreviewFile& f : files)
    for (const auto& [d, p] : f.pages) figures.push_back({f.stem + " page " + std::to_string(p + 1)});

  // Our PDF of each file, for MuPDF.
  const bool mupdf = have_mutool();
  char folder_template[] = "/tmp/preview_bench.XXXXXX";
  const char* folder = mupdf ? mkdtemp(folder_template) : nullptr;
  std::vector<std::string> pdfs(files.size());
  if (folder) {
    ofd::ofd2pdf::Ofd2PdfOptions pdf_options;
    pdf_options.fallback_font = fallback;
    for (std::size_t i = 0; i < files.size(); ++i) {
      auto pdf = ofd::ofd2pdf::convert_ofd_to_pdf(files[i].bytes, pdf_options);
      if (!pdf) continue;
      pdfs[i] = std::string(folder) + "/" + std::to_string(i) + ".pdf";
      std::ofstream(pdfs[i], std::ios::binary)
          .write(reinterpret_cast<const char*>(pdf->pdf.data()), static_cast<std::streamsize>(pdf->pdf.size()));
    }
  }

  for (auto _ : state) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::size_t first = k;
      for (const auto& [d, p] : files[i].pages) {
        PageFigures& fig = figures[k++];
        auto t0 = std::chrono::steady_clock::now();
        auto target = ofd::render::render_page_pixmap(*files[i].package, d, p, options);
        benchmark::DoNotOptimize(target);
        fig.draw = std::min(fig.draw, elapsed_ms(t0));
        t0 = std::chrono::steady_clock::now();
        auto png = ofd::render::render_page_png(*files[i].package, d, p, options);
        benchmark::DoNotOptimize(png);
        fig.png = std::min(fig.png, elapsed_ms(t0));
      }
      if (pdfs[i].empty()) continue;
      for (const char* ext : {"ppm", "png"}) {
        const auto ms = mutool_page_ms(run_command(
            "mutool draw -s t -r 200 -o '" + std::string(folder) + "/p%d." + ext + "' '" + pdfs[i] + "'"));
        for (const auto& [number, value] : ms) {
          if (number < 1 || first + static_cast<std::size_t>(number) > k) continue;
          PageFigures& fig = figures[first + static_cast<std::size_t>(number) - 1];
          double& slot = ext[1] == 'p' ? fig.mupdf_ppm : fig.mupdf_png;
          slot = std::min(slot, value);
        }
      }
    }
  }
  if (folder) std::filesystem::remove_all(folder);

  auto column = [&](double PageFigures::*field) {
    std::vector<double> v;
    for (const PageFigures& f : figures) v.push_back(f.*field);
    return v;
  };
  const auto draw = column(&PageFigures::draw), png = column(&PageFigures::png);
  state.counters["pages"] = static_cast<double>(figures.size());
  state.counters["draw_median_ms"] = percentile(draw, 0.5);
  state.counters["draw_p90_ms"] = percentile(draw, 0.9);
  state.counters["png_median_ms"] = percentile(png, 0.5);
  state.counters["png_p90_ms"] = percentile(png, 0.9);
  const auto slowest = std::max_element(figures.begin(), figures.end(),
                                        [](const PageFigures& a, const PageFigures& b) { return a.png < b.png; });
  state.counters["png_slowest_ms"] = slowest->png;
  state.SetLabel("slowest: " + slowest->name);
  if (mupdf) {
    const auto ppm = column(&PageFigures::mupdf_ppm), mpng = column(&PageFigures::mupdf_png);
    state.counters["mupdf_ppm_median_ms"] = percentile(ppm, 0.5);
    state.counters["mupdf_ppm_p90_ms"] = percentile(ppm, 0.9);
    state.counters["mupdf_png_median_ms"] = percentile(mpng, 0.5);
    state.counters["mupdf_png_p90_ms"] = percentile(mpng, 0.9);
    double draw_slower = 0, png_slower = 0;
    for (const PageFigures& f : figures) {
      draw_slower += f.mupdf_ppm < kNoFigure && f.draw > f.mupdf_ppm;
      png_slower += f.mupdf_png < kNoFigure && f.png > f.mupdf_png;
    }
    state.counters["pages_draw_over_mupdf_ppm"] = draw_slower;
    state.counters["pages_png_over_mupdf_png"] = png_slower;
  }
  if (std::getenv("OFD_BENCH_PAGES")) {
    std::fprintf(stderr, "%9s %9s %9s %9s  page\n", "draw", "png", "mu ppm", "mu png");
    for (const PageFigures& f : figures)
      std::fprintf(stderr, "%9.2f %9.2f %9.0f %9.0f  %s\n", f.draw, f.png, f.mupdf_ppm, f.mupdf_png, f.name.c_str());
  }
}

// The encoder alone on every page drawn at 200 dpi, once per row filter:
// the median encoding time per page and the bytes of all pages together.
void BM_PagePng200dpi(benchmark::State& state, ofd::render::PngRowFilter filter) {
  const std::vector<PreviewFile> files = preview_files();
  if (files.empty()) {
    state.SkipWithError("sample corpus not found (set OFD_CORPUS_DIR)");
    return;
  }
  const ofd::render::RenderOptions options = preview_options(ofd::fonts::load_fallback_font());
  std::vector<ofd::render::PixmapTarget> canvases;
  for (const PreviewFile& f : files)
    for (const auto& [d, p] : f.pages)
      if (auto target = ofd::render::render_page_pixmap(*f.package, d, p, options)) canvases.push_back(std::move(*target));
  std::vector<double> best(canvases.size(), kNoFigure);
  double bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (std::size_t i = 0; i < canvases.size(); ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      auto png = canvases[i].encode_png(filter);
      best[i] = std::min(best[i], elapsed_ms(t0));
      if (png) bytes += static_cast<double>(png->size());
    }
  }
  state.counters["pages"] = static_cast<double>(canvases.size());
  state.counters["median_ms"] = percentile(best, 0.5);
  state.counters["p90_ms"] = percentile(best, 0.9);
  state.counters["MiB"] = bytes / (1024.0 * 1024.0);
}

BENCHMARK(BM_Preview200dpiBesideMuPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PagePng200dpi, adaptive, ofd::render::PngRowFilter::Adaptive)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PagePng200dpi, up, ofd::render::PngRowFilter::Up)
    ->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
