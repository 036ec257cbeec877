// The batch frame over the sample corpus: an OFD to PDF batch of every file
// of the corpus's ofd/ folder (run_batch on this thread, with the per-file
// job and this build's services), paired with the sum of the same per-file
// jobs called one after the other without the batch around them. The
// ratio (batch / singles) is the frame's overhead: output names, the
// checks for files under the outputs' names, the memory figure, the events
// and the report rows.
//
// Counters: files_per_s of the batch, heap_peak_MiB above the start of each
// side (operator new, heap_meter.h), and the process's peak resident set.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch/batch_engine.h"
#include "app/job/process_file.h"
#include "bench/heap_meter.h"
#include "bench/paired.h"
#include "testsupport/corpus.h"

namespace {

namespace fs = std::filesystem;
using namespace ofd::app;

// Events go nowhere, as when the window has been closed.
class NullSink : public EventSink {
 public:
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
};

double peak_rss_mib() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_CorpusBatch(benchmark::State& state) {
  const std::vector<fs::path> inputs = testsupport::corpus_files("ofd", ".ofd");
  if (inputs.empty()) {
    state.SkipWithError("sample corpus not found (set OFD_CORPUS_DIR)");
    return;
  }
  const fs::path out = fs::temp_directory_path() / ("ofd-batch-bench-" + std::to_string(::getpid()));
  fs::create_directories(out / "batch");
  fs::create_directories(out / "single");
  const std::shared_ptr<const JobServices> services = production_job_services();

  BatchContext context;
  context.config.mode = "ofd2pdf";
  context.config.out_dir = (out / "batch").string();
  context.config.overwrite = true;  // every round converts every file
  for (const fs::path& p : inputs) context.config.files.push_back(p.string());
  context.mode = JobMode::Ofd2Pdf;
  context.job_id = "bench";
  context.cancel = std::make_shared<std::atomic<bool>>(false);
  context.events = std::make_shared<NullSink>();
  context.job = [&services](const std::string& input, const std::string& output, const JobConfig& job,
                            JobMode mode, const ofd::fonts::SystemFontIndex* index) {
    return process_file(input, output, job, mode, index, *services);
  };

  // Caches that live for the process (fonts loaded once, per-thread stamp
  // pictures) fill during a first round; neither side is charged for them.
  for (const fs::path& p : inputs)
    (void)process_file(p.string(), (out / "single" / "warm.pdf").string(), context.config,
                       JobMode::Ofd2Pdf, nullptr, *services);

  std::size_t batch_peak = 0;
  std::size_t single_peak = 0;
  std::uint64_t failed = 0;
  bench::run_paired(
      state,
      [&] {
        const std::size_t base = bench::heap_in_use();
        bench::reset_heap_peak();
        const BatchSummary summary = run_batch(context);
        failed = summary.fail;
        batch_peak = std::max(batch_peak, bench::heap_peak() - base);
      },
      [&] {
        const std::size_t base = bench::heap_in_use();
        bench::reset_heap_peak();
        for (const fs::path& p : inputs) {
          const std::string output = (out / "single" / (p.stem().string() + ".pdf")).string();
          benchmark::DoNotOptimize(
              process_file(p.string(), output, context.config, JobMode::Ofd2Pdf, nullptr, *services));
        }
        single_peak = std::max(single_peak, bench::heap_peak() - base);
      },
      "batch_vs_singles_");
  const double batch_s = state.counters["batch_vs_singles_ours_ms"] / 1e3;
  state.counters["files"] = static_cast<double>(inputs.size());
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["files_per_s"] = batch_s > 0 ? static_cast<double>(inputs.size()) / batch_s : 0;
  state.counters["batch_heap_peak_MiB"] = static_cast<double>(batch_peak) / (1024.0 * 1024.0);
  state.counters["singles_heap_peak_MiB"] = static_cast<double>(single_peak) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  std::error_code ec;
  fs::remove_all(out, ec);
}
BENCHMARK(BM_CorpusBatch)->Iterations(6)->Unit(benchmark::kMillisecond);

// The frame alone: a batch of 1,000 listed files whose job answers at once,
// so the time per file is what the batch adds around each conversion.
void BM_BatchFrameOnly(benchmark::State& state) {
  const fs::path out = fs::temp_directory_path() / ("ofd-batch-frame-" + std::to_string(::getpid()));
  BatchContext context;
  context.config.mode = "ofd2pdf";
  context.config.out_dir = out.string();
  for (int i = 0; i < 1000; ++i) context.config.files.push_back("/nowhere/file" + std::to_string(i % 50) + ".ofd");
  context.mode = JobMode::Ofd2Pdf;
  context.job_id = "bench";
  context.cancel = std::make_shared<std::atomic<bool>>(false);
  context.events = std::make_shared<NullSink>();
  context.job = [](const std::string&, const std::string&, const JobConfig&, JobMode,
                   const ofd::fonts::SystemFontIndex*) -> JobResult {
    return Produced{{"a warning"}, std::nullopt, 1};
  };
  for (auto _ : state) {
    std::error_code ec;
    fs::remove_all(out, ec);
    benchmark::DoNotOptimize(run_batch(context));
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  std::error_code ec;
  fs::remove_all(out, ec);
}
BENCHMARK(BM_BatchFrameOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
