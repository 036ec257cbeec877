// Page rendering speed over every page of every sample OFD file, one
// thread, with the fallback font the application passes (so text whose font
// is not embedded is drawn too): at the renderer's default preview scale
// (96 dpi) and at 200 dpi. A generated page of 2,000 distinct CJK
// characters in a font the package does not embed measures the text path
// alone: every glyph comes from the fallback font, whose outline face is
// opened once and each of whose glyphs is decoded once.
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
#include "core/package/part_map.h"
#include "core/package/zip_package.h"
#include "fonts/index/fallback_font.h"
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

ofd::render::FontData fallback_font() {
  static const ofd::render::FontData font = ofd::fonts::load_fallback_font();
  return font;
}

void render_corpus(benchmark::State& state, float scale) {
  const auto& all = pages();
  if (all.empty()) {
    state.SkipWithError("sample corpus not found (set OFD_CORPUS_DIR)");
    return;
  }
  ofd::render::RenderOptions options;
  options.scale = scale;
  options.fallback_font = fallback_font();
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

// A one-page A4 package around the page content, with the font resource 3
// named SimSun and not embedded.
std::shared_ptr<const ofd::OfdPackage> generated_package(const std::string& content) {
  const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
  const std::string ofd = "<ofd:OFD " + ns + " Version=\"1.1\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>x</ofd:DocID>"
                          "</ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
  const std::string doc = "<ofd:Document " + ns + "><ofd:CommonData><ofd:MaxUnitID>99</ofd:MaxUnitID><ofd:PageArea>"
                          "<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml"
                          "</ofd:PublicRes></ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/>"
                          "</ofd:Pages></ofd:Document>";
  const std::string res = "<ofd:Res " + ns + "><ofd:Fonts><ofd:Font ID=\"3\" FontName=\"SimSun\"/></ofd:Fonts></ofd:Res>";
  ofd::PartMap parts;
  auto put = [&](const char* path, const std::string& text) {
    ofd::put_part(parts, path, std::vector<std::uint8_t>(text.begin(), text.end()));
  };
  put("OFD.xml", ofd);
  put("Doc_0/Document.xml", doc);
  put("Doc_0/PublicRes.xml", res);
  put("Doc_0/P.xml", content);
  auto zip = ofd::write_zip_parts(parts);
  auto read = zip ? ofd::read_package(*zip) : std::unexpected(ofd::OfdError{});
  return read ? std::make_shared<const ofd::OfdPackage>(std::move(*read)) : nullptr;
}

// `n` ideographs in UTF-8 from `next` on (all three-byte sequences), `next`
// moved past them.
std::string ideographs(std::uint32_t& next, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t c = next++;
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}

// An A4 page of 50 lines of 40 distinct ideographs (U+4E00 on), 4 mm each,
// in a font named SimSun that is not embedded.
std::shared_ptr<const ofd::OfdPackage> cjk_page() {
  static const std::shared_ptr<const ofd::OfdPackage> pkg = [] {
    const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    std::string content = "<ofd:Page " + ns + "><ofd:Content><ofd:Layer ID=\"2\">";
    std::uint32_t ch = 0x4E00;
    for (int line = 0; line < 50; ++line) {
      const std::string text = ideographs(ch, 40);
      content += "<ofd:TextObject ID=\"" + std::to_string(10 + line) + "\" Boundary=\"20 " +
                 std::to_string(20 + 5 * line) + " 170 5\" Font=\"3\" Size=\"4\"><ofd:TextCode X=\"0\" Y=\"4\" "
                 "DeltaX=\"g 39 4.2\">" + text + "</ofd:TextCode></ofd:TextObject>";
    }
    content += "</ofd:Layer></ofd:Content></ofd:Page>";
    return generated_package(content);
  }();
  return pkg;
}

// Draws the generated page at 200 dpi with the fallback font, once
// untimed first (the first text drawing of the process scans the system
// font folders), then once per iteration.
void render_generated_page(benchmark::State& state, const std::shared_ptr<const ofd::OfdPackage>& pkg) {
  if (!pkg || !fallback_font()) {
    state.SkipWithError("no generated page or no fallback font");
    return;
  }
  ofd::render::RenderOptions options;
  options.scale = 200.0f / 25.4f;
  options.fallback_font = fallback_font();
  benchmark::DoNotOptimize(ofd::render::render_page_pixmap(*pkg, 0, 0, options));
  for (auto _ : state) {
    auto target = ofd::render::render_page_pixmap(*pkg, 0, 0, options);
    benchmark::DoNotOptimize(target);
  }
}

void BM_CjkPage2000Chars200dpi(benchmark::State& state) { render_generated_page(state, cjk_page()); }

// An A4 page of 1,000 text objects of four ideographs each (50 lines of
// 20), every object under a clip as producers write them: with `shared`
// the same page-sized clip in each (TransFlag false), else the object's own
// box. The fallback font draws the text.
std::shared_ptr<const ofd::OfdPackage> clipped_page(bool shared) {
  const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
  std::string content = "<ofd:Page " + ns + "><ofd:Content><ofd:Layer ID=\"2\">";
  std::uint32_t ch = 0x4E00;
  int id = 10;
  for (int line = 0; line < 50; ++line)
    for (int word = 0; word < 20; ++word) {
      const std::string text = ideographs(ch, 4);
      const double x = 15 + 9 * word, y = 20 + 5 * line;
      const std::string clip = shared ? "<ofd:Clips TransFlag=\"false\"><ofd:Clip><ofd:Area><ofd:Path Boundary=\"" +
                                            std::to_string(-x) + " " + std::to_string(-y) +
                                            " 210 297\"><ofd:AbbreviatedData>M 0 0 L 210 0 L 210 297 L 0 297 C"
                                            "</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip></ofd:Clips>"
                                      : "<ofd:Clips><ofd:Clip><ofd:Area><ofd:Path><ofd:AbbreviatedData>M 0 0 L 9 0 "
                                        "L 9 5 L 0 5 C</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip></ofd:Clips>";
      content += "<ofd:TextObject ID=\"" + std::to_string(id++) + "\" Boundary=\"" + std::to_string(x) + " " +
                 std::to_string(y) + " 9 5\" Font=\"3\" Size=\"2\">" + clip +
                 "<ofd:TextCode X=\"0\" Y=\"4\" DeltaX=\"g 3 2.2\">" + text + "</ofd:TextCode></ofd:TextObject>";
    }
  content += "</ofd:Layer></ofd:Content></ofd:Page>";
  return generated_package(content);
}

void BM_ClippedTextPage200dpi(benchmark::State& state, bool shared) {
  render_generated_page(state, clipped_page(shared));
}

void BM_RenderPreview96dpi(benchmark::State& state) { render_corpus(state, 3.7795276f); }
void BM_Render200dpi(benchmark::State& state) { render_corpus(state, 200.0f / 25.4f); }

BENCHMARK(BM_RenderPreview96dpi)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Render200dpi)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CjkPage2000Chars200dpi)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ClippedTextPage200dpi, one_page_clip, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ClippedTextPage200dpi, own_box_clips, false)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
