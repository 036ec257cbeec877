// Page rendering speed over every page of every sample OFD file, one
// thread: at the renderer's default preview scale (96 dpi) and at 200 dpi.
// Each benchmark renders every page to a pixmap once per iteration and
// reports the median and the slowest page in milliseconds (each page timed
// by its fastest of the iterations) and the process's peak memory.
// Skips (reports an error) when the sample corpus is absent.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/document/package_reader.h"
#include "render/walk/render_page.h"
#include "testsupport/corpus.h"

namespace {

struct Page {
  std::shared_ptr<const ofd::OfdPackage> package;
  std::size_t doc = 0, page = 0;
  std::string name;
};

const std::vector<Page>& pages() {
  static const std::vector<Page> all = [] {
    std::vector<Page> out;
    for (const auto& f : testsupport::corpus_files("ofd", ".ofd")) {
      std::ifstream in(f, std::ios::binary);
      std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
      auto pkg = ofd::read_package(bytes);
      if (!pkg) continue;
      auto shared = std::make_shared<const ofd::OfdPackage>(std::move(*pkg));
      for (std::size_t d = 0; d < shared->documents.size(); ++d)
        for (std::size_t p = 0; p < shared->documents[d].root.pages.size(); ++p)
          out.push_back({shared, d, p, f.stem().string() + " page " + std::to_string(p + 1)});
    }
    return out;
  }();
  return all;
}

void render_corpus(benchmark::State& state, float scale) {
  const auto& all = pages();
  if (all.empty()) {
    state.SkipWithError("sample corpus not found (set OFD_CORPUS_DIR)");
    return;
  }
  ofd::render::RenderOptions options;
  options.scale = scale;
  std::vector<double> best(all.size(), std::numeric_limits<double>::infinity());
  for (auto _ : state) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      auto target = ofd::render::render_page_pixmap(*all[i].package, all[i].doc, all[i].page, options);
      benchmark::DoNotOptimize(target);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      best[i] = std::min(best[i], ms);
    }
  }
  std::vector<double> sorted = best;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted.size() % 2 ? sorted[sorted.size() / 2]
                                          : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
  const std::size_t slowest = static_cast<std::size_t>(std::max_element(best.begin(), best.end()) - best.begin());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["pages"] = static_cast<double>(all.size());
  state.counters["median_ms"] = median;
  state.counters["slowest_ms"] = best[slowest];
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetLabel("slowest: " + all[slowest].name);
  if (std::getenv("OFD_BENCH_PAGES")) {
    for (std::size_t i = 0; i < all.size(); ++i) std::fprintf(stderr, "%8.2f ms  %s\n", best[i], all[i].name.c_str());
  }
}

void BM_RenderPreview96dpi(benchmark::State& state) { render_corpus(state, 3.7795276f); }
void BM_Render200dpi(benchmark::State& state) { render_corpus(state, 200.0f / 25.4f); }

BENCHMARK(BM_RenderPreview96dpi)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Render200dpi)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
