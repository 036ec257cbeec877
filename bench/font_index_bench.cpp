// The system font index over this machine's font folders: a full scan, the
// cache check that replaces it on later start-ups, writing the cache, name
// keys and one lookup.
//
// The index's first use, paired (paired.h) with the same scan reading every
// font file whole and filing it with index_font_file (what a scan did
// before it read files by offset): repeated in this process, and in fresh
// processes (which pay for first touching the memory the whole files take)
// with that first use's share of a 10-page conversion whose text names
// installed fonts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/byte_buffer.h"
#include "bench/generated_package.h"
#include "bench/paired.h"
#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "core/package/zip_package.h"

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
  for (const auto& d : system_font_dirs()) out.push_back(d.string());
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

// The scan of the folders with every font file read whole.
SystemFontIndex index_of_whole_files(std::span<const fs::path> folders) {
  SystemFontIndex index;
  for (const fs::path& file : list_font_files(folders)) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) continue;
    index_font_file(index, file, ofd::base::share_bytes(std::move(bytes)));
  }
  return index;
}

void BM_FirstUse_vs_WholeFiles(benchmark::State& state) {
  const auto dirs = system_font_dirs();
  const SystemFontIndex index = build_system_font_index(dirs);
  if (index.files.empty()) return state.SkipWithError("no font installed");
  if (!(index == index_of_whole_files(dirs))) return state.SkipWithError("the two indexes differ");
  bench::run_paired(
      state, [&] { benchmark::DoNotOptimize(build_system_font_index(dirs)); },
      [&] { benchmark::DoNotOptimize(index_of_whole_files(dirs)); });
  state.counters["files"] = static_cast<double>(index.files.size());
}
BENCHMARK(BM_FirstUse_vs_WholeFiles)->Unit(benchmark::kMillisecond);

// A 10-page document whose text (50 lines of 30 CJK characters and one line
// of Latin text a page) names installed fonts without embedding any: a
// TrueType CJK collection (its subset is embedded) and DejaVu Sans.
std::vector<std::uint8_t> ten_page_document() {
  ofd::PartMap parts;
  for (int p = 0; p < 10; ++p) {
    std::string objects;
    int id = 1000;
    for (int line = 0; line < 50; ++line) {
      std::string text;
      for (int c = 0; c < 30; ++c) {
        const char32_t ch = 0x4E00 + static_cast<char32_t>((p * 1500 + line * 30 + c) % 3000);
        text += static_cast<char>(0xE0 | (ch >> 12));
        text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (ch & 0x3F));
      }
      objects += fmt::format(
          "<ofd:TextObject ID=\"{}\" Boundary=\"20 {} 170 5\" Font=\"5\" Size=\"3.5\">"
          "<ofd:TextCode X=\"0\" Y=\"3.5\" DeltaX=\"g 29 5.5\">{}</ofd:TextCode></ofd:TextObject>",
          ++id, 20 + line * 5.2, text);
    }
    objects += fmt::format(
        "<ofd:TextObject ID=\"{}\" Boundary=\"20 285 170 5\" Font=\"6\" Size=\"3.5\">"
        "<ofd:TextCode X=\"0\" Y=\"3.5\">Page {} of a benchmark document</ofd:TextCode>"
        "</ofd:TextObject>",
        ++id, p + 1);
    bench::put_page(parts, p, objects);
  }
  bench::put_document_frame(
      parts, 10,
      "<ofd:Fonts>"
      "<ofd:Font ID=\"5\" FontName=\"WenQuanYi Zen Hei\" FamilyName=\"WenQuanYi Zen Hei\"/>"
      "<ofd:Font ID=\"6\" FontName=\"DejaVu Sans\" FamilyName=\"DejaVu Sans\"/>"
      "</ofd:Fonts>");
  auto zip = ofd::write_zip_parts(parts);
  return zip ? std::move(*zip) : std::vector<std::uint8_t>{};
}

// A first use as a fresh process meets it: this program started again with
// kChildFlag and "now" or "whole" builds the index (system_font_index(), or
// the scan reading whole files) and then converts the 10-page document, and
// prints the seconds of each.
constexpr std::string_view kChildFlag = "--first-use-child=";

int first_use_child(std::string_view way) {
  const std::vector<std::uint8_t> file = ten_page_document();
  const auto dirs = system_font_dirs();
  const double index_s = bench::seconds_of([&] {
    if (way == "whole")
      benchmark::DoNotOptimize(index_of_whole_files(dirs));
    else
      benchmark::DoNotOptimize(system_font_index());
  });
  bool ok = false;
  const double convert_s = bench::seconds_of([&] {
    auto out = ofd::ofd2pdf::convert_ofd_to_pdf(file, {});
    ok = out && out->pages == 10;
    benchmark::DoNotOptimize(out);
  });
  std::printf("%.9f %.9f\n", index_s, convert_s);
  return ok ? 0 : 1;
}

// The two timings of one fresh child, or nullopt when it failed.
std::optional<std::pair<double, double>> run_child(std::string_view way) {
  const std::string command = fmt::format("/proc/{}/exe {}{}", ::getpid(), kChildFlag, way);
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  double index_s = 0, convert_s = 0;
  const bool read = std::fscanf(pipe, "%lf %lf", &index_s, &convert_s) == 2;
  if (::pclose(pipe) != 0 || !read) return std::nullopt;
  return std::pair{index_s, convert_s};
}

// Each iteration starts two fresh processes, alternating which goes first:
// one with the index built as now, one with the scan reading whole files.
// ours_ms / ref_ms / ratio are the first uses; convert_ms is the rest of the
// conversion after the first use (from the "now" process, whose index is
// the same); the shares are each first use's part of a fresh process's
// 10-page conversion.
void BM_FirstUseInFreshProcess_vs_WholeFiles(benchmark::State& state) {
  std::vector<double> ours, whole, convert;
  bool ours_first = true;
  for (auto _ : state) {
    std::optional<std::pair<double, double>> a, b;
    if (ours_first) {
      a = run_child("now");
      b = run_child("whole");
    } else {
      b = run_child("whole");
      a = run_child("now");
    }
    ours_first = !ours_first;
    if (!a || !b) return state.SkipWithError("a child conversion failed");
    ours.push_back(a->first);
    convert.push_back(a->second);
    whole.push_back(b->first);
  }
  const double o = bench::median(ours), w = bench::median(whole), c = bench::median(convert);
  state.counters["ours_ms"] = o * 1e3;
  state.counters["ref_ms"] = w * 1e3;
  state.counters["ratio"] = w > 0 ? o / w : 0;
  state.counters["convert_ms"] = c * 1e3;
  state.counters["share_now"] = o / (o + c);
  state.counters["share_whole_files"] = w / (w + c);
}
BENCHMARK(BM_FirstUseInFreshProcess_vs_WholeFiles)->Unit(benchmark::kMillisecond)->Iterations(10);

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

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]).starts_with(kChildFlag))
    return first_use_child(std::string_view(argv[1]).substr(kChildFlag.size()));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
