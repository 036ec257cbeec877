// Whole OFD to PDF conversions as a batch runs them: every sample OFD file, and a
// generated 1,000-page document (each page 1,500 CJK characters in 50 lines
// of an embedded TrueType subset font, four paths and one image shared by
// every page). Reported: pages per second, the output size, and the peak
// heap during the conversion beside the heap the input file itself holds.
//
// The generated document is converted twice: from its file bytes through
// the entry (package reading included), and from the package already read
// (drawing and writing only).
//
// A conversion reads pages and compresses page content on a few threads of
// its own ("threads": the calling thread and the workers), so the times are
// wall times (the CPU column is the calling thread's alone);
// BM_Threads_vs_Serial pairs it with the same conversion on one thread.
//
// BM_FreshProcess runs the conversion of the generated document the way a
// user's single conversion runs: in a new process (ofd2pdf_once), held to
// a given number of processors, paired with the in-process conversion on
// one thread. OFD_BENCH_INPUT_DUMP names a file to keep the generated
// package in (for profiling the fresh process by hand).
//
// Each benchmark's label is the 64-bit FNV-1a hash of what it wrote (for
// the corpus, of the hashes of the files in order): a speed-up must leave
// the label unchanged.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/parallel_for.h"
#include "bench/generated_package.h"
// Peaks of a hundred megabytes, allocated on several threads at once.
#define BENCH_HEAP_BATCH_BYTES 65536
#include "bench/heap_meter.h"
#include "bench/paired.h"
#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "convert/ofd2pdf/document/page_deflater.h"
#include "convert/ofd2pdf/document/pdf_document.h"
#include "core/document/package_reader.h"
#include "core/package/part_map.h"
#include "core/package/zip_package.h"
#include "fonts/index/fallback_font.h"
#include "fonts/subset/truetype_subset.h"
#include "render/font/loaded_font.h"
#include "render/image/image_decode.h"
#include "testsupport/corpus.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kLines = 50;
constexpr int kLineChars = 30;
// Distinct characters the pages draw from: the first this many from
// U+4E00 on that the font maps.
constexpr int kDistinctChars = 3000;

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  s += static_cast<char>(0x80 | (c & 0x3F));
  return s;
}

// A TrueType CJK font cut down to a pool of characters it maps, as a
// producer embeds it, and the pool; empty when no TrueType CJK font is
// installed.
std::pair<Bytes, std::vector<char32_t>> cjk_subset_font() {
  for (const char* path : {"/usr/share/fonts/truetype/arphic/uming.ttc",
                           "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"}) {
    Bytes font = read_file(path);
    if (font.empty()) continue;
    ofd::render::SharedFont loaded = ofd::render::load_font(font, 0);
    if (!loaded) continue;
    std::vector<char32_t> pool;
    std::string text;
    for (char32_t c = 0x4E00; c < 0x9FA6 && pool.size() < kDistinctChars; ++c) {
      auto glyph = ofd::render::glyph_for_char(*loaded, c);
      if (!glyph || *glyph == 0) continue;
      pool.push_back(c);
      text += utf8(c);
    }
    if (pool.size() < kDistinctChars) continue;
    if (auto subset = ofd::fonts::subset_truetype(font, 0, text))
      return {std::move(subset->data), std::move(pool)};
  }
  return {};
}

// The objects of page `page`.
std::string page_objects(int page, const std::vector<char32_t>& pool) {
  std::string objects;
  int id = 1000;
  for (int line = 0; line < kLines; ++line) {
    std::string text;
    for (int c = 0; c < kLineChars; ++c)
      text += utf8(pool[static_cast<std::size_t>((page * 37 + line * kLineChars + c) % kDistinctChars)]);
    objects += fmt::format(
        "<ofd:TextObject ID=\"{}\" Boundary=\"20 {} 170 5\" Font=\"5\" Size=\"3.5\">"
        "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"3.5\" DeltaX=\"g {} 5.5\">{}"
        "</ofd:TextCode></ofd:TextObject>",
        ++id, 20 + line * 5.2, kLineChars - 1, text);
  }
  for (int p = 0; p < 4; ++p)
    objects += fmt::format(
        "<ofd:PathObject ID=\"{}\" Boundary=\"15 {} 180 1\" LineWidth=\"0.3\">"
        "<ofd:StrokeColor Value=\"0 0 128\"/><ofd:AbbreviatedData>M 0 0.5 L 180 0.5"
        "</ofd:AbbreviatedData></ofd:PathObject>",
        ++id, 15 + p * 90);
  objects += fmt::format(
      "<ofd:ImageObject ID=\"{}\" ResourceID=\"9\" Boundary=\"160 275 30 15\" CTM=\"30 0 0 15 0 0\"/>",
      ++id);
  return objects;
}

// The generated document of `pages` pages as file bytes; empty without a
// CJK TrueType font.
Bytes make_document(int pages_count) {
  {
    auto [font, pool] = cjk_subset_font();
    if (font.empty()) return Bytes{};
    ofd::PartMap parts;
    for (int p = 0; p < pages_count; ++p) bench::put_page(parts, p, page_objects(p, pool));
    bench::put_document_frame(
        parts, pages_count,
        "<ofd:Fonts><ofd:Font ID=\"5\" FontName=\"BenchSong\" FamilyName=\"BenchSong\">"
        "<ofd:FontFile>font.ttf</ofd:FontFile></ofd:Font></ofd:Fonts><ofd:MultiMedias>"
        "<ofd:MultiMedia ID=\"9\" Type=\"Image\" Format=\"PNG\"><ofd:MediaFile>logo.png"
        "</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias>");
    ofd::put_part(parts, "Doc_0/Res/font.ttf", std::move(font));
    Bytes pixels(120 * 60 * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = static_cast<std::uint8_t>(i / 4 % 120 * 2);
      pixels[i + 1] = 40;
      pixels[i + 2] = static_cast<std::uint8_t>(i / 480);
      pixels[i + 3] = 255;
    }
    auto png = ofd::render::encode_png(ofd::render::Pixmap{std::move(pixels), 120, 60});
    ofd::put_part(parts, "Doc_0/Res/logo.png", png ? std::move(*png) : Bytes{});
    auto zip = ofd::write_zip_parts(parts);
    return zip ? std::move(*zip) : Bytes{};
  }
}

void report(benchmark::State& state, std::uint64_t pages, std::size_t pdf_bytes,
            std::size_t input_bytes, std::size_t peak) {
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  state.counters["pdf_MiB"] = static_cast<double>(pdf_bytes) / (1 << 20);
  state.counters["input_MiB"] = static_cast<double>(input_bytes) / (1 << 20);
  state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["threads"] = 1 + ofd::ofd2pdf::PageDeflater::default_workers();
}

std::string hash_label(std::uint64_t hash) {
  return fmt::format("out={:016x}", hash);
}

void BM_GeneratedDocument(benchmark::State& state) {
  const Bytes file = make_document(static_cast<int>(state.range(0)));
  if (file.empty()) {
    state.SkipWithError("no CJK TrueType font installed");
    return;
  }
  const bool from_bytes = state.range(1) == 0;
  std::optional<ofd::OfdPackage> package;
  if (!from_bytes) package = *ofd::read_package(file);
  std::uint64_t pages = 0;
  std::size_t pdf = 0, peak = 0;
  for (auto _ : state) {
    bench::reset_heap_peak();
    const std::size_t before = bench::heap_in_use();
    auto out = from_bytes ? ofd::ofd2pdf::convert_ofd_to_pdf(file, {})
                          : ofd::ofd2pdf::write_pdf_document(*package, {});
    if (!out) {
      state.SkipWithError(ofd::ofd2pdf::display_convert_error(out.error()).c_str());
      return;
    }
    peak = bench::heap_peak() - before;
    pages += out->pages;
    pdf = out->pdf.size();
    state.SetLabel(hash_label(ofd::render::fnv1a_64(out->pdf)));
    if (const char* dump = std::getenv("OFD_BENCH_DUMP"))
      std::ofstream(dump, std::ios::binary)
          .write(reinterpret_cast<const char*>(out->pdf.data()), static_cast<std::streamsize>(pdf));
  }
  report(state, pages, pdf, file.size(), peak);
}
BENCHMARK(BM_GeneratedDocument)
    ->Args({10, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->ArgNames({"pages", "from_package"})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The conversion from file bytes on its threads ("ours") paired with the
// same conversion held to the calling thread alone ("ref": the loop thread
// limit at 1, so the pages are read and compressed serially), alternating,
// on the same bytes; the two PDFs are required to be the same bytes.
// range(0) = 1 times the package read alone the same way.
void BM_Threads_vs_Serial(benchmark::State& state) {
  const Bytes file = make_document(1000);
  if (file.empty()) {
    state.SkipWithError("no CJK TrueType font installed");
    return;
  }
  const bool read_only = state.range(0) == 1;
  const auto convert = [&](unsigned limit) {
    const unsigned before = ofd::base::set_loop_thread_limit(limit);
    Bytes pdf;
    if (read_only) {
      auto package = ofd::read_package(file);
      if (package) pdf.push_back(static_cast<std::uint8_t>(package->documents.size()));
    } else if (auto out = ofd::ofd2pdf::convert_ofd_to_pdf(file, {})) {
      pdf = std::move(out->pdf);
    }
    ofd::base::set_loop_thread_limit(before);
    return pdf;
  };
  const Bytes threaded = convert(0), serial = convert(1);
  if (threaded.empty() || threaded != serial) {
    state.SkipWithError("the threaded conversion differs from the serial one");
    return;
  }
  if (!read_only) state.SetLabel(hash_label(ofd::render::fnv1a_64(threaded)));
  bench::run_paired(
      state, [&] { benchmark::DoNotOptimize(convert(0)); },
      [&] { benchmark::DoNotOptimize(convert(1)); });
  state.counters["threads"] = ofd::base::loop_threads(1000, 2);
}
BENCHMARK(BM_Threads_vs_Serial)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("read_only")
    ->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// What one spawned conversion cost: its wall time from the spawn to its
// end, from the kernel its CPU time and minor page faults, and its peak
// resident set as the program itself read it.
struct ProcessCost {
  double wall_s = 0;
  double cpu_s = 0;
  double minor_faults = 0;
  bool ok = false;
};

// Runs `argv` held to the first `cpus` processors this thread may use (the
// child inherits the spawning thread's mask, which is put back after).
ProcessCost run_pinned(std::vector<std::string> argv, unsigned cpus) {
  ProcessCost cost;
  cpu_set_t allowed, pinned;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return cost;
  CPU_ZERO(&pinned);
  for (unsigned cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &pinned);
      ++taken;
    }
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  if (sched_setaffinity(0, sizeof pinned, &pinned) != 0) return cost;
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ);
  sched_setaffinity(0, sizeof allowed, &allowed);
  if (spawned != 0) return cost;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return cost;
  cost.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  cost.cpu_s = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  cost.minor_faults = static_cast<double>(usage.ru_minflt);
  cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return cost;
}

// The generated 1,000 pages converted by a fresh process on range(0)
// processors ("ours": wall, with the process's CPU, faults and peak RSS as
// medians) paired with the conversion in this process on one thread
// ("ref"), alternating; the two PDFs are required to be the same bytes.
void BM_FreshProcess(benchmark::State& state) {
  const Bytes file = make_document(1000);
  if (file.empty()) {
    state.SkipWithError("no CJK TrueType font installed");
    return;
  }
  const auto dir = std::filesystem::temp_directory_path() /
                   fmt::format("ofd2pdf_fresh_{}", static_cast<long>(getpid()));
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "in.ofd").string(), out = (dir / "out.pdf").string(),
                    peak = (dir / "peak").string();
  for (const char* path : {in.c_str(), static_cast<const char*>(std::getenv("OFD_BENCH_INPUT_DUMP"))})
    if (path)
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const auto serial = [&] {
    const unsigned before = ofd::base::set_loop_thread_limit(1);
    auto pdf = ofd::ofd2pdf::convert_ofd_to_pdf(file, {});
    ofd::base::set_loop_thread_limit(before);
    return pdf ? std::move(pdf->pdf) : Bytes{};
  };
  const unsigned cpus = static_cast<unsigned>(state.range(0));
  const Bytes expected = serial();
  if (expected.empty() || !run_pinned({OFD2PDF_ONCE_PATH, in, out}, cpus).ok ||
      read_file(out) != expected) {
    std::filesystem::remove_all(dir);
    state.SkipWithError("the fresh process's PDF differs from the serial conversion's");
    return;
  }
  state.SetLabel(hash_label(ofd::render::fnv1a_64(expected)));
  std::vector<double> cpu, faults, rss;
  bool failed = false;
  bench::run_paired(
      state,
      [&] {
        const ProcessCost cost = run_pinned({OFD2PDF_ONCE_PATH, "--peak-rss-file", peak, in, out}, cpus);
        failed = failed || !cost.ok;
        cpu.push_back(cost.cpu_s * 1e3);
        faults.push_back(cost.minor_faults);
        double kib = 0;
        std::ifstream(peak) >> kib;
        rss.push_back(kib / 1024);
      },
      [&] { benchmark::DoNotOptimize(serial()); });
  std::filesystem::remove_all(dir);
  if (failed) {
    state.SkipWithError("a fresh conversion failed");
    return;
  }
  state.counters["cpus"] = cpus;
  state.counters["ours_cpu_ms"] = bench::median(cpu);
  state.counters["ours_minor_faults"] = bench::median(faults);
  state.counters["ours_peak_rss_MiB"] = bench::median(rss);
}
BENCHMARK(BM_FreshProcess)
    ->Arg(2)
    ->Arg(1)
    ->ArgName("cpus")
    ->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

void BM_Corpus(benchmark::State& state) {
  std::vector<Bytes> files;
  for (const auto& path : testsupport::corpus_files("ofd", ".ofd")) files.push_back(read_file(path.string()));
  if (files.empty()) {
    state.SkipWithError("sample corpus not found");
    return;
  }
  ofd::ofd2pdf::Ofd2PdfOptions options;
  options.fallback_font = ofd::fonts::load_fallback_font();
  std::uint64_t pages = 0;
  std::size_t pdf = 0, peak = 0, input = 0;
  for (const Bytes& f : files) input += f.size();
  for (auto _ : state) {
    bench::reset_heap_peak();
    const std::size_t before = bench::heap_in_use();
    pdf = 0;
    std::vector<std::uint64_t> hashes;
    for (const Bytes& f : files) {
      auto out = ofd::ofd2pdf::convert_ofd_to_pdf(f, options);
      if (!out) continue;
      pages += out->pages;
      pdf += out->pdf.size();
      hashes.push_back(ofd::render::fnv1a_64(out->pdf));
    }
    state.SetLabel(hash_label(ofd::render::fnv1a_64(std::span(
        reinterpret_cast<const std::uint8_t*>(hashes.data()), hashes.size() * sizeof hashes[0]))));
    peak = bench::heap_peak() - before;
  }
  report(state, pages, pdf, input, peak);
}
BENCHMARK(BM_Corpus)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
