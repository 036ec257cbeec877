// Seal pictures and blend compositing, one thread.
//
// BM_StampPictureMade: every seal of the signed sample packages made from
// its SignedValue.dat with the cache emptied first (SES parse, decode or
// nested OFD rendering, knock-out, crop). BM_StampPictureCached: the same
// lookups once the pictures are cached, which is what every further page
// showing the seal pays; the fallback font is a large CJK font buffer, so a
// key that hashed the font on every page would show here
// (BM_HashFallbackFont is that cost). BM_BlendA4: a
// Multiply composite of two A4 pages at 3.78 px/mm (the PDF to OFD
// flattening resolution). Skips (reports an error) when the sample corpus
// is absent.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "base/byte_buffer.h"
#include "base/siphash.h"
#include "core/document/package_reader.h"
#include "render/blend/blend_rgba.h"
#include "render/stamp/stamp_cache.h"
#include "render/walk/draw_stamps.h"
#include "testsupport/corpus.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Every SignedValue.dat of the corpus.
const std::vector<ofd::render::StampBytes>& seal_values() {
  static const std::vector<ofd::render::StampBytes> all = [] {
    std::vector<ofd::render::StampBytes> out;
    for (const auto& f : testsupport::corpus_files("ofd", ".ofd")) {
      const Bytes bytes = read_all(f);
      auto pkg = ofd::read_package(bytes);
      if (!pkg) continue;
      for (const auto& [path, part] : pkg->parts)
        if (path.ends_with("SignedValue.dat")) out.push_back(part);
    }
    return out;
  }();
  return all;
}

// The fallback font: a system CJK font when there is one (about 20 MB),
// else 16 MiB of filler; only its bytes matter to the key.
ofd::render::FontData fallback_font() {
  static const ofd::render::FontData font = [] {
    const std::filesystem::path cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    Bytes bytes = std::filesystem::exists(cjk) ? read_all(cjk) : Bytes(16u << 20, 0x5A);
    return ofd::base::share_bytes(std::move(bytes));
  }();
  return font;
}

const ofd::render::RenderContext& context() {
  static const ofd::OfdPackage package = [] {
    ofd::OfdPackage p;
    p.documents.emplace_back();
    return p;
  }();
  static const ofd::render::RenderContext ctx = [] {
    ofd::render::RenderOptions options;
    options.fallback_font = fallback_font();
    return *ofd::render::build_render_context(package, 0, 0, options);
  }();
  return ctx;
}

void stamp_pictures(benchmark::State& state, bool cached) {
  const auto& values = seal_values();
  if (values.empty()) {
    state.SkipWithError("sample corpus not found (set OFD_CORPUS_DIR)");
    return;
  }
  const auto& ctx = context();
  std::size_t made = 0;
  ofd::render::clear_stamp_cache();
  for (const auto& v : values) made += ofd::render::stamp_picture(ctx, v) != nullptr;
  for (auto _ : state) {
    if (!cached) ofd::render::clear_stamp_cache();
    for (const auto& v : values) benchmark::DoNotOptimize(ofd::render::stamp_picture(ctx, v));
  }
  state.counters["values"] = static_cast<double>(values.size());
  state.counters["pictures"] = static_cast<double>(made);
  // Seconds per signature value, pictures and non-seal values together.
  state.counters["s_per_value"] = benchmark::Counter(
      static_cast<double>(values.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  ofd::render::clear_stamp_cache();
}

void BM_StampPictureMade(benchmark::State& state) { stamp_pictures(state, false); }
void BM_StampPictureCached(benchmark::State& state) { stamp_pictures(state, true); }

// For comparison: what hashing the fallback font once per page would cost.
void BM_HashFallbackFont(benchmark::State& state) {
  const auto font = fallback_font();
  for (auto _ : state) benchmark::DoNotOptimize(ofd::base::siphash13(*font));
  state.counters["MiB"] = static_cast<double>(font->size()) / (1024.0 * 1024.0);
}

void BM_BlendA4(benchmark::State& state) {
  const std::uint32_t w = 794, h = 1123;  // 210 x 297 mm at 3.78 px/mm
  Bytes backdrop, source;
  for (std::uint32_t i = 0; i < w * h; ++i) {
    backdrop.insert(backdrop.end(), {200, 100, 50, 255});
    source.insert(source.end(), {static_cast<std::uint8_t>(i), 200, 255, static_cast<std::uint8_t>(i >> 3)});
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(ofd::render::blend_rgba(backdrop, source, w, h, ofd::render::BlendMode::Multiply));
  state.counters["Mpixel_per_s"] =
      benchmark::Counter(static_cast<double>(w) * h / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_StampPictureMade)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampPictureCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HashFallbackFont)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendA4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
