// JBIG2 decoding speed over the sample corpus, fed as the PDF side feeds
// it: globals, page data, then the end-of-page / end-of-file trailer.
//
//   BM_Jbig2Corpus     every stream of the manifest, one pass per iteration
//   BM_Jbig2Kind/<kind>    the streams holding a region kind: generic,
//                          refinement, text (with symbol dictionaries),
//                          halftone (with pattern dictionaries)
//   BM_Jbig2Stream/<name>  each stream whose page is larger than 1 Mpixel
//   BM_Jbig2VsReference  every stream decoded by this decoder and by
//                          libjbig2dec from the same bytes, interleaved in
//                          one run, the first of the two changing every
//                          round; prints ours / reference per stream, summed
//                          over the streams where both give the same page,
//                          and over all where the reference gives a page;
//                          the others are listed apart
//   BM_Jbig2Crafted/<bytes>  a hostile stream of that many bytes built to
//                          spend its whole work budget on the dearest work
//                          there is; counters give the budget and the work
//                          units spent
//
// Items processed are decoded page pixels. Without the corpus (set
// OFD_CORPUS_DIR) only the crafted streams are registered.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "bench/paired.h"
#include "codecs/jbig2/detail/jbig2_decode_impl.h"
#include "codecs/jbig2/jbig2.h"
#include "testsupport/corpus.h"

// libjbig2dec, the reference, last: its header defines `inline` away when
// the compiler has not defined it as a macro, which C++ headers after it
// would not survive.
#include <jbig2.h>
#undef inline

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
  Bytes input;            // globals, page data, trailer: what both decoders get
  bool over_cap = false;  // the manifest's page is beyond our caps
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
    std::string width, height, expected;
    std::getline(fields, width, '\t');
    std::getline(fields, height, '\t');
    std::getline(fields, expected, '\t');
    Stream s{name, {}, expected == "over-cap"};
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

// ---- the reference decoder -------------------------------------------------

void quiet_reference(void*, const char*, Jbig2Severity, uint32_t) {}

// The page as libjbig2dec gives it (rows of (width + 7) / 8 bytes, 1 =
// black), or nothing.
struct ReferencePage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes rows;
};

// The reference decodes the very bytes ours gets: the globals, the page
// data and the closing trailer, as one embedded segment stream (it gives
// the same pages for them as with the globals in a context of their own).
std::optional<ReferencePage> reference_decode(const Bytes& input) {
  Jbig2Ctx* ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, quiet_reference, nullptr);
  std::optional<ReferencePage> out;
  if (ctx == nullptr) return out;
  jbig2_data_in(ctx, input.data(), input.size());
  jbig2_complete_page(ctx);
  if (Jbig2Image* image = jbig2_page_out(ctx)) {
    ReferencePage r{image->width, image->height, {}};
    const std::size_t row = (std::size_t{image->width} + 7) / 8;
    for (std::uint32_t y = 0; y < image->height; ++y) {
      const std::uint8_t* from = image->data + std::size_t{y} * image->stride;
      r.rows.insert(r.rows.end(), from, from + row);
    }
    out = std::move(r);
    jbig2_release_page(ctx, image);
  }
  jbig2_ctx_free(ctx);
  return out;
}

// Same size and same pixels, spare bits aside.
bool same_page(const std::optional<ofd::codecs::jbig2::Jbig2Bitmap>& ours,
               const std::optional<ReferencePage>& ref) {
  if (!ours || !ref) return !ours && !ref;
  if (ours->width != ref->width || ours->height != ref->height) return false;
  const std::size_t row = (std::size_t{ours->width} + 7) / 8;
  const auto last_mask = static_cast<std::uint8_t>(0xFF << ((8 - ours->width % 8) % 8));
  for (std::uint32_t y = 0; y < ours->height; ++y) {
    for (std::size_t i = 0; i < row; ++i) {
      const std::uint8_t mask = i + 1 == row ? last_mask : 0xFF;
      if ((ours->data[y * ours->stride + i] ^ ref->rows[y * row + i]) & mask) return false;
    }
  }
  return true;
}

// Our result in words: the page size, or why there is none.
std::string our_outcome(const Bytes& input) {
  ofd::codecs::jbig2::Jbig2DecodeTrace trace;
  const auto page = ofd::codecs::jbig2::decode_jbig2_within(
      input, ofd::codecs::jbig2::work_budget_for(input.size()), &trace);
  if (page) return std::to_string(page->width) + " x " + std::to_string(page->height);
  if (trace.left_out != ofd::codecs::jbig2::LeftOutCoding::kNone) {
    return std::string("not decoded: ") + ofd::codecs::jbig2::left_out_coding_name(trace.left_out);
  }
  return "no page";
}

// Each stream: ours and the reference in rounds, the one that goes first
// changing every round, until the two together have run 60 ms, so that
// both see the same load on a shared machine and neither always meets the
// caches the other left. The ratio is summed time over summed time, over
// the streams where the reference gives a page: where it gives none it may
// have stopped at once, so those streams are timed but listed apart, as are
// the streams over our caps, which the reference (having no caps) is not
// given.
void BM_Jbig2VsReference(benchmark::State& state) {
  double ours_same = 0, ref_same = 0, ours_all = 0, ref_all = 0, worst = 0;
  std::string worst_name;
  int same = 0, compared = 0;
  std::vector<std::string> apart;
  for (auto _ : state) {
    std::printf("%-58s %10s %10s %7s\n", "stream", "ours ms", "ref ms", "ratio");
    for (const Stream& s : corpus()) {
      if (s.over_cap) {
        apart.push_back(s.name + ": over the caps (ours: " + our_outcome(s.input) +
                        "), not given to the reference");
        continue;
      }
      const auto ref_page = reference_decode(s.input);
      const bool equal = same_page(ofd::codecs::jbig2::decode_jbig2(s.input), ref_page);
      double ours = 0, ref = 0;
      int runs = 0;
      const auto time_ours = [&] {
        ours += bench::seconds_of(
            [&] { benchmark::DoNotOptimize(ofd::codecs::jbig2::decode_jbig2(s.input)); });
      };
      const auto time_ref = [&] {
        ref += bench::seconds_of([&] { benchmark::DoNotOptimize(reference_decode(s.input)); });
      };
      while (runs < 2 || (ours + ref < 0.06 && runs < 1000)) {
        if (runs % 2 == 0) {
          time_ours();
          time_ref();
        } else {
          time_ref();
          time_ours();
        }
        ++runs;
      }
      ours /= runs;
      ref /= runs;
      const std::string note = !ref_page ? "  (reference: no page; ours: " + our_outcome(s.input) + ")"
                               : equal   ? std::string()
                                         : "  (pages differ; ours: " + our_outcome(s.input) + ")";
      std::printf("%-58s %10.3f %10.3f %7.2f%s\n", s.name.c_str(), ours * 1e3, ref * 1e3,
                  ours / ref, note.c_str());
      std::fflush(stdout);
      if (!ref_page) {
        apart.push_back(s.name + ": the reference gives no page (ours: " + our_outcome(s.input) +
                        ")");
        continue;
      }
      ++compared;
      ours_all += ours;
      ref_all += ref;
      if (equal) {
        ++same;
        ours_same += ours;
        ref_same += ref;
        if (ours / ref > worst) {
          worst = ours / ref;
          worst_name = s.name;
        }
      }
    }
    std::printf(
        "same page on %d of %d streams with a reference page: ours / reference %.3f "
        "(all %d: %.3f); worst %s %.2f\n",
        same, compared, ours_same / ref_same, compared, ours_all / ref_all, worst_name.c_str(),
        worst);
    std::printf("%zu streams apart (not in the ratios):\n", apart.size());
    for (const std::string& a : apart) std::printf("  %s\n", a.c_str());
  }
  state.counters["ratio_same"] = ours_same / ref_same;
  state.counters["ratio_all"] = ours_all / ref_all;
  state.counters["worst"] = worst;
  state.counters["apart"] = static_cast<double>(apart.size());
}

// ---- crafted hostile streams ----------------------------------------------

using ofd::base::put_u32;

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
  ofd::codecs::jbig2::Jbig2DecodeTrace trace;
  for (auto _ : state) {
    const auto page = ofd::codecs::jbig2::decode_jbig2_within(input, budget, &trace);
    benchmark::DoNotOptimize(page);
  }
  state.counters["bytes"] = static_cast<double>(input.size());
  state.counters["budget"] = static_cast<double>(budget);
  state.counters["work"] = static_cast<double>(trace.work);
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
  benchmark::RegisterBenchmark("BM_Jbig2VsReference", BM_Jbig2VsReference)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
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
