// JBIG2 decoding speed over the sample corpus, fed as the PDF side feeds
// it: globals, page data, then the end-of-page / end-of-file trailer.
//
//   BM_Jbig2Corpus     every stream of the manifest, one pass per iteration
//   BM_Jbig2Kind/<kind>    the streams holding a region kind: generic,
//                          refinement, text (with symbol dictionaries),
//                          halftone (with pattern dictionaries)
//   BM_Jbig2Stream/<name>  each stream whose page is larger than 1 Mpixel
//
// Items processed are decoded page pixels. Without the corpus (set
// OFD_CORPUS_DIR) nothing is registered.
#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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
