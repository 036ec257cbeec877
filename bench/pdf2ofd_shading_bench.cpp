// Function-based shadings converted to OFD, beside MuPDF drawing the same
// PDF in the same run. A function-based shading becomes a picture sampled
// at 150 pixels per inch, each sample one or two evaluations of the
// shading's function, so a page of large ones is bounded by the sampling.
//
// Two inputs:
//   Six600pt     a generated page of six 600 x 600 pt shadings (about 1250
//                x 1250 samples each), with calculator functions of the
//                kinds public test files use: one reading only x, one
//                mixing x and y, x and y as red and green, a radial
//                distance, a sine of the distance and a three-output
//                colour;
//   Corpus       the corpus's function_based_shading.pdf (nine shadings of
//                170 pt), when the corpus is there;
//   PixelBudget  the worst page both budgets of a page admit together
//                (see budget_page_pdf);
//   WorkBudget   the worst pages the budget of shading work admits, one
//                for each kind of function whose cost a unit of work
//                stands for least well (see kWorkKinds);
//   TintImages   two 2000 x 2000 images whose samples all go through tint
//                transforms (see tint_images_pdf).
// One iteration converts the file once on this thread (ours_ms), then
// `mutool draw -r 150` draws it in a fresh process (ref_ms; skipped without
// mutool); ours_cpu_ms and ref_cpu_ms are the processor time of each.
// Counters: rasters, the shadings converted (the rest went past a
// budget). Targets: the six-shading page at most 1 s, a page of either
// budget at most 3 s of processor time. OFD_BENCH_WRITE=dir
// writes each converted file there, for comparing outputs across builds.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bench/paired.h"
#include "bench/pdf_xref.h"
#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "testsupport/corpus.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> six_shadings_pdf() {
  const char* programs[] = {
      "{ pop }",
      "{ add 2 div }",
      "{ 0 }",  // x and y in red and green, no blue
      "{ 0.5 sub exch 0.5 sub dup mul exch dup mul add sqrt 2 sqrt mul }",
      "{ dup mul exch dup mul add sqrt 1440 mul sin 1 add 2 div }",
      "{ 2 copy add 90 mul sin dup mul 3 1 roll 180 mul sin dup mul exch 180 mul sin dup mul 3 1 "
      "roll exch }",
  };
  const bool rgb[] = {false, false, true, false, false, true};
  ofd::bench::PdfObjects pdf("%PDF-1.4\n");
  std::string shadings, content;
  for (int k = 0; k < 6; ++k) {
    shadings += "/Sh" + std::to_string(k) + " " + std::to_string(5 + 2 * k) + " 0 R ";
    content += "/Sh" + std::to_string(k) + " sh ";
  }
  pdf.add_one_page("0 0 1200 1800", "/Shading << " + shadings + ">>", content);
  for (int k = 0; k < 6; ++k) {
    const int x = (k % 2) * 600, y = (k / 2) * 600;
    pdf.add("<< /ShadingType 1 /ColorSpace /Device" + std::string(rgb[k] ? "RGB" : "Gray") +
           " /Domain [0 1 0 1] /Matrix [600 0 0 600 " + std::to_string(x) + " " +
           std::to_string(y) + "] /Function " + std::to_string(6 + 2 * k) + " 0 R >>");
    const std::string program = programs[k];
    pdf.add_stream("/FunctionType 4 /Domain [0 1 0 1] /Range [" +
                       std::string(rgb[k] ? "0 1 0 1 0 1" : "0 1") + "]",
                   program);
  }
  return std::move(pdf).finish();
}

// User and system seconds of this process (all its threads) or of its
// waited-for children.
double cpu_seconds(int who) {
  rusage usage{};
  if (::getrusage(who, &usage) != 0) return 0;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool have_mutool() {
  return std::system("command -v mutool >/dev/null 2>&1") == 0;
}

void convert_beside_mutool(benchmark::State& state, const std::vector<std::uint8_t>& pdf,
                           const char* label) {
  ofd::pdf2ofd::install_pdf_image_decoders();
  const fs::path file =
      fs::temp_directory_path() / ("ofd-shading-bench-" + std::to_string(::getpid()) + ".pdf");
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  }
  const std::string draw =
      "mutool draw -q -r 150 -o /dev/null -F png '" + file.string() + "' >/dev/null 2>&1";
  const bool mupdf = have_mutool();
  std::size_t ofd_bytes = 0;
  std::uint64_t rasters = 0;
  bool failed = false;
  std::vector<double> ours_cpu, ref_cpu;
  const char* write_to = std::getenv("OFD_BENCH_WRITE");
  bench::run_paired(
      state,
      [&] {
        const double before = cpu_seconds(RUSAGE_SELF);
        auto out = ofd::pdf2ofd::convert_pdf_to_ofd(pdf, {});
        ours_cpu.push_back(cpu_seconds(RUSAGE_SELF) - before);
        if (!out) {
          failed = true;
          return;
        }
        ofd_bytes = out->ofd.size();
        rasters = out->report.images;
        if (write_to) {
          std::ofstream file_out(fs::path(write_to) / (std::string(label) + ".ofd"),
                                 std::ios::binary);
          file_out.write(reinterpret_cast<const char*>(out->ofd.data()),
                         static_cast<std::streamsize>(out->ofd.size()));
        }
      },
      [&] {
        const double before = cpu_seconds(RUSAGE_CHILDREN);
        if (mupdf && std::system(draw.c_str()) != 0) failed = true;
        ref_cpu.push_back(cpu_seconds(RUSAGE_CHILDREN) - before);
      });
  if (failed) state.SkipWithError("a conversion or a drawing failed");
  // Processor time as well as wall time: on a loaded machine the wall
  // figures wait for a core, the processor figures do not.
  state.counters["ours_cpu_ms"] = bench::median(ours_cpu) * 1e3;
  state.counters["ref_cpu_ms"] = bench::median(ref_cpu) * 1e3;
  state.counters["ofd_bytes"] = static_cast<double>(ofd_bytes);
  state.counters["rasters"] = static_cast<double>(rasters);
  if (!mupdf) state.counters.erase("ratio");
  fs::remove(file);
}

void BM_Six600ptFunctionShadings_vs_mutool(benchmark::State& state) {
  static const std::vector<std::uint8_t> pdf = six_shadings_pdf();
  convert_beside_mutool(state, pdf, "six600pt");
}
BENCHMARK(BM_Six600ptFunctionShadings_vs_mutool)->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_CorpusFunctionShadings_vs_mutool(benchmark::State& state) {
  const auto dir = testsupport::corpus_dir();
  std::ifstream in(dir ? *dir / "pdf" / "function_based_shading.pdf" : fs::path(),
                   std::ios::binary);
  const std::vector<std::uint8_t> pdf((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
  if (pdf.empty()) {
    state.SkipWithError("sample corpus not found (set OFD_CORPUS_DIR)");
    return;
  }
  convert_beside_mutool(state, pdf, "corpus");
}
BENCHMARK(BM_CorpusFunctionShadings_vs_mutool)->Iterations(4)->Unit(benchmark::kMillisecond);

// The worst page the two budgets of a page admit together: a shading of
// 1000 pt (2000 x 2000 samples, the raster's cap) of a sampled function,
// the dearest kind a unit of work (see BM_WorkBudgetPage) that takes the
// work budget in two paintings (a third is left out), then one of a
// three-output program of x alone, whose rows are all alike, painted until
// the pixel budget of 2^26 pixels refuses it (fourteen more fit).
std::vector<std::uint8_t> budget_page_pdf() {
  const std::string program =
      "{ pop dup 90 mul sin dup mul exch dup 180 mul sin dup mul exch 270 mul sin dup mul }";
  std::string content;
  for (int k = 0; k < 3; ++k) content += "/Sh0 sh ";
  for (int k = 0; k < 16; ++k) content += "/Sh1 sh ";
  const std::string samples = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL";
  ofd::bench::PdfObjects pdf("%PDF-1.4\n");
  pdf.add_one_page("0 0 1000 1000", "/Shading << /Sh0 5 0 R /Sh1 7 0 R >>", content);
  pdf.add(
      "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [1000 0 0 1000 0 0] "
      "/Function 6 0 R >>");
  pdf.add_stream(
      "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [4 4] /BitsPerSample 8",
      samples);
  pdf.add(
      "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [1000 0 0 1000 0 0] "
      "/Function 8 0 R >>");
  pdf.add_stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", program);
  return std::move(pdf).finish();
}

void BM_PixelBudgetPage_vs_mutool(benchmark::State& state) {
  static const std::vector<std::uint8_t> pdf = budget_page_pdf();
  convert_beside_mutool(state, pdf, "budget");
}
BENCHMARK(BM_PixelBudgetPage_vs_mutool)->Iterations(1)->Unit(benchmark::kMillisecond);

// The worst pages the page's budget of shading work admits: one shading
// of 1000 pt (2000 x 2000 samples) painted until the budget refuses it,
// with a function of one kind each, the kinds being those whose work a
// unit stands for least well.
struct WorkKind {
  const char* name;
  const char* color_space;  // the shading's /ColorSpace
  const char* function;     // object 6, the shading's function: its entries
  const char* data;         // and its stream data
  const char* extra;        // further objects from 7 on, or ""
};
const WorkKind kWorkKinds[] = {
    // A program with a conditional: interpreted point by point.
    {"conditional", "/DeviceGray", "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]",
     "{ 2 copy gt { exch } if sub abs dup 0.5 gt { 1 exch sub } if 2 mul }", ""},
    // A straight program of library calls, run a row at a time.
    {"transcendental", "/DeviceRGB", "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
     "{ 2 copy atan 360 div 3 1 roll 1 add exch 1 add exp 4 div exch 1 add ln }", ""},
    // A two-input program into a Separation whose tint is an exponential
    // function: every sample also evaluates the tint.
    {"tint", "[/Separation /Spot /DeviceRGB 7 0 R]",
     "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add 2 div }",
     "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0.25] /N 2.2 >>"},
    // A sampled function of two inputs.
    {"sampled", "/DeviceRGB",
     "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [4 4] /BitsPerSample 8",
     "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL", ""},
};

std::vector<std::uint8_t> work_budget_page_pdf(const WorkKind& kind, int paints) {
  std::string content;
  for (int k = 0; k < paints; ++k) content += "/Sh0 sh ";
  ofd::bench::PdfObjects pdf("%PDF-1.4\n");
  pdf.add_one_page("0 0 1000 1000", "/Shading << /Sh0 5 0 R >>", content);
  pdf.add(std::string("<< /ShadingType 1 /ColorSpace ") + kind.color_space +
         " /Domain [0 1 0 1] /Matrix [1000 0 0 1000 0 0] /Function 6 0 R >>");
  pdf.add_stream(kind.function, kind.data);
  if (*kind.extra) pdf.add(kind.extra);
  return std::move(pdf).finish();
}

void BM_WorkBudgetPage_vs_mutool(benchmark::State& state, const WorkKind& kind) {
  const std::vector<std::uint8_t> pdf = work_budget_page_pdf(kind, 40);
  convert_beside_mutool(state, pdf, kind.name);
}

const bool kWorkKindsRegistered = [] {
  for (const WorkKind& k : kWorkKinds) {
    benchmark::RegisterBenchmark(
        (std::string("BM_WorkBudgetPage_vs_mutool/") + k.name).c_str(),
        [&k](benchmark::State& state) { BM_WorkBudgetPage_vs_mutool(state, k); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// Images in tint spaces: a 2000 x 2000 Separation image whose tint is a
// calculator program, and one of a DeviceN space of three inks into RGB,
// each sample a byte of a noise of 16 levels a component (so samples
// repeat, as in scans of a few inks), in runs. Every sample goes through
// the tint transform; mutool draws the same page.
std::vector<std::uint8_t> tint_images_pdf() {
  constexpr int kSide = 2000;
  std::string one, three;
  std::uint32_t seed = 7;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<char>((seed >> 24) & 0xF0);
  };
  // Runs of 16 pixels of one sample, so that the pictures compress as
  // scans of flat inks do and the encoder does not decide the time.
  for (int i = 0; i < kSide * kSide / 16; ++i) one.append(16, next());
  for (int i = 0; i < kSide * kSide / 16; ++i) {
    const char c[] = {next(), next(), next()};
    for (int k = 0; k < 16; ++k) three.append(c, 3);
  }
  ofd::bench::PdfObjects pdf("%PDF-1.4\n");
  const std::string content = "q 500 0 0 500 0 500 cm /A Do Q q 500 0 0 500 500 500 cm /B Do Q";
  pdf.add_one_page("0 0 1000 1000", "/XObject << /A 5 0 R /B 6 0 R >>", content);
  const std::string image =
      "/Type /XObject /Subtype /Image /Width 2000 /Height 2000 /BitsPerComponent 8 ";
  pdf.add_stream(image + "/ColorSpace [/Separation /Spot /DeviceCMYK 7 0 R]", one);
  pdf.add_stream(image + "/ColorSpace [/DeviceN [/Cyan /Spot /Black] /DeviceRGB 8 0 R]", three);
  const std::string spot = "{ dup 0.2 mul exch dup 0.9 mul exch dup 0.1 mul exch 0.05 mul }";
  pdf.add_stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", spot);
  const std::string inks =
      "{ 3 1 roll 2 copy add 0.5 mul 1 exch sub 3 1 roll 0.3 mul 1 exch sub exch 0.8 mul 1 exch "
      "sub "
      "4 -1 roll 1 exch sub dup 4 1 roll mul 3 1 roll 2 index mul exch 3 -1 roll mul }";
  pdf.add_stream("/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1]", inks);
  return std::move(pdf).finish();
}

void BM_TintImages_vs_mutool(benchmark::State& state) {
  static const std::vector<std::uint8_t> pdf = tint_images_pdf();
  convert_beside_mutool(state, pdf, "tint-images");
}
BENCHMARK(BM_TintImages_vs_mutool)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
