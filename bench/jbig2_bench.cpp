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
//   BM_Jbig2Hostile/<kind>/<bytes>  a hostile stream of that many bytes
//                          built to spend its whole work budget on one kind
//                          of work (4096 bytes: the budget's ceiling);
//                          counters give the budget, the work units spent,
//                          the time a unit took and the time the ceiling
//                          would take at that rate. "symbol" is the dearest
//                          stream known; the limits note in codecs/limits.h
//                          quotes it
//   BM_Jbig2Hostile/<kind>/coded  the same for a stream of exactly coded
//                          data (coin flips, megabytes long, at the
//                          ceiling; or long integers, short of it)
//
// Items processed are decoded page pixels. Without the corpus (set
// OFD_CORPUS_DIR) only the hostile streams are registered.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_order.h"
#include "bench/paired.h"
#include "codecs/jbig2/detail/integer_decoder.h"
#include "codecs/jbig2/detail/jbig2_decode_impl.h"
#include "codecs/jbig2/jbig2.h"
#include "codecs/limits.h"
#include "codecs/tests/jbig2_test_streams.h"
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
      const std::string note = !ref_page
                                   ? "  (reference: no page; ours: " + our_outcome(s.input) + ")"
                               : equal ? std::string()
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

// ---- hostile streams --------------------------------------------------------

using ofd::base::put_u32;
using ofd::codecs::jbig2::kArithmeticPixelWork;
using ofd::codecs::jbig2::work_budget_for;

// A little generator of noise bytes, the same on every run.
struct Noise {
  std::uint32_t seed = 12345;
  std::uint8_t next() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(seed >> 24);
  }
  void fill(Bytes& out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(next());
  }
};

// The template 0 AT pixels at their nominal places, (3, -1), (-3, -1),
// (2, -2), (-2, -2), as signed bytes.
constexpr std::array<std::uint8_t, 8> kNominalAt = {0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE};

using Contexts = std::vector<ofd::codecs::jbig2::MqContext>;

std::vector<ofd::codecs::jbig2::AtPixel> nominal_at() {
  std::vector<ofd::codecs::jbig2::AtPixel> at;
  for (std::size_t i = 0; i < kNominalAt.size(); i += 2) {
    at.push_back(
        {static_cast<std::int8_t>(kNominalAt[i]), static_cast<std::int8_t>(kNominalAt[i + 1])});
  }
  return at;
}

// Segment 1: a dictionary of `symbol` alone (generic coding, template 0,
// nominal AT pixels), exported.
Bytes one_symbol_dictionary(const ofd::codecs::jbig2::Jbig2Bitmap& symbol) {
  Bytes d = {0x00, 0x00};
  d.insert(d.end(), kNominalAt.begin(), kNominalAt.end());
  put_u32(d, 1);
  put_u32(d, 1);
  jbig2_test::MqEncoder enc;
  Contexts iadh(ofd::codecs::jbig2::kIaxContexts), iadw(iadh), iaex(iadh), generic(65536);
  jbig2_test::encode_int(enc, iadh, symbol.height);
  jbig2_test::encode_int(enc, iadw, symbol.width);
  jbig2_test::encode_generic_into(enc, generic, symbol, 0, false, nominal_at());
  jbig2_test::encode_int(enc, iadw, std::nullopt);
  jbig2_test::encode_int(enc, iaex, 0);
  jbig2_test::encode_int(enc, iaex, 1);
  const Bytes coded = enc.finish();
  d.insert(d.end(), coded.begin(), coded.end());
  return jbig2_test::segment(1, 0, d);
}

Bytes white_symbol_dictionary() {
  return one_symbol_dictionary(ofd::codecs::jbig2::make_bitmap(1024, 1024, 0));
}

Bytes black_dot_dictionary() {
  ofd::codecs::jbig2::Jbig2Bitmap black = ofd::codecs::jbig2::make_bitmap(1, 1, 0);
  ofd::codecs::jbig2::set_pixel(black, 0, 0, 1);
  return one_symbol_dictionary(black);
}

// Arithmetic coded data that starts with what `prefix` encodes and goes on
// with noise: the decoder reads the prefix exactly and then whatever the
// noise makes of the rest. About `noise` bytes follow the prefix.
template <typename Prefix>
Bytes coded_then_noise(Prefix prefix, std::size_t noise, Noise& rng) {
  jbig2_test::MqEncoder enc;
  prefix(enc);
  Contexts junk(64);
  for (std::size_t i = 0; i < noise * 8; ++i) {
    const unsigned slot = rng.next() & 63;
    const int bit = rng.next() & 1;
    enc.encode(bit, junk[slot]);
  }
  Bytes out = enc.finish();
  out.resize(out.size() - 2);  // no end marker: the noise runs on
  return out;
}

// The same, the prefix being IAx integers, each with contexts of its own.
Bytes coded_ints_then_noise(const std::vector<std::int64_t>& ints, std::size_t noise, Noise& rng) {
  return coded_then_noise(
      [&](jbig2_test::MqEncoder& enc) {
        for (std::int64_t v : ints) {
          Contexts cx(ofd::codecs::jbig2::kIaxContexts);
          jbig2_test::encode_int(enc, cx, v);
        }
      },
      noise, rng);
}

Bytes page_info(std::uint32_t w, std::uint32_t h) {
  Bytes d;
  put_u32(d, w);
  put_u32(d, h);
  put_u32(d, 0);
  put_u32(d, 0);
  for (std::uint8_t b : {0x00, 0x00, 0x00}) d.push_back(b);
  return d;
}

Bytes region_info(std::uint32_t w, std::uint32_t h, std::uint8_t op = 0) {
  Bytes d;
  put_u32(d, w);
  put_u32(d, h);
  put_u32(d, 0);
  put_u32(d, 0);
  d.push_back(op);
  return d;
}

// Appends segments made by `next` (given its number) while the budget and
// the bytes last; each is charged about `cost` units. Pads with noise.
template <typename Next>
Bytes repeat_segments(Bytes out, std::size_t size, std::uint64_t cost, std::uint32_t first,
                      Next next) {
  constexpr std::size_t kHeader = 11;
  std::uint64_t left = work_budget_for(size);
  std::uint32_t n = first;
  for (; left >= cost; ++n) {
    Bytes seg = next(n);
    if (out.size() + seg.size() + kHeader > size) break;
    out.insert(out.end(), seg.begin(), seg.end());
    left -= cost;
  }
  // The rest is an extension segment (passed over) of noise.
  Bytes pad;
  Noise rng{99};
  if (out.size() + kHeader <= size) rng.fill(pad, size - out.size() - kHeader);
  if (out.size() + kHeader <= size)
    out = jbig2_test::concat({out, jbig2_test::segment(n, 62, pad)});
  return out;
}

// Page regions: generic regions as wide as the page, template 0 over noise
// (the arithmetic decoder's slowest pixels), XOR so that every region
// changes the page.
Bytes hostile_generic(std::size_t size) {
  const std::uint32_t side = 4096;
  const std::uint32_t rows = 1024;
  Bytes out = jbig2_test::segment(0, 48, page_info(side, side));
  Noise rng;
  const std::uint64_t cost = (kArithmeticPixelWork + 1) * side * rows;  // decoded, placed
  return repeat_segments(out, size, cost, 1, [&](std::uint32_t n) {
    Bytes d = region_info(side, rows, 2);
    d.push_back(0x00);
    d.insert(d.end(), kNominalAt.begin(), kNominalAt.end());
    rng.fill(d, 16);
    return jbig2_test::segment(n, 38, d);
  });
}

// Symbol dictionaries of one generic-coded symbol each, as large as a
// generic symbol may be, not exported, all with the same coded data: the
// integers IADH 1024 and IADW 1024, then 4 bytes of noise, past which the
// arithmetic decoder invents the data. Of 800 such noises (seeds 1 to 200,
// 4 to 32 bytes) this one made the dearest symbol, about twice the mean
// time a pixel: the dearest stream known.
Bytes hostile_symbol(std::size_t size) {
  Bytes out = jbig2_test::segment(0, 48, page_info(64, 64));
  Noise rng{99};
  const Bytes coded = coded_ints_then_noise({1024, 1024}, 4, rng);
  return repeat_segments(out, size, kArithmeticPixelWork << 20, 1, [&](std::uint32_t n) {
    Bytes d = {0x00, 0x00};
    d.insert(d.end(), kNominalAt.begin(), kNominalAt.end());
    put_u32(d, 0);
    put_u32(d, 1);
    d.insert(d.end(), coded.begin(), coded.end());
    return jbig2_test::segment(n, 0, d);
  });
}

// Segment `n`: a dictionary of one new symbol, not exported, coded by
// refinement or aggregation (SDREFAGG, templates 0, SDRAT (-1, -1) twice)
// in `coded`, on the symbols of segment 1.
Bytes refining_dictionary(std::uint32_t n, const Bytes& coded) {
  Bytes d = {0x00, 0x02};
  d.insert(d.end(), kNominalAt.begin(), kNominalAt.end());
  for (std::uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF}) d.push_back(b);
  put_u32(d, 0);
  put_u32(d, 1);
  d.insert(d.end(), coded.begin(), coded.end());
  return jbig2_test::segment_referring(static_cast<std::uint8_t>(n), 0, {1}, d);
}

// A dictionary exporting one white 1024 x 1024 symbol, then dictionaries
// that each refine it once (REFAGGNINST 1, ID 0, RDX and RDY 0) from noise.
Bytes hostile_symbol_refinement(std::size_t size) {
  Noise rng;
  Bytes out = jbig2_test::concat(
      {jbig2_test::segment(0, 48, page_info(64, 64)), white_symbol_dictionary()});
  const Bytes coded = coded_then_noise(
      [](jbig2_test::MqEncoder& enc) {
        Contexts iadh(ofd::codecs::jbig2::kIaxContexts), iadw(iadh), iaai(iadh), iardx(iadh),
            iardy(iadh), iaid(ofd::codecs::jbig2::iaid_context_count(1));
        jbig2_test::encode_int(enc, iadh, 1024);
        jbig2_test::encode_int(enc, iadw, 1024);
        jbig2_test::encode_int(enc, iaai, 1);
        jbig2_test::encode_iaid(enc, iaid, 1, 0);
        jbig2_test::encode_int(enc, iardx, 0);
        jbig2_test::encode_int(enc, iardy, 0);
      },
      8, rng);
  return repeat_segments(out, size, kArithmeticPixelWork << 20, 2,
                         [&](std::uint32_t n) { return refining_dictionary(n, coded); });
}

// A bitmap of fair coin flips: what coding cannot compress, and what the
// arithmetic decoder decodes slowest when it is coded exactly.
ofd::codecs::jbig2::Jbig2Bitmap coin_flips(std::uint32_t w, std::uint32_t h, Noise& rng) {
  ofd::codecs::jbig2::Jbig2Bitmap b = ofd::codecs::jbig2::make_bitmap(w, h, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) ofd::codecs::jbig2::set_pixel(b, x, y, rng.next() >> 7);
  }
  return b;
}

// Segments from `next` (given its number) while the budget of a stream at
// the ceiling lasts, each charged about `cost`: for streams of exactly
// coded data, which are larger than the few kilobytes the ceiling needs.
template <typename Next>
Bytes repeat_to_ceiling(Bytes out, std::uint64_t cost, std::uint32_t first, Next next) {
  for (std::uint64_t left = ofd::codecs::jbig2::kWorkBudgetCeiling; left >= cost; left -= cost)
    out = jbig2_test::concat({out, next(first++)});
  return out;
}

// Refinement template 0 AT pixels as the hostile streams give them (SDRAT,
// GRAT): (-1, -1) twice.
const std::vector<ofd::codecs::jbig2::AtPixel> kRefinementAt = {{-1, -1}, {-1, -1}};

// After the white symbol's dictionary, dictionaries of one aggregate
// symbol of 1024 x 1024 each (SDREFAGG, REFAGGNINST kInstances), every
// instance the white symbol refined into coin flips, coded exactly: each
// instance decodes a whole 1024 x 1024 refinement at the slowest rate and
// is placed on the symbol. All dictionaries carry the same data and start
// from fresh contexts, so each decodes the same. kInstances instances
// cost 3 + 1 units a pixel each and their BYTEINs, and the symbol's bitmap
// one more.
Bytes hostile_symbol_aggregate(std::size_t) {
  constexpr std::uint32_t kSide = 1024;
  constexpr unsigned kInstances = 4;
  namespace j = ofd::codecs::jbig2;
  Noise rng{7};
  const j::Jbig2Bitmap white = j::make_bitmap(kSide, kSide, 0);
  jbig2_test::MqEncoder enc;
  Contexts iadh(j::kIaxContexts), iadw(iadh), iaai(iadh), iaex(iadh), iadt(iadh), iafs(iadh),
      iads(iadh), iari(iadh), iardw(iadh), iardh(iadh), iardx(iadh), iardy(iadh),
      iaid(j::iaid_context_count(1)), refinement(8192);
  jbig2_test::encode_int(enc, iadh, kSide);
  jbig2_test::encode_int(enc, iadw, kSide);
  jbig2_test::encode_int(enc, iaai, kInstances);
  jbig2_test::encode_int(enc, iadt, 0);  // STRIPT
  jbig2_test::encode_int(enc, iadt, 0);  // the strip's DT
  jbig2_test::encode_int(enc, iafs, 0);
  for (unsigned i = 0; i < kInstances; ++i) {
    if (i > 0) jbig2_test::encode_int(enc, iads, -std::int64_t{kSide - 1});  // back to S 0
    jbig2_test::encode_iaid(enc, iaid, 1, 0);
    jbig2_test::encode_int(enc, iari, 1);
    for (Contexts* cx : {&iardw, &iardh, &iardx, &iardy}) jbig2_test::encode_int(enc, *cx, 0);
    jbig2_test::encode_refinement(enc, refinement, coin_flips(kSide, kSide, rng), white, 0, 0, 0,
                                  kRefinementAt);
  }
  jbig2_test::encode_int(enc, iads, std::nullopt);  // the strip ends
  jbig2_test::encode_int(enc, iadw, std::nullopt);  // the height class ends
  jbig2_test::encode_int(enc, iaex, 2);             // neither symbol exported
  const Bytes coded = enc.finish();
  Bytes out = jbig2_test::concat(
      {jbig2_test::segment(0, 48, page_info(64, 64)), white_symbol_dictionary()});
  const std::uint64_t pixels = std::uint64_t{kSide} * kSide;
  const std::uint64_t cost = pixels + kInstances * (kArithmeticPixelWork + 1) * pixels;
  return repeat_to_ceiling(out, cost, 2,
                           [&](std::uint32_t n) { return refining_dictionary(n, coded); });
}

// A dictionary of one black 1 x 1 symbol, then a text region of `count`
// instances of it in 8 strips, coded exactly, every integer the same long
// one (`big` for IADS, IARDX and IARDY; IAIT 5), refined (template 1, RDW
// and RDH 0) or not: the instances cost their integers' decisions, which
// adapted contexts code in next to no bytes. The stream stops short of the
// ceiling; s_at_ceiling gives what the ceiling would take.
Bytes hostile_text_integers(bool refine, std::int64_t big, std::uint32_t count) {
  namespace j = ofd::codecs::jbig2;
  jbig2_test::MqEncoder enc;
  Contexts iadt(j::kIaxContexts), iafs(iadt), iads(iadt), iait(iadt), iari(iadt), iardw(iadt),
      iardh(iadt), iardx(iadt), iardy(iadt), refinement(1024);
  jbig2_test::encode_int(enc, iadt, 0);
  jbig2_test::encode_int(enc, iadt, 0);
  jbig2_test::encode_int(enc, iafs, 0);
  j::Jbig2Bitmap black = j::make_bitmap(1, 1, 0);
  j::set_pixel(black, 0, 0, 1);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i > 0) jbig2_test::encode_int(enc, iads, big);
    jbig2_test::encode_int(enc, iait, 5);  // within the 8 strips' T
    if (refine) {
      jbig2_test::encode_int(enc, iari, 1);
      jbig2_test::encode_int(enc, iardw, 0);
      jbig2_test::encode_int(enc, iardh, 0);
      jbig2_test::encode_int(enc, iardx, big);
      jbig2_test::encode_int(enc, iardy, big);
      jbig2_test::encode_refinement(enc, refinement, black, black, 1, 0, 0, {});
    }
  }
  jbig2_test::encode_int(enc, iads, std::nullopt);
  const Bytes coded = enc.finish();
  Bytes out =
      jbig2_test::concat({jbig2_test::segment(0, 48, page_info(64, 64)), black_dot_dictionary()});
  const std::uint16_t flags = refine ? 0x801E : 0x001C;  // 8 strips, TOPLEFT; SBREFINE template 1
  Bytes d = region_info(64, 64);
  d.push_back(static_cast<std::uint8_t>(flags >> 8));
  d.push_back(static_cast<std::uint8_t>(flags));
  put_u32(d, count);
  d.insert(d.end(), coded.begin(), coded.end());
  return jbig2_test::concat({out, jbig2_test::segment_referring(2, 6, {1}, d)});
}

// Refinement regions over a page of 1024 x 1024, placed with REPLACE, all
// with the same data: coin flips coded exactly against the white page
// (template 0). The first region decodes them; each later one refines what
// the last made, so the data decodes to other pixels, as unpredictable.
Bytes hostile_refinement_coded(std::size_t) {
  constexpr std::uint32_t kSide = 1024;
  namespace j = ofd::codecs::jbig2;
  Noise rng{11};
  jbig2_test::MqEncoder enc;
  Contexts refinement(8192);
  jbig2_test::encode_refinement(enc, refinement, coin_flips(kSide, kSide, rng),
                                j::make_bitmap(kSide, kSide, 0), 0, 0, 0, kRefinementAt);
  const Bytes coded = enc.finish();
  Bytes out = jbig2_test::segment(0, 48, page_info(kSide, kSide));
  const std::uint64_t cost = (kArithmeticPixelWork + 2) * std::uint64_t{kSide} * kSide;
  return repeat_to_ceiling(out, cost, 1, [&](std::uint32_t n) {
    Bytes d = region_info(kSide, kSide, 4);
    d.push_back(0x00);
    for (std::uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF}) d.push_back(b);
    d.insert(d.end(), coded.begin(), coded.end());
    return jbig2_test::segment(n, 42, d);
  });
}

// Generic page regions of 4096 x 1024 coin flips coded exactly (template
// 0), XOR onto the page.
Bytes hostile_generic_coded(std::size_t) {
  constexpr std::uint32_t kSide = 4096;
  constexpr std::uint32_t kRows = 1024;
  namespace j = ofd::codecs::jbig2;
  Noise rng{13};
  const Bytes coded =
      jbig2_test::encode_generic(coin_flips(kSide, kRows, rng), 0, false, nominal_at());
  Bytes out = jbig2_test::segment(0, 48, page_info(kSide, kSide));
  // Decoded, placed, and a BYTEIN every 8 pixels or so.
  const std::uint64_t cost = (kArithmeticPixelWork + 3) * std::uint64_t{kSide} * kRows;
  return repeat_to_ceiling(out, cost, 1, [&](std::uint32_t n) {
    Bytes d = region_info(kSide, kRows, 2);
    d.push_back(0x00);
    d.insert(d.end(), kNominalAt.begin(), kNominalAt.end());
    d.insert(d.end(), coded.begin(), coded.end());
    return jbig2_test::segment(n, 38, d);
  });
}

// Regions no pixel wide and 2^20 rows high, from noise: `type` 42
// (refinement) or 38 (generic), with the region flags given. They move no
// pixel; what they cost is their rows (kRowWork each).
Bytes hostile_rows(std::size_t size, std::uint8_t type, std::uint8_t flags) {
  Noise rng;
  Bytes out = jbig2_test::segment(0, 48, page_info(64, 64));
  return repeat_segments(out, size, ofd::codecs::jbig2::kRowWork << 20, 1, [&](std::uint32_t n) {
    Bytes d = region_info(0, 1u << 20, 0);
    d.push_back(flags);
    if (type == 42)
      for (std::uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF}) d.push_back(b);
    else
      d.insert(d.end(), kNominalAt.begin(), kNominalAt.end());
    rng.fill(d, 8);
    return jbig2_test::segment(n, type, d);
  });
}

// A pattern dictionary of `patterns` patterns of w x h, from noise.
Bytes noisy_pattern_dict(std::uint32_t patterns, std::uint8_t w, std::uint8_t h, Noise& rng) {
  Bytes d = {0x00, w, h};
  put_u32(d, patterns - 1);
  rng.fill(d, 32);
  return d;
}

// Halftone regions whose every cell draws a 1 x 1 pattern inside the
// region, planes from noise.
Bytes hostile_halftone(std::size_t size, std::uint32_t patterns) {
  Noise rng;
  Bytes out =
      jbig2_test::concat({jbig2_test::segment(0, 48, page_info(64, 64)),
                          jbig2_test::segment(1, 16, noisy_pattern_dict(patterns, 1, 1, rng))});
  const std::uint32_t side = 2048;
  unsigned bpp = 0;
  while ((1u << bpp) < patterns) ++bpp;
  const std::uint64_t cells = std::uint64_t{side} * side;
  return repeat_segments(
      out, size, cells * (2 + kArithmeticPixelWork * bpp), 2, [&](std::uint32_t n) {
        Bytes d = region_info(side, side);
        d.push_back(0x00);  // arithmetic, template 0, OR
        put_u32(d, side);   // HGW
        put_u32(d, side);   // HGH
        put_u32(d, 0);
        put_u32(d, 0);
        for (std::uint8_t b : {0x01, 0x00, 0x00, 0x00}) d.push_back(b);  // HRX 256, HRY 0
        rng.fill(d, 16);
        return jbig2_test::segment_referring(static_cast<std::uint8_t>(n), 22, {1}, d);
      });
}

// A dictionary of one black 1 x 1 symbol, then text regions of endless
// instances from noise, with refinement or without.
Bytes hostile_text(std::size_t size, bool refine) {
  Noise rng;
  Bytes out =
      jbig2_test::concat({jbig2_test::segment(0, 48, page_info(64, 64)), black_dot_dictionary()});
  return repeat_segments(out, size, std::uint64_t{1} << 22, 2, [&](std::uint32_t n) {
    const std::uint16_t flags = refine ? 0x8012 : 0x0010;  // TOPLEFT; SBREFINE template 1
    Bytes d = region_info(64, 64);
    d.push_back(static_cast<std::uint8_t>(flags >> 8));
    d.push_back(static_cast<std::uint8_t>(flags));
    put_u32(d, 0xFFFFFFFF);
    rng.fill(d, 16);
    return jbig2_test::segment_referring(static_cast<std::uint8_t>(n), 6, {1}, d);
  });
}

// Refinement regions over the whole page from noise, template 0.
Bytes hostile_refinement(std::size_t size) {
  Noise rng;
  const std::uint32_t side = 1024;
  Bytes out = jbig2_test::segment(0, 48, page_info(side, side));
  const std::uint64_t cost = (kArithmeticPixelWork + 2) * side * side;  // reference, placing
  return repeat_segments(out, size, cost, 1, [&](std::uint32_t n) {
    Bytes d = region_info(side, side, 2);
    d.push_back(0x00);
    for (std::uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF}) d.push_back(b);
    rng.fill(d, 16);
    return jbig2_test::segment(n, 42, d);
  });
}

// MMR generic regions from noise.
Bytes hostile_mmr(std::size_t size) {
  Noise rng;
  const std::uint32_t side = 2048;
  Bytes out = jbig2_test::segment(0, 48, page_info(side, side));
  return repeat_segments(out, size, 2 * std::uint64_t{side} * side, 1, [&](std::uint32_t n) {
    Bytes d = region_info(side, side, 2);
    d.push_back(0x01);
    rng.fill(d, 64);
    return jbig2_test::segment(n, 38, d);
  });
}

// Arithmetic symbol dictionaries whose coded data is all noise, as fuzzing
// makes them: height classes, symbols and export runs as the noise says.
Bytes hostile_noise_dict(std::size_t size) {
  Noise rng;
  Bytes out = jbig2_test::segment(0, 48, page_info(64, 64));
  return repeat_segments(out, size, std::uint64_t{1} << 20, 1, [&](std::uint32_t n) {
    Bytes d = {0x00, 0x00};
    d.insert(d.end(), kNominalAt.begin(), kNominalAt.end());
    put_u32(d, 0xFFFFFFFF);
    put_u32(d, 0xFFFFFFFF);
    rng.fill(d, 24);
    return jbig2_test::segment(n, 0, d);
  });
}

struct HostileKind {
  const char* name;
  Bytes (*build)(std::size_t);
  bool coded = false;  // exactly coded, at the ceiling whatever the size
};
const HostileKind kHostile[] = {
    {"generic", hostile_generic},
    {"symbol", hostile_symbol},
    {"symbol-refinement", hostile_symbol_refinement},
    {"halftone-2", [](std::size_t n) { return hostile_halftone(n, 2); }},
    {"halftone-65536", [](std::size_t n) { return hostile_halftone(n, 65536); }},
    {"text", [](std::size_t n) { return hostile_text(n, false); }},
    {"text-refinement", [](std::size_t n) { return hostile_text(n, true); }},
    {"refinement", hostile_refinement},
    {"mmr", hostile_mmr},
    {"noise-dict", hostile_noise_dict},
    {"symbol-aggregate", hostile_symbol_aggregate, true},
    {"refinement-coded", hostile_refinement_coded, true},
    {"generic-coded", hostile_generic_coded, true},
    {"refinement-rows", [](std::size_t n) { return hostile_rows(n, 42, 0x02); }},  // TPGRON
    {"generic-rows", [](std::size_t n) { return hostile_rows(n, 38, 0x00); }},
    {"text-integers", [](std::size_t) { return hostile_text_integers(false, 1000000, 200000); },
     true},
    {"text-refinement-integers",
     [](std::size_t) { return hostile_text_integers(true, 1000000, 200000); }, true},
};

void BM_Jbig2Hostile(benchmark::State& state, const HostileKind& kind, std::size_t size) {
  const Bytes input = kind.build(size);
  const std::uint64_t budget = work_budget_for(input.size());
  ofd::codecs::jbig2::Jbig2DecodeTrace trace;
  double seconds = 0;
  for (auto _ : state) {
    seconds += bench::seconds_of([&] {
      benchmark::DoNotOptimize(ofd::codecs::jbig2::decode_jbig2_within(input, budget, &trace));
    });
  }
  state.counters["bytes"] = static_cast<double>(input.size());
  state.counters["budget"] = static_cast<double>(budget);
  state.counters["work"] = static_cast<double>(trace.work);
  state.counters["ns_per_unit"] =
      seconds / static_cast<double>(state.iterations()) / static_cast<double>(trace.work) * 1e9;
  state.counters["s_at_ceiling"] = seconds / static_cast<double>(state.iterations()) /
                                   static_cast<double>(trace.work) *
                                   static_cast<double>(ofd::codecs::jbig2::kWorkBudgetCeiling);
}

const bool kHostileRegistered = [] {
  for (const HostileKind& k : kHostile) {
    // The dearest of the few-kilobyte streams also at sizes whose budget is
    // below the ceiling.
    std::vector<std::size_t> sizes = {4096};
    if (std::string_view(k.name) == "symbol") sizes = {100, 1024, 4096};
    for (std::size_t size : sizes) {
      const std::string at = k.coded ? std::string("coded") : std::to_string(size);
      benchmark::RegisterBenchmark(
          (std::string("BM_Jbig2Hostile/") + k.name + "/" + at).c_str(),
          [&k, size](benchmark::State& state) { BM_Jbig2Hostile(state, k, size); })
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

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
