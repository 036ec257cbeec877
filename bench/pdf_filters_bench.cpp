// Throughput of the PDF reader's Flate and CCITT decoding against the
// libraries that set the bar: zlib's own inflate (the floor for Flate: the
// filter adds only buffer management and the fallback checks) and libtiff's
// fax decoder for the same Group 3 and Group 4 strips. The Flate pairs run
// both sides in one benchmark (paired.h) and report the heap peak of each
// against the output, on generated content and on the largest Flate image
// of the sample corpus (the one that compresses best, so the one whose
// output is hardest to foresee from its input).
//
// Note for the CCITT ratio: libtiff writes packed 1-bit rows, the filter one
// byte per pixel (eight times the output bytes), as the image code needs.
// Counters are input bytes per second for Flate and pixels per second for
// CCITT.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/heap_meter.h"
#include "bench/paired.h"
#include "pdf/file/open_pdf.h"
#include "pdf/filters/filters.h"
#include "pdf/object/typed_stream.h"
#include "testsupport/corpus.h"

namespace {

using ofd::pdf::Bytes;

// Page-content-like text: operators, numbers and some noise, ~8 MiB.
Bytes content_stream(std::size_t n) {
  const char* words[] = {"BT /F1 9.5 Tf ", "72.5 640.25 Td ", "(Hello, world) Tj ", "ET ",
                         "0.2 0.4 0.6 rg ", "q 1 0 0 1 10 20 cm ", "Q\n", "re f "};
  Bytes out;
  std::uint32_t s = 12345;
  while (out.size() < n) {
    s = s * 1664525u + 1013904223u;
    const std::string w = (s >> 29) == 0 ? std::to_string(s % 100000) + " " : words[(s >> 16) % 8];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(n);
  return out;
}

Bytes zlib_compress(const Bytes& in) {
  uLongf len = compressBound(in.size());
  Bytes out(len);
  compress2(out.data(), &len, in.data(), in.size(), 6);
  out.resize(len);
  return out;
}

const Bytes& flate_input() {
  static const Bytes data = zlib_compress(content_stream(8u << 20));
  return data;
}

void BM_FlateFilter(benchmark::State& state) {
  const Bytes& in = flate_input();
  for (auto _ : state) {
    auto out = ofd::pdf::decode_flate_filter(in, {});
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_FlateFilter)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
  const Bytes& in = flate_input();
  Bytes out(9u << 20);
  for (auto _ : state) {
    uLongf len = out.size();
    uncompress(out.data(), &len, in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// The same into a new buffer of the exact size each time, as a decoder that
// returns its output must: the floor including fresh memory, which
// BM_ZlibInflate's reused buffer leaves out.
void BM_ZlibInflateFreshBuffer(benchmark::State& state) {
  const Bytes& in = flate_input();
  for (auto _ : state) {
    Bytes out(8u << 20);
    uLongf len = out.size();
    uncompress(out.data(), &len, in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_ZlibInflateFreshBuffer)->Unit(benchmark::kMillisecond);

// Content of `mib` MiB, deflated once per size.
const Bytes& flate_input_of(std::size_t mib, std::size_t& plain_size) {
  static std::map<std::size_t, std::pair<Bytes, std::size_t>> inputs;
  auto it = inputs.find(mib);
  if (it == inputs.end()) {
    const Bytes plain = content_stream(mib << 20);
    it = inputs.emplace(mib, std::make_pair(zlib_compress(plain), plain.size())).first;
  }
  plain_size = it->second.second;
  return it->second.first;
}

// The filter against zlib inflating into a new buffer of the exact size, as
// a decoder that knew the size would: times and each side's heap peak over
// the output.
void flate_against_zlib(benchmark::State& state, const Bytes& in,
                        const ofd::pdf::LZWFlateParams& params, std::size_t size) {
  std::size_t ours_peak = 0, ref_peak = 0;
  bench::run_paired(
      state,
      [&] {
        const std::size_t before = bench::heap_in_use();
        bench::reset_heap_peak();
        auto out = ofd::pdf::decode_flate_filter(in, params);
        if (!out || out->size() != size) {
          state.SkipWithError("decode failed");
          return;
        }
        benchmark::DoNotOptimize(out->data());
        ours_peak = bench::heap_peak() - before;
      },
      [&] {
        const std::size_t before = bench::heap_in_use();
        bench::reset_heap_peak();
        Bytes out(size);
        uLongf len = out.size();
        uncompress(out.data(), &len, in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        ref_peak = bench::heap_peak() - before;
      });
  state.counters["ours_peak_over_output"] =
      static_cast<double>(ours_peak) / static_cast<double>(size);
  state.counters["ref_peak_over_output"] = static_cast<double>(ref_peak) / static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// Argument: the decoded size in MiB.
void BM_Flate_vs_zlib(benchmark::State& state) {
  std::size_t size = 0;
  const Bytes& in = flate_input_of(static_cast<std::size_t>(state.range(0)), size);
  flate_against_zlib(state, in, {}, size);
}
BENCHMARK(BM_Flate_vs_zlib)->Arg(1)->Arg(8)->Arg(52)->Unit(benchmark::kMillisecond);

// The Flate-only image XObject of the corpus with the largest output: its
// raw bytes, its decode parameters and the file it comes from.
struct CorpusImage {
  std::string file;
  Bytes raw;
  ofd::pdf::LZWFlateParams params;
  std::size_t size = 0;
};

void largest_in_file(const std::filesystem::path& path, CorpusImage& best) {
  using namespace ofd::pdf;
  std::ifstream in(path, std::ios::binary);
  const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ReaderOptions options;
  options.tolerate_optional_errors = true;
  auto file = open_pdf_with_repair(bytes, {}, options);
  if (!file) return;
  DocumentResolver resolver(*file->storage);
  const auto entries = file->storage->xref_table.entries();
  for (std::size_t id = 1; id < entries.size(); ++id) {
    const auto* at = entries[id].get_if<XRefEntry::InFile>();
    if (at == nullptr) continue;  // images are never inside object streams
    auto object = resolver.resolve_object(PlainRef{id, at->gen}, ParseFlags::ANY);
    const auto* stream = object ? object->get_if<PdfStream>() : nullptr;
    if (stream == nullptr ||
        !(dictionary_get(stream->info, "Subtype") != nullptr &&
          *dictionary_get(stream->info, "Subtype") == Primitive::name("Image"))) {
      continue;
    }
    auto typed = read_stream_plain(std::move(*object), resolver);
    if (!typed || typed->filters.size() != 1) continue;
    const auto* flate = typed->filters[0].get_if<DecodeFilter::FlateDecode>();
    const auto* where = std::get_if<StreamInFile>(&typed->inner);
    if (flate == nullptr || where == nullptr) continue;
    auto raw = resolver.stream_data(where->id, where->file_range, {});
    if (!raw) continue;
    auto out = decode_flate_filter(**raw, flate->params);
    if (!out || out->size() <= best.size) continue;
    best = {path.filename().string(), **raw, flate->params, out->size()};
  }
}

const CorpusImage& largest_corpus_image() {
  static const CorpusImage image = [] {
    CorpusImage best;
    for (const auto& path : testsupport::corpus_files("pdf", ".pdf")) largest_in_file(path, best);
    return best;
  }();
  return image;
}

// The largest corpus image (its file is the benchmark's label).
void BM_FlateCorpusImage(benchmark::State& state) {
  const CorpusImage& image = largest_corpus_image();
  if (image.size == 0) {
    state.SkipWithError("no sample corpus with Flate images");
    return;
  }
  state.SetLabel(image.file);
  state.counters["output_bytes"] = static_cast<double>(image.size);
  flate_against_zlib(state, image.raw, image.params, image.size);
}
BENCHMARK(BM_FlateCorpusImage)->Unit(benchmark::kMillisecond);

// A 1728 x 2200 page (A4 at 200 dpi) of text-like runs: rows of short
// black runs in lines, blank gaps between them, rows repeating the row
// above, as a scanned letter would.
constexpr std::uint32_t kWidth = 1728;
constexpr std::uint32_t kHeight = 2200;

std::vector<std::uint8_t> packed_page(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t row_bytes = (width + 7) / 8;
  std::vector<std::uint8_t> img(std::size_t{row_bytes} * height, 0);
  std::uint32_t s = 777;
  for (std::uint32_t y = 0; y < height; ++y) {
    if ((y / 24) % 3 == 2) continue;  // gap between text lines
    std::uint8_t* row = img.data() + std::size_t{y} * row_bytes;
    if (y > 0 && y % 4 != 0) {
      std::copy(row - row_bytes, row, row);
      continue;
    }
    std::uint32_t x = 100;
    while (x < width - 100) {
      s = s * 1664525u + 1013904223u;
      const std::uint32_t run = 1 + (s >> 28);
      const bool black = (s >> 27) & 1;
      for (std::uint32_t i = 0; i < run && x < width; ++i, ++x) {
        if (black) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return img;
}

struct FaxStrip {
  std::string path;  // the TIFF libtiff decodes from
  Bytes raw;         // its strip, as a PDF would carry it
};

FaxStrip make_strip(bool group4, std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
  FaxStrip strip;
  strip.path = (std::filesystem::temp_directory_path() /
                ("pdf_filters_bench_" + std::string(group4 ? "g4_" : "g3_") +
                 std::to_string(width) + "x" + std::to_string(height) + ".tif"))
                   .string();
  const std::vector<std::uint8_t> img = packed_page(width, height);
  const std::uint32_t row_bytes = (width + 7) / 8;
  TIFF* tif = TIFFOpen(strip.path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, group4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3);
  if (!group4) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
  for (std::uint32_t y = 0; y < height; ++y) {
    TIFFWriteScanline(tif, const_cast<std::uint8_t*>(img.data() + std::size_t{y} * row_bytes), y, 0);
  }
  TIFFClose(tif);
  tif = TIFFOpen(strip.path.c_str(), "r");
  strip.raw.resize(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)));
  TIFFReadRawStrip(tif, 0, strip.raw.data(), static_cast<tmsize_t>(strip.raw.size()));
  TIFFClose(tif);
  return strip;
}

const FaxStrip& strip(bool group4) {
  static const FaxStrip g3 = make_strip(false);
  static const FaxStrip g4 = make_strip(true);
  return group4 ? g4 : g3;
}

// Argument 3: Group 3; 4: Group 4; 40: Group 4 without Rows (the image
// ends at the end-of-block code and the output grows as rows come).
void BM_CcittFilter(benchmark::State& state) {
  const bool group4 = state.range(0) != 3;
  const FaxStrip& s = strip(group4);
  ofd::pdf::CCITTFaxDecodeParams p;
  p.k = group4 ? -1 : 4;
  p.end_of_line = !group4;
  p.columns = kWidth;
  p.rows = state.range(0) == 40 ? 0 : kHeight;
  for (auto _ : state) {
    auto out = ofd::pdf::decode_ccitt_filter(s.raw, p);
    if (!out || out->size() != std::size_t{kWidth} * kHeight) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(out->data());
  }
  state.counters["pixels/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kWidth * kHeight, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CcittFilter)->Arg(3)->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond);

// A 100-megapixel Group 4 image (10000 x 10000, a poster scanned at 600
// dpi), with Rows given (argument 1) and without (0): the decoder must then
// grow its output as rows come, and should cost about the same.
void BM_CcittLargeImage(benchmark::State& state) {
  constexpr std::uint32_t kSide = 10000;
  static const FaxStrip s = make_strip(true, kSide, kSide);
  ofd::pdf::CCITTFaxDecodeParams p;
  p.k = -1;
  p.columns = kSide;
  p.rows = state.range(0) ? kSide : 0;
  for (auto _ : state) {
    auto out = ofd::pdf::decode_ccitt_filter(s.raw, p);
    if (!out || out->size() != std::size_t{kSide} * kSide) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(out->data());
  }
  state.counters["pixels/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSide * kSide, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CcittLargeImage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_LibtiffFax(benchmark::State& state) {
  const bool group4 = state.range(0) == 4;
  const FaxStrip& s = strip(group4);
  TIFF* tif = TIFFOpen(s.path.c_str(), "r");
  std::vector<std::uint8_t> out(static_cast<std::size_t>(TIFFStripSize(tif)));
  for (auto _ : state) {
    if (TIFFReadEncodedStrip(tif, 0, out.data(), static_cast<tmsize_t>(out.size())) < 0) {
      state.SkipWithError("libtiff failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  TIFFClose(tif);
  state.counters["pixels/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kWidth * kHeight, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibtiffFax)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
