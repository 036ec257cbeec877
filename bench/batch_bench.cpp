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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/batch/batch_engine.h"
#include "app/job/process_file.h"
#include "bench/generated_package.h"
#include "bench/heap_meter.h"
#include "bench/paired.h"
#include "bench/pdf_xref.h"
#include "core/package/zip_package.h"
#include "fonts/index/fallback_font.h"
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

// The process's resident memory now, from /proc/self/status: "RssAnon"
// (its own pages: heap, a font read into a vector) or "RssFile" (pages of
// files it maps, shared with the system's file cache), in MiB.
double resident_mib(std::string_view field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, f)) {
    const std::string_view l(line);
    if (l.starts_with(field) && l.size() > field.size() && l[field.size()] == ':')
      kib = std::strtod(line + field.size() + 1, nullptr);
  }
  std::fclose(f);
  return kib / 1024.0;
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

// One page of text in a font the file does not embed, so that both
// conversions need the fallback font: an OFD naming a font that is not
// installed, and a PDF showing Helvetica without a program.
std::vector<std::uint8_t> one_page_ofd() {
  ofd::PartMap parts;
  bench::put_page(parts, 0,
                  "<ofd:TextObject ID=\"1001\" Boundary=\"20 20 170 10\" Font=\"5\" Size=\"5\">"
                  "<ofd:TextCode X=\"0\" Y=\"5\">One page</ofd:TextCode>"
                  "</ofd:TextObject>");
  bench::put_document_frame(parts, 1,
                            "<ofd:Fonts><ofd:Font ID=\"5\" FontName=\"NoSuchFont\" "
                            "FamilyName=\"NoSuchFont\"/></ofd:Fonts>");
  auto zip = ofd::write_zip_parts(parts);
  return zip ? std::move(*zip) : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> one_page_pdf() {
  const std::string content = "BT /F1 24 Tf 72 720 Td (One page) Tj ET";
  ofd::bench::PdfObjects pdf("%PDF-1.7\n");
  pdf.add_one_page("0 0 595 842", "/Font << /F1 5 0 R >>", content);
  pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return std::move(pdf).finish();
}

// A batch of 20 one-page files, each converted as the batch does (a
// process_file with this build's services, the fallback font asked for
// once per file), with the fallback font this machine's list gives (a CJK
// collection of about 20 MB) against a small one (DejaVu Sans, 0.7 MB)
// named by OFD_FALLBACK_FONT: the difference is what the large fallback
// costs each file. Counters: ours_per_file_ms (the large fallback) and
// ref_per_file_ms (the small one), wall and processor time (all threads),
// and the resident memory at the end, while both fallback files are kept:
// rss_anon_MiB (the process's own pages) and rss_file_MiB (mapped files'
// pages, the file cache's). Arg 0: OFD to PDF; 1: PDF to OFD.
void BM_OnePageFiles_LargeVsSmallFallback(benchmark::State& state) {
  constexpr int kFiles = 20;
  const bool to_ofd = state.range(0) == 1;
  const char* small = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(small) || !ofd::fonts::load_fallback_font()) {
    state.SkipWithError("no fallback font or no DejaVu Sans");
    return;
  }
  const fs::path out =
      fs::temp_directory_path() / ("ofd-onepage-bench-" + std::to_string(::getpid()));
  fs::create_directories(out);
  const std::vector<std::uint8_t> bytes = to_ofd ? one_page_pdf() : one_page_ofd();
  const fs::path input = out / (to_ofd ? "in.pdf" : "in.ofd");
  {
    std::FILE* f = std::fopen(input.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
      return state.SkipWithError("write");
    std::fclose(f);
  }
  const std::shared_ptr<const JobServices> services = production_job_services();
  JobConfig config;
  config.mode = to_ofd ? "pdf2ofd" : "ofd2pdf";
  config.overwrite = true;
  const JobMode mode = to_ofd ? JobMode::Pdf2Ofd : JobMode::Ofd2Pdf;
  const std::string output = (out / (to_ofd ? "out.ofd" : "out.pdf")).string();
  std::uint64_t failed = 0;
  const auto batch = [&] {
    for (int i = 0; i < kFiles; ++i) {
      const JobResult r = process_file(input.string(), output, config, mode, nullptr, *services);
      if (!std::holds_alternative<Produced>(r)) ++failed;
    }
  };
  batch();  // per-process caches (fonts loaded once) are charged to neither side
  ::unsetenv("OFD_FALLBACK_FONT");
  ::setenv("OFD_FALLBACK_FONT", small, 1);
  batch();
  ::unsetenv("OFD_FALLBACK_FONT");
  // Processor time too: writing each output ends in an fsync, whose wait
  // on a shared disk varies far more than the conversion does.
  std::vector<double> ours_cpu, ref_cpu;
  const auto cpu_seconds = [] {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0.0;
    const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
  };
  bench::run_paired(
      state,
      [&] {
        const double before = cpu_seconds();
        batch();
        ours_cpu.push_back(cpu_seconds() - before);
      },
      [&] {
        ::setenv("OFD_FALLBACK_FONT", small, 1);
        const double before = cpu_seconds();
        batch();
        ref_cpu.push_back(cpu_seconds() - before);
        ::unsetenv("OFD_FALLBACK_FONT");
      });
  state.counters["ours_per_file_ms"] = state.counters["ours_ms"] / kFiles;
  state.counters["ref_per_file_ms"] = state.counters["ref_ms"] / kFiles;
  state.counters["ours_cpu_per_file_ms"] = bench::median(ours_cpu) * 1e3 / kFiles;
  state.counters["ref_cpu_per_file_ms"] = bench::median(ref_cpu) * 1e3 / kFiles;
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["rss_anon_MiB"] = resident_mib("RssAnon");
  state.counters["rss_file_MiB"] = resident_mib("RssFile");
  std::error_code ec;
  fs::remove_all(out, ec);
}
BENCHMARK(BM_OnePageFiles_LargeVsSmallFallback)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
