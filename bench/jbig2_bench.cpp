// JBIG2 decoding speed over the sample corpus, fed as the PDF side feeds
// it: globals, page data, then the end-of-page / end-of-file trailer.
//
//   BM_Jbig2Corpus     every stream of the manifest, one pass per iteration
//   BM_Jbig2Kind/<kind>    the streams holding a region kind: generic,
//                          refinement, text (with symbol dictionaries),
//                          halftone (with pattern dictionaries)
//   BM_Jbig2Stream/<name>  each stream whose page is larger than 1 Mpixel
//   BM_Jbig2Crafted/<bytes>  a hostile stream of that many bytes built to
//                          spend its whole work budget on the dearest work
//                          there is; counters give the budget and the work
//                          units spent
//
// Items processed are decoded page pixels. Without the corpus (set
// OFD_CORPUS_DIR) only the crafted streams are registered.
#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/jbig2/detail/jbig2_decode_impl.h"
#include "codecs/jbig2/jbig2.h"
#include "testsupport/corpus.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 21> kTrailer = {0x00, 0x00, 0x00, 0x03, 0x31, 0x00, 0x01,
                                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                   0x04, 0x33, 0x01, 0x00, 0x00, 0x00, 0x00};

Bytes read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Stream {
  std::string name;
  Bytes input;
};

// Region kinds, by the segment types that carry them.
struct Kind {
  const char* name;
  std::vector<unsigned> types;
};
const Kind kKinds[] = {
    {"generic", {36, 38, 39}},
    {"refinement", {40, 42, 43}},
    {"text", {6, 7}},
    {"halftone", {20, 22, 23}},
};

bool has_kind(const Stream& s, const Kind& k) {
  // Without the trailer, whose end-of-file half is no segment header.
  const std::span<const std::uint8_t> segments(s.input.data(), s.input.size() - kTrailer.size());
  const auto parsed = ofd::codecs::jbig2::parse_jbig2_segments(segments);
  if (!parsed) return false;
  for (const auto& seg : parsed->first) {
    for (unsigned t : k.types) {
      if (seg.seg_type == t) return true;
    }
  }
  return false;
}

std::vector<Stream> load_corpus() {
  std::vector<Stream> out;
  const auto dir = testsupport::corpus_dir();
  if (!dir) return out;
  std::ifstream manifest(*dir / "jbig2" / "MANIFEST.tsv");
  std::string line;
  while (std::getline(manifest, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    std::string globals;
    std::getline(fields, name, '\t');
    std::getline(fields, globals, '\t');
    Stream s{name, {}};
    if (globals != "-") s.input = read_file(*dir / "jbig2" / globals);
    const Bytes page = read_file(*dir / "jbig2" / (name + ".jb2"));
    s.input.insert(s.input.end(), page.begin(), page.end());
    s.input.insert(s.input.end(), kTrailer.begin(), kTrailer.end());
    out.push_back(std::move(s));
  }
  return out;
}

const std::vector<Stream>& corpus() {
  static const std::vector<Stream> streams = load_corpus();
  return streams;
}

std::int64_t decode_pixels(const Bytes& input) {
  const auto page = ofd::codecs::jbig2::decode_jbig2(input);
  benchmark::DoNotOptimize(page);
  return page ? std::int64_t{page->width} * page->height : 0;
}

void BM_Jbig2Corpus(benchmark::State& state) {
  std::int64_t pixels = 0;
  for (auto _ : state) {
    for (const Stream& s : corpus()) pixels += decode_pixels(s.input);
  }
  state.SetItemsProcessed(pixels);
}

// ---- crafted hostile streams ----------------------------------------------

void put_u32(Bytes& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A segment header (short forms, no referred-to segments, page 1) and data.
void put_segment(Bytes& out, std::uint32_t number, std::uint8_t type, const Bytes& data) {
  put_u32(out, number);
  out.push_back(type);
  out.push_back(0x00);
  out.push_back(0x01);
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

// Immediate generic region data, template 0 with its AT pixels spread out,
// no typical prediction, `coded` bytes of noise: the arithmetic decoder's
// slowest pixels, and after the noise it keeps decoding invented bits.
Bytes noisy_generic_region(std::uint32_t width, std::uint32_t height, std::size_t coded,
                           std::uint32_t& seed) {
  Bytes d;
  put_u32(d, width);
  put_u32(d, height);
  put_u32(d, 0);
  put_u32(d, 0);
  d.push_back(0x02);  // XOR, so every region changes the page
  d.push_back(0x00);  // arithmetic, template 0
  for (std::uint8_t b : {0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE}) d.push_back(b);
  for (std::size_t i = 0; i < coded; ++i) {
    seed = seed * 1664525u + 1013904223u;
    d.push_back(static_cast<std::uint8_t>(seed >> 24));
  }
  return d;
}

// A stream of `size` bytes: a square page of at most a sixteenth of the
// budget of `size` bytes, then generic regions as wide as the page (each
// charged twice its area: decoded, then placed) for as much of the budget
// as they fit, padded with noise to `size`.
Bytes crafted_stream(std::size_t size) {
  constexpr std::size_t kRegionBytes = 11 + 18 + 8;  // header, info and flags, AT
  const std::uint64_t budget = ofd::codecs::jbig2::work_budget_for(size);
  std::uint32_t side = 64;
  while (std::uint64_t{side} * side * 16 <= budget) side *= 2;
  Bytes page_info;
  put_u32(page_info, side);
  put_u32(page_info, side);
  put_u32(page_info, 0);
  put_u32(page_info, 0);
  for (std::uint8_t b : {0x00, 0x00, 0x00}) page_info.push_back(b);
  Bytes out;
  put_segment(out, 0, 48, page_info);
  std::uint64_t left = budget - (std::uint64_t{side} * side + 63) / 64;  // the page fill
  std::vector<std::uint32_t> rows;
  while (left >= 2 * side && out.size() + (rows.size() + 1) * kRegionBytes <= size) {
    // Regions may run below the page: the rows off the page are decoded
    // and charged all the same.
    const std::uint64_t r = std::min<std::uint64_t>(0x4000000 / side, left / (2 * side));
    rows.push_back(static_cast<std::uint32_t>(r));
    left -= 2 * side * r;
  }
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t room = size - out.size() - (rows.size() - i) * kRegionBytes;
    const std::size_t coded = i + 1 == rows.size() ? room : std::min<std::size_t>(room, 16);
    put_segment(out, static_cast<std::uint32_t>(i + 1), 38,
                noisy_generic_region(side, rows[i], coded, seed));
  }
  return out;
}

void BM_Jbig2Crafted(benchmark::State& state) {
  const Bytes input = crafted_stream(static_cast<std::size_t>(state.range(0)));
  const std::uint64_t budget = ofd::codecs::jbig2::work_budget_for(input.size());
  std::uint64_t work = 0;
  for (auto _ : state) {
    const auto page = ofd::codecs::jbig2::decode_jbig2_within(input, budget, &work);
    benchmark::DoNotOptimize(page);
  }
  state.counters["bytes"] = static_cast<double>(input.size());
  state.counters["budget"] = static_cast<double>(budget);
  state.counters["work"] = static_cast<double>(work);
}
BENCHMARK(BM_Jbig2Crafted)
    ->Arg(100)
    ->Arg(454)
    ->Arg(4096)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond);

const bool kRegistered = [] {
  if (corpus().empty()) return false;
  benchmark::RegisterBenchmark("BM_Jbig2Corpus", BM_Jbig2Corpus)->Unit(benchmark::kMillisecond);
  for (const Kind& k : kKinds) {
    std::vector<const Stream*> streams;
    for (const Stream& s : corpus()) {
      if (has_kind(s, k)) streams.push_back(&s);
    }
    benchmark::RegisterBenchmark((std::string("BM_Jbig2Kind/") + k.name).c_str(),
                                 [streams](benchmark::State& state) {
                                   std::int64_t pixels = 0;
                                   for (auto _ : state) {
                                     for (const Stream* s : streams)
                                       pixels += decode_pixels(s->input);
                                   }
                                   state.SetItemsProcessed(pixels);
                                 })
        ->Unit(benchmark::kMillisecond);
  }
  for (const Stream& s : corpus()) {
    if (decode_pixels(s.input) < 1000000) continue;
    benchmark::RegisterBenchmark(("BM_Jbig2Stream/" + s.name).c_str(),
                                 [&s](benchmark::State& state) {
                                   std::int64_t pixels = 0;
                                   for (auto _ : state) pixels += decode_pixels(s.input);
                                   state.SetItemsProcessed(pixels);
                                 })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
