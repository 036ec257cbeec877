// Whole-corpus package round trip: every sample package read into a model
// and written back, and each half alone. Reports files per second and the
// peak resident memory of the process (getrusage, in KiB). Skips (reports
// an error) when the sample corpus is absent.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "testsupport/corpus.h"

namespace {

// The static local is filled on the first call and later calls return the same vectors, so a
// benchmark that calls this before its loop keeps disk reads out of the timing. Files are kept
// unparsed, so samples the reader rejects are still in the list.
const std::vector<std::vector<std::uint8_t>>& corpus() {
  static const std::vector<std::vector<std::uint8_t>> files = [] {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& f : testsupport::corpus_files("ofd", ".ofd")) {
      std::ifstream in(f, std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }();
  return files;
}

// Takes the file count of one iteration, not the total: the counter multiplies it by the
// iterations and divides by the elapsed time, so 20 files over 10 iterations in 4 s gives 50 per
// second.
void report(benchmark::State& state, std::size_t files_per_iteration) {
  state.counters["files_per_s"] = benchmark::Counter(static_cast<double>(files_per_iteration),
                                                     benchmark::Counter::kIsIterationInvariantRate);
  // The peak covers the process's whole life and never falls, so a benchmark run after another
  // reports at least the earlier one's peak.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_KiB"] = static_cast<double>(usage.ru_maxrss);
}

void BM_ReadWriteCorpus(benchmark::State& state) {
  const auto& files = corpus();
  if (files.empty()) return state.SkipWithError("sample corpus not found");
  std::size_t written = 0;
  for (auto _ : state) {
    for (const auto& bytes : files) {
      auto pkg = ofd::read_package(bytes);
      if (!pkg) continue;
      auto out = ofd::write_package(*pkg);
      benchmark::DoNotOptimize(out);
      written += out.has_value();
    }
  }
  // Without this check, a run where every read or write failed would report the speed of the
  // failures as a rate.
  if (written == 0) return state.SkipWithError("no sample package round-tripped");
  report(state, files.size());
}
BENCHMARK(BM_ReadWriteCorpus)->Unit(benchmark::kMillisecond);

void BM_ReadCorpus(benchmark::State& state) {
  const auto& files = corpus();
  if (files.empty()) return state.SkipWithError("sample corpus not found");
  for (auto _ : state) {
    for (const auto& bytes : files) {
      auto pkg = ofd::read_package(bytes);
      // The package is also destroyed inside the loop, so freeing the model is part of the
      // measured time.
      benchmark::DoNotOptimize(pkg);
    }
  }
  report(state, files.size());
}
BENCHMARK(BM_ReadCorpus)->Unit(benchmark::kMillisecond);

void BM_WriteCorpus(benchmark::State& state) {
  const auto& files = corpus();
  if (files.empty()) return state.SkipWithError("sample corpus not found");
  // Parsed before the loop so that only writing is timed. All models stay alive together, which
  // raises the reported peak memory.
  std::vector<ofd::OfdPackage> models;
  for (const auto& bytes : files) {
    if (auto pkg = ofd::read_package(bytes)) models.push_back(std::move(*pkg));
  }
  for (auto _ : state) {
    for (const auto& pkg : models) {
      auto out = ofd::write_package(pkg);
      benchmark::DoNotOptimize(out);
    }
  }
  // Rejected samples have no model, so the rate counts models rather than files.
  report(state, models.size());
}
BENCHMARK(BM_WriteCorpus)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
