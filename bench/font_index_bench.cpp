// The system font index over this machine's font folders: a full scan, the
// cache check that replaces it on later start-ups, writing the cache, name
// keys and one lookup.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fonts/index/detail/text.h"
#include "fonts/index/font_cache.h"
#include "fonts/index/font_dirs.h"
#include "fonts/index/font_index.h"
#include "fonts/index/font_lookup.h"
#include "fonts/index/name_key.h"
#include "fonts/index/system_font_index.h"

namespace {

namespace fs = std::filesystem;
using namespace ofd::fonts;

std::vector<std::string> machine_dirs() {
  std::vector<std::string> out;
  for (const auto& d : system_font_dirs()) out.push_back(detail::path_text(d));
  return out;
}

// A cache file under the temporary folder, removed at exit.
struct BenchCache {
  fs::path dir = fs::temp_directory_path() / ("ofd-fontidx-bench-" + std::to_string(::getpid()));
  std::shared_ptr<FontIndex> index = new_font_index();
  BenchCache() {
    fs::create_directories(dir);
    set_font_cache_path(*index, dir / "font-index-cache.json");
  }
  ~BenchCache() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_FullScan(benchmark::State& state) {
  const auto dirs = system_font_dirs();
  std::size_t files = 0;
  for (auto _ : state) {
    SystemFontIndex index = build_system_font_index(dirs);
    files = index.files.size();
    benchmark::DoNotOptimize(index);
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond);

void BM_CacheWrite(benchmark::State& state) {
  BenchCache cache;
  const auto dirs = machine_dirs();
  const std::vector<fs::path> folders(dirs.begin(), dirs.end());
  const SystemFontIndex index = build_system_font_index(folders);
  for (auto _ : state) save_font_cache(*cache.index, dirs, index);
  state.counters["bytes"] = static_cast<double>(fs::file_size(cache.dir / "font-index-cache.json"));
}
BENCHMARK(BM_CacheWrite)->Unit(benchmark::kMillisecond);

void BM_CacheLoad(benchmark::State& state) {
  BenchCache cache;
  const auto dirs = machine_dirs();
  const std::vector<fs::path> folders(dirs.begin(), dirs.end());
  save_font_cache(*cache.index, dirs, build_system_font_index(folders));
  for (auto _ : state) {
    auto loaded = load_font_cache(*cache.index, dirs);
    if (!loaded) state.SkipWithError("cache not reused");
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_CacheLoad)->Unit(benchmark::kMillisecond);

void BM_NormalizeFontName(benchmark::State& state) {
  const std::vector<std::string> names = {"ABCDEF+SimSun-Bold", "Times New Roman PSMT",
                                          "微软雅黑 Bold", "Arial Bold Italic",
                                          "FZXiaoBiaoSong-B05"};
  for (auto _ : state) {
    for (const auto& n : names) benchmark::DoNotOptimize(normalize_font_name(n));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_NormalizeFontName);

void BM_FindSystemFont(benchmark::State& state) {
  const auto index = system_font_index();
  const std::vector<std::string> names = {"DejaVu Sans"};
  for (auto _ : state) {
    auto found = find_system_font(*index, names);
    if (!found) state.SkipWithError("DejaVu Sans not installed");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindSystemFont)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
