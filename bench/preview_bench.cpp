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
//
// The same in fresh processes (BM_FreshPreview200dpiBesideMuPdf): for each
// sample file, one new process of ours reads the package and the fallback
// font and draws the first three pages (drawing only, or drawing and PNG),
// beside one new `mutool draw -r 200` of our PDF of the file writing PPM or
// PNG files, every process pinned to cores 0 and 1. The four runs of a file
// are interleaved, their order turned round at every iteration. Ours are
// timed inside the child (reading, the pages' drawing, the pages' drawing
// and encoding) and by the parent (the whole process); MuPDF's pages as its
// own timing reports them, and by the parent. Each file's figure is its
// median over the iterations; the counters are sums over the files and
// their ratios ours / MuPDF, the median of the files' ratios and the file
// whose drawing and encoding is slowest against MuPDF's.
#include <benchmark/benchmark.h>

#include <sched.h>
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
#include <string_view>
#include <vector>

#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "core/document/package_reader.h"
#include "fonts/index/fallback_font.h"
#include "bench/paired.h"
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
  std::string path;
};

std::vector<PreviewFile> preview_files() {
  std::vector<PreviewFile> out;
  for (const auto& f : testsupport::corpus_files("ofd", ".ofd")) {
    std::ifstream in(f, std::ios::binary);
    PreviewFile file{f.stem().string(), {std::istreambuf_iterator<char>(in), {}}, nullptr, {}, f.string()};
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

// --- Fresh processes -------------------------------------------------------

constexpr std::string_view kChildFlag = "--fresh-preview-child=";
constexpr std::size_t kFreshPages = 3;

// The child: "<draw|png>:<file>". Reads the file, the package and the
// fallback font, then draws (and with "png" encodes) the first pages of the
// first document; prints the milliseconds of the reading and of the pages.
int fresh_preview_child(std::string_view arg) {
  const auto t0 = std::chrono::steady_clock::now();
  const std::size_t colon = arg.find(':');
  if (colon == std::string_view::npos) return 2;
  const bool png = arg.substr(0, colon) == "png";
  std::ifstream in(std::string(arg.substr(colon + 1)), std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  auto package = ofd::read_package(bytes);
  if (!package || package->documents.empty()) return 1;
  const ofd::render::RenderOptions options = preview_options(ofd::fonts::load_fallback_font());
  const double open_ms = elapsed_ms(t0);
  const std::size_t pages = std::min(kFreshPages, package->documents.front().root.pages.size());
  // OFD_BENCH_PNG_DIR: each page's PNG is kept there as <stem>-<page>.png,
  // to compare the pictures of two builds.
  const char* keep = std::getenv("OFD_BENCH_PNG_DIR");
  const std::string stem = std::filesystem::path(arg.substr(colon + 1)).stem().string();
  const auto t1 = std::chrono::steady_clock::now();
  for (std::size_t p = 0; p < pages; ++p) {
    if (png) {
      auto out = ofd::render::render_page_png(*package, 0, p, options);
      if (!out) return 1;
      benchmark::DoNotOptimize(out);
      if (keep)
        std::ofstream(std::string(keep) + "/" + stem + "-" + std::to_string(p + 1) + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(out->data()), static_cast<std::streamsize>(out->size()));
    } else {
      auto out = ofd::render::render_page_pixmap(*package, 0, p, options);
      if (!out) return 1;
      benchmark::DoNotOptimize(out);
    }
  }
  std::printf("%.6f %.6f\n", open_ms, elapsed_ms(t1));
  return 0;
}

struct ChildRun {
  std::string output;  // standard output and error together
  double wall_ms = 0;
  bool ok = false;
};

// Runs argv in a new process pinned to cores 0 and 1 (where the machine has
// them), collecting its output and its wall time from fork to exit.
ChildRun run_pinned(const std::vector<std::string>& argv) {
  ChildRun run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(0, &cpus);
    CPU_SET(1, &cpus);
    ::sched_setaffinity(0, sizeof cpus, &cpus);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return run;
  }
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) run.output.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.wall_ms = elapsed_ms(t0);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

void BM_FreshPreview200dpiBesideMuPdf(benchmark::State& state) {
  const std::vector<PreviewFile> files = preview_files();
  if (files.empty()) {
    state.SkipWithError("sample corpus not found (set OFD_CORPUS_DIR)");
    return;
  }
  if (!have_mutool()) {
    state.SkipWithError("mutool not installed");
    return;
  }
  char folder_template[] = "/tmp/preview_bench.XXXXXX";
  const char* folder = mkdtemp(folder_template);
  if (!folder) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const auto fallback = ofd::fonts::load_fallback_font();
  ofd::ofd2pdf::Ofd2PdfOptions pdf_options;
  pdf_options.fallback_font = fallback;

  // Per file: the sample's path, our PDF of it, and the samples of each run.
  struct FreshFile {
    std::string name, path, pdf;
    std::size_t pages = 0;
    std::vector<double> draw, png, open, draw_wall, png_wall;
    std::vector<double> mupdf_ppm, mupdf_png, mupdf_ppm_wall, mupdf_png_wall;
  };
  std::vector<FreshFile> fresh;
  for (const PreviewFile& f : files) {
    const std::size_t pages = std::min(kFreshPages, f.package->documents.front().root.pages.size());
    auto pdf = ofd::ofd2pdf::convert_ofd_to_pdf(f.bytes, pdf_options);
    if (!pdf || pages == 0) continue;
    FreshFile file{f.stem, f.path, std::string(folder) + "/" + f.stem + ".pdf", pages};
    std::ofstream(file.pdf, std::ios::binary)
        .write(reinterpret_cast<const char*>(pdf->pdf.data()), static_cast<std::streamsize>(pdf->pdf.size()));
    fresh.push_back(std::move(file));
  }

  const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
  bool ours_first = true;
  for (auto _ : state) {
    for (FreshFile& f : fresh) {
      for (const char* ext : {"ppm", "png"}) {
        const bool png = ext[1] == 'n';
        auto ours = [&] {
          const ChildRun run = run_pinned({self, std::string(kChildFlag) + (png ? "png:" : "draw:") + f.path});
          double open_ms = 0, pages_ms = 0;
          if (!run.ok || std::sscanf(run.output.c_str(), "%lf %lf", &open_ms, &pages_ms) != 2) return false;
          (png ? f.png : f.draw).push_back(pages_ms);
          (png ? f.png_wall : f.draw_wall).push_back(run.wall_ms);
          if (png) f.open.push_back(open_ms);
          return true;
        };
        auto mupdf = [&] {
          const ChildRun run = run_pinned({"mutool", "draw", "-s", "t", "-r", "200", "-o",
                                           std::string(folder) + "/p%d." + ext, f.pdf,
                                           "1-" + std::to_string(f.pages)});
          if (!run.ok) return false;
          double sum = 0;
          for (const auto& [number, ms] : mutool_page_ms(run.output)) sum += ms;
          (png ? f.mupdf_png : f.mupdf_ppm).push_back(sum);
          (png ? f.mupdf_png_wall : f.mupdf_ppm_wall).push_back(run.wall_ms);
          return true;
        };
        const bool ok = ours_first ? (ours() && mupdf()) : (mupdf() && ours());
        if (!ok) {
          std::filesystem::remove_all(folder);
          state.SkipWithError(("a fresh process failed on " + f.name).c_str());
          return;
        }
      }
    }
    ours_first = !ours_first;
  }
  std::filesystem::remove_all(folder);

  double draw = 0, png = 0, ppm_ref = 0, png_ref = 0, draw_wall = 0, png_wall = 0, ppm_wall_ref = 0,
         png_wall_ref = 0, open = 0;
  std::vector<double> draw_ratios, png_ratios;
  const FreshFile* slowest = nullptr;
  double slowest_ratio = 0;
  for (const FreshFile& f : fresh) {
    const double d = bench::median(f.draw), p = bench::median(f.png);
    const double rd = bench::median(f.mupdf_ppm), rp = bench::median(f.mupdf_png);
    draw += d, png += p, ppm_ref += rd, png_ref += rp, open += bench::median(f.open);
    draw_wall += bench::median(f.draw_wall), png_wall += bench::median(f.png_wall);
    ppm_wall_ref += bench::median(f.mupdf_ppm_wall), png_wall_ref += bench::median(f.mupdf_png_wall);
    if (rd > 0) draw_ratios.push_back(d / rd);
    if (rp > 0) {
      png_ratios.push_back(p / rp);
      if (!slowest || p / rp > slowest_ratio) slowest = &f, slowest_ratio = p / rp;
    }
  }
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  state.counters["files"] = static_cast<double>(fresh.size());
  state.counters["open_ms"] = open;
  state.counters["draw_ms"] = draw;
  state.counters["mupdf_ppm_ms"] = ppm_ref;
  state.counters["draw_ratio"] = ratio(draw, ppm_ref);
  state.counters["png_ms"] = png;
  state.counters["mupdf_png_ms"] = png_ref;
  state.counters["png_ratio"] = ratio(png, png_ref);
  state.counters["draw_ratio_median"] = bench::median(draw_ratios);
  state.counters["png_ratio_median"] = bench::median(png_ratios);
  state.counters["wall_ms"] = png_wall;
  state.counters["mupdf_wall_ms"] = png_wall_ref;
  state.counters["wall_ratio"] = ratio(png_wall, png_wall_ref);
  state.counters["draw_wall_ratio"] = ratio(draw_wall, ppm_wall_ref);
  state.counters["png_slowest_ratio"] = slowest_ratio;
  if (slowest) state.SetLabel("slowest: " + slowest->name);
  if (std::getenv("OFD_BENCH_PAGES")) {
    std::fprintf(stderr, "%8s %8s %8s %8s %8s %8s %8s  file (first %zu pages, fresh)\n", "open", "draw",
                 "mu ppm", "png", "mu png", "wall", "mu wall", kFreshPages);
    for (const FreshFile& f : fresh)
      std::fprintf(stderr, "%8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f  %s\n", bench::median(f.open),
                   bench::median(f.draw), bench::median(f.mupdf_ppm), bench::median(f.png),
                   bench::median(f.mupdf_png), bench::median(f.png_wall), bench::median(f.mupdf_png_wall),
                   f.name.c_str());
  }
}

BENCHMARK(BM_Preview200dpiBesideMuPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PagePng200dpi, adaptive, ofd::render::PngRowFilter::Adaptive)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PagePng200dpi, up, ofd::render::PngRowFilter::Up)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FreshPreview200dpiBesideMuPdf)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]).starts_with(kChildFlag))
    return fresh_preview_child(std::string_view(argv[1]).substr(kChildFlag.size()));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
