// The metadata workbook at batch sizes: exporting the workbook for N listed
// files (libxlsxwriter, then the replacement of the target), importing it
// back with every row matched, and the marker scanner alone over a filled
// worksheet held in memory (its throughput bounds the import of a sheet at
// the 64 MiB cap).
//
// Counters: rows_per_s; MB_per_s for the scanner; heap_peak_MiB above the
// start of the import (operator new, heap_meter.h).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/heap_meter.h"
#include "meta/meta_excel_export.h"
#include "meta/meta_excel_import.h"
#include "meta/xlsx_scan.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path path;
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "ofd-excel-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::vector<std::string> listed_files(std::int64_t n) {
  std::vector<std::string> files;
  for (std::int64_t i = 0; i < n; ++i) files.push_back(fmt::format("D:\\档案\\2024\\文件{:06}.ofd", i));
  return files;
}

void BM_ExportWorkbook(benchmark::State& state) {
  const Folder folder;
  const auto files = listed_files(state.range(0));
  const std::string out = (folder.path / "book.xlsx").string();
  for (auto _ : state) {
    auto rows = ofd::meta::export_meta_excel(files, out, {"档号", "保管期限"});
    if (!rows) state.SkipWithError(rows.error().c_str());
  }
  state.counters["rows_per_s"] = benchmark::Counter(
      static_cast<double>(files.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ExportWorkbook)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ImportWorkbook(benchmark::State& state) {
  const Folder folder;
  const auto files = listed_files(state.range(0));
  const std::string book = (folder.path / "book.xlsx").string();
  if (auto rows = ofd::meta::export_meta_excel(files, book, {"档号"}); !rows) {
    state.SkipWithError(rows.error().c_str());
    return;
  }
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t base = bench::g_heap_in_use.load();
    bench::g_heap_peak = base;
    auto imported = ofd::meta::import_meta_excel(book, files);
    if (!imported || imported->matched != files.size()) state.SkipWithError("import failed");
    peak = std::max(peak, bench::g_heap_peak.load() - base);
  }
  state.counters["rows_per_s"] = benchmark::Counter(
      static_cast<double>(files.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["heap_peak_MiB"] = static_cast<double>(peak) / (1 << 20);
}
BENCHMARK(BM_ImportWorkbook)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A worksheet of `rows` filled rows, ten shared-string cells each, the way
// spreadsheet programs write them (attributes on every row and cell).
std::string filled_sheet(std::int64_t rows) {
  std::string xml = "<worksheet><sheetData>";
  for (std::int64_t r = 1; r <= rows; ++r) {
    xml += fmt::format(R"(<row r="{}" spans="1:10" ht="12.8" customHeight="false">)", r);
    for (char c = 'A'; c < 'K'; ++c)
      xml += fmt::format(R"(<c r="{}{}" s="1" t="s"><v>{}</v></c>)", c, r, (r + c) % 100);
    xml += "</row>";
  }
  return xml + "</sheetData></worksheet>";
}

void BM_ScanWorksheet(benchmark::State& state) {
  const std::string xml = filled_sheet(state.range(0));
  std::vector<std::string> shared;
  for (int i = 0; i < 100; ++i) shared.push_back(fmt::format("共享文本{}", i));
  for (auto _ : state) {
    auto rows = ofd::meta::sheet_rows_from_xml(xml, shared);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(xml.size()) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScanWorksheet)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
