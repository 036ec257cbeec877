// OFD/A check and repair over the sample corpus: files per second and the
// peak heap of one file's work (read, check, repair with fonts and images,
// write). The font resolver is the system font index (built before timing)
// and the fallback font is loaded once, as the batch does per file set.
// Skips (reports an error) when the sample corpus is absent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "archive/ofda.h"
#include "bench/heap_meter.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "fonts/index/fallback_font.h"
#include "testsupport/corpus.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::vector<Bytes>& corpus() {
  static const std::vector<Bytes> files = [] {
    std::vector<Bytes> out;
    for (const auto& f : testsupport::corpus_files("ofd", ".ofd")) {
      std::ifstream in(f, std::ios::binary);
      Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (ofd::read_package(bytes)) out.push_back(std::move(bytes));
    }
    return out;
  }();
  return files;
}

void BM_CheckCorpus(benchmark::State& state) {
  if (corpus().empty()) return state.SkipWithError("sample corpus not found");
  std::vector<ofd::OfdPackage> packages;
  for (const Bytes& bytes : corpus()) packages.push_back(*ofd::read_package(bytes));
  for (auto _ : state) {
    for (const auto& pkg : packages) benchmark::DoNotOptimize(ofd::archive::check_ofda(pkg));
  }
  state.counters["files_per_s"] =
      benchmark::Counter(static_cast<double>(packages.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CheckCorpus)->Unit(benchmark::kMillisecond);

// One file as the ofda mode treats it: read, repair (signatures stripped),
// write. Returns false when the repair or the writer refused.
bool repair_file(const Bytes& bytes, const ofd::archive::FontResolver& resolver,
                 const ofd::fonts::SharedFontFile& fallback) {
  auto pkg = ofd::read_package(bytes);
  if (!pkg) return false;
  const bool signed_doc = !pkg->documents.empty() && pkg->documents[0].signatures &&
                          !pkg->documents[0].signatures->signatures.empty();
  const ofd::archive::RepairOptions options{.fallback_font = fallback, .embed_fonts = true, .fix_images = true,
                                            .strip_signature = signed_doc, .record_repair_info = true};
  auto outcome = ofd::archive::repair_ofda(std::move(*pkg), resolver, options);
  if (!outcome) return false;
  auto written = ofd::write_package(outcome->package);
  benchmark::DoNotOptimize(written);
  return written.has_value();
}

void BM_RepairCorpus(benchmark::State& state) {
  if (corpus().empty()) return state.SkipWithError("sample corpus not found");
  const auto index = ofd::fonts::system_font_index();
  const auto resolver = ofd::archive::index_font_resolver(*index);
  const auto fallback = ofd::fonts::load_fallback_font();
  std::size_t peak = 0;
  for (auto _ : state) {
    for (const Bytes& bytes : corpus()) {
      bench::reset_heap_peak();
      const std::size_t base = bench::heap_in_use();
      if (!repair_file(bytes, resolver, fallback)) return state.SkipWithError("a repair failed");
      peak = std::max(peak, bench::heap_peak() - base);
    }
  }
  state.counters["files_per_s"] =
      benchmark::Counter(static_cast<double>(corpus().size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_heap_MB_per_file"] = static_cast<double>(peak) / 1e6;
}
BENCHMARK(BM_RepairCorpus)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
