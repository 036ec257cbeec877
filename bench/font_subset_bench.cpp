// TrueType subsetting of a large CJK font (WenQuanYi Zen Hei, face 0 of its
// collection) to one page of text, by text and by glyph id; the Unicode
// cmap repair of the subset; and the composite walk over DejaVu Sans, which
// reads every glyph and needs no repair. Fonts that are not installed skip
// their benchmark.
#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "fonts/sfnt/cmap_repair.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/subset/composite_repair.h"
#include "fonts/subset/truetype_subset.h"

namespace {

using namespace ofd::fonts;
using Bytes = std::vector<std::uint8_t>;

std::optional<Bytes> read_font(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::optional<Bytes>& zenhei() {
  static const auto font = read_font("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc");
  return font;
}

// One page: 40 lines of 30 characters, a common sentence mixed with
// ideographs spread over the CJK block by a fixed generator, so that about
// 600 different characters occur.
std::u32string page_chars() {
  const std::u32string sentence =
      U"开放版式文档格式转换为便携文档格式时，嵌入的字体只保留用到的字形。";
  std::u32string out;
  std::uint32_t state = 12345;
  for (int line = 0; line < 40; ++line) {
    for (int i = 0; i < 30; ++i) {
      state = state * 1103515245u + 12345u;
      const char32_t c = (i % 2 == 0) ? sentence[(line * 15 + i / 2) % sentence.size()]
                                      : static_cast<char32_t>(0x4E00 + (state >> 8) % 0x5000);
      out += c;
    }
    out += U'\n';
  }
  return out;
}

std::string page_text() {
  std::string out;
  for (char32_t c : page_chars()) ofd::base::append_utf8(out, c);
  return out;
}

void BM_SubsetZenHeiByText(benchmark::State& state) {
  if (!zenhei()) return state.SkipWithError("WenQuanYi Zen Hei not installed");
  const std::string text = page_text();
  std::size_t out_size = 0, glyphs = 0;
  for (auto _ : state) {
    auto s = subset_truetype(*zenhei(), 0, text);
    if (!s) return state.SkipWithError(s.error().message.c_str());
    out_size = s->data.size();
    glyphs = s->glyph_count;
    benchmark::DoNotOptimize(s->data.data());
  }
  state.counters["font_bytes"] = static_cast<double>(zenhei()->size());
  state.counters["subset_bytes"] = static_cast<double>(out_size);
  state.counters["glyphs"] = static_cast<double>(glyphs);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * zenhei()->size()));
}
BENCHMARK(BM_SubsetZenHeiByText)->Unit(benchmark::kMillisecond);

void BM_SubsetZenHeiByGlyph(benchmark::State& state) {
  if (!zenhei()) return state.SkipWithError("WenQuanYi Zen Hei not installed");
  auto face = load_face(*zenhei(), 0);
  if (!face) return state.SkipWithError("face does not parse");
  std::vector<std::uint16_t> glyphs;
  for (char32_t c : page_chars())
    if (auto g = face->glyph_for_char(c)) glyphs.push_back(*g);
  for (auto _ : state) {
    auto s = subset_truetype_glyphs(*zenhei(), 0, glyphs);
    if (!s) return state.SkipWithError(s.error().message.c_str());
    benchmark::DoNotOptimize(s->data.data());
  }
}
BENCHMARK(BM_SubsetZenHeiByGlyph)->Unit(benchmark::kMillisecond);

void BM_AddUnicodeCmapToSubset(benchmark::State& state) {
  if (!zenhei()) return state.SkipWithError("WenQuanYi Zen Hei not installed");
  auto s = subset_truetype(*zenhei(), 0, page_text());
  if (!s) return state.SkipWithError(s.error().message.c_str());
  // Shift every mapping by one glyph so that a repair is needed.
  UnicodeToGlyph wanted;
  for (const auto& [c, g] : s->char_to_glyph)
    wanted[c] = static_cast<std::uint16_t>(g + 1 < s->glyph_count ? g + 1 : 1);
  for (auto _ : state) {
    auto r = add_unicode_cmap(s->data, wanted);
    if (!r) return state.SkipWithError(r.error().message.c_str());
    benchmark::DoNotOptimize(r->has_value());
  }
}
BENCHMARK(BM_AddUnicodeCmapToSubset)->Unit(benchmark::kMicrosecond);

void BM_CompositeWalkDejaVu(benchmark::State& state) {
  static const auto font = read_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (!font) return state.SkipWithError("DejaVu Sans not installed");
  for (auto _ : state) benchmark::DoNotOptimize(repair_composite_glyphs(*font).has_value());
}
BENCHMARK(BM_CompositeWalkDejaVu)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
