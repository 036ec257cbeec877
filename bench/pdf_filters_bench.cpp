// Throughput of the PDF reader's Flate, CCITT and DCT decoding against the
// libraries that set the bar: zlib's own inflate (the floor for Flate: the
// filter adds only buffer management and the fallback checks), libtiff's
// fax decoder for the same Group 3 and Group 4 strips, and libjpeg decoding
// the same JPEG files. Each pair runs both sides in one benchmark
// (paired.h) on the same bytes in memory and makes the same output form:
//   Flate   the decoded bytes in a new buffer (zlib is told the size);
//   CCITT   packed rows, a bit a pixel, 1 white, as the image code reads
//           them: libtiff's MinIsWhite rows (a set bit black) are
//           complemented after it decodes (BM_LibtiffFaxPackedBits shows
//           libtiff alone);
//   DCT     interleaved samples in a new buffer.
// The Flate pairs also report the heap peak of each side against the
// output. Counters are input bytes per second for Flate and pixels per
// second for CCITT.
// BM_FlateCorpusImage runs the Flate pair on the largest Flate image of the
// sample corpus (the one that compresses best, so the one whose output is
// hardest to foresee from its input).
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "bench/heap_meter.h"
#include "bench/paired.h"
#include "pdf/file/open_pdf.h"
#include "pdf/filters/filters.h"
#include "pdf/object/typed_stream.h"
#include "testsupport/corpus.h"
#include "testsupport/jpeg_encode.h"

namespace {

using ofd::pdf::Bytes;

// Page-content-like text: operators, numbers and some noise, ~8 MiB.
Bytes content_stream(std::size_t n) {
  const char* words[] = {"BT /F1 9.5 Tf ",
                         "72.5 640.25 Td ",
                         "(Hello, world) Tj ",
                         "ET ",
                         "0.2 0.4 0.6 rg ",
                         "q 1 0 0 1 10 20 cm ",
                         "Q\n",
                         "re f "};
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

// A figure of this process from /proc/self/status ("VmRSS:", "VmHWM:"), in
// bytes; 0 when it cannot be read.
std::size_t status_bytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return std::stoul(line.substr(std::strlen(key))) * 1024;
  }
  return 0;
}

// Resident memory over a call: the peak (VmHWM, reset through clear_refs)
// less what was resident before. It sees memory the heap meter does not
// (mappings, malloc called directly); pages of the input or of earlier
// runs already resident are not counted.
template <class F>
std::size_t resident_peak_of(F&& f) {
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const std::size_t before = status_bytes("VmRSS:");
  f();
  const std::size_t peak = status_bytes("VmHWM:");
  return peak > before ? peak - before : 0;
}

// The filter against zlib inflating into a new buffer of the exact size, as
// a decoder that knew the size would: times and each side's peak over the
// output, by the heap meter and by resident memory.
void flate_against_zlib(benchmark::State& state, const Bytes& in,
                        const ofd::pdf::LZWFlateParams& params, std::size_t size) {
  std::size_t ours_peak = 0, ref_peak = 0, ours_resident = 0, ref_resident = 0;
  bench::run_paired(
      state,
      [&] {
        ours_resident = resident_peak_of([&] {
          const std::size_t before = bench::heap_in_use();
          bench::reset_heap_peak();
          auto out = ofd::pdf::decode_flate_filter(in, params);
          if (!out || out->size() != size) {
            state.SkipWithError("decode failed");
            return;
          }
          benchmark::DoNotOptimize(out->data());
          ours_peak = bench::heap_peak() - before;
        });
      },
      [&] {
        ref_resident = resident_peak_of([&] {
          const std::size_t before = bench::heap_in_use();
          bench::reset_heap_peak();
          Bytes out(size);
          uLongf len = out.size();
          uncompress(out.data(), &len, in.data(), in.size());
          benchmark::DoNotOptimize(out.data());
          ref_peak = bench::heap_peak() - before;
        });
      });
  state.counters["ours_peak_over_output"] =
      static_cast<double>(ours_peak) / static_cast<double>(size);
  state.counters["ref_peak_over_output"] =
      static_cast<double>(ref_peak) / static_cast<double>(size);
  state.counters["ours_resident_over_output"] =
      static_cast<double>(ours_resident) / static_cast<double>(size);
  state.counters["ref_resident_over_output"] =
      static_cast<double>(ref_resident) / static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// Argument: the decoded size in MiB.
void BM_Flate_vs_zlib(benchmark::State& state) {
  std::size_t size = 0;
  const Bytes& in = flate_input_of(static_cast<std::size_t>(state.range(0)), size);
  flate_against_zlib(state, in, {}, size);
}
BENCHMARK(BM_Flate_vs_zlib)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
// Left to itself the benchmark library runs this size once: one order only.
BENCHMARK(BM_Flate_vs_zlib)->Arg(52)->Iterations(10)->Unit(benchmark::kMillisecond);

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

// One fax strip in a TIFF file held in memory: libtiff decodes the file,
// the filter the strip's bytes inside it, so both read the same bytes.
struct FaxStrip {
  Bytes tiff;
  std::size_t strip_offset = 0;
  std::size_t strip_size = 0;
  std::span<const std::uint8_t> raw() const {
    return std::span<const std::uint8_t>(tiff).subspan(strip_offset, strip_size);
  }
};

FaxStrip make_strip(bool group4, std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("pdf_filters_bench_" + std::string(group4 ? "g4_" : "g3_") +
                             std::to_string(width) + "x" + std::to_string(height) + ".tif"))
                               .string();
  const std::vector<std::uint8_t> img = packed_page(width, height);
  const std::uint32_t row_bytes = (width + 7) / 8;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, group4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3);
  if (!group4) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
  for (std::uint32_t y = 0; y < height; ++y) {
    TIFFWriteScanline(tif, const_cast<std::uint8_t*>(img.data() + std::size_t{y} * row_bytes), y,
                      0);
  }
  TIFFClose(tif);
  FaxStrip strip;
  tif = TIFFOpen(path.c_str(), "r");
  std::uint64_t* offsets = nullptr;
  std::uint64_t* sizes = nullptr;
  TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets);
  TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &sizes);
  strip.strip_offset = static_cast<std::size_t>(offsets[0]);
  strip.strip_size = static_cast<std::size_t>(sizes[0]);
  TIFFClose(tif);
  std::ifstream in(path, std::ios::binary);
  strip.tiff.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return strip;
}

// libtiff over a file in memory, mapped: strips are decoded where they lie.
struct MemoryTiff {
  std::span<const std::uint8_t> data;
  toff_t pos = 0;

  static tsize_t read(thandle_t h, tdata_t buf, tsize_t n) {
    auto* m = static_cast<MemoryTiff*>(h);
    const toff_t left = m->pos < m->data.size() ? m->data.size() - m->pos : 0;
    const auto count = static_cast<toff_t>(std::min<toff_t>(static_cast<toff_t>(n), left));
    std::memcpy(buf, m->data.data() + m->pos, static_cast<std::size_t>(count));
    m->pos += count;
    return static_cast<tsize_t>(count);
  }
  static tsize_t write(thandle_t, tdata_t, tsize_t) { return 0; }
  static toff_t seek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemoryTiff*>(h);
    if (whence == SEEK_CUR) off += m->pos;
    if (whence == SEEK_END) off += m->data.size();
    m->pos = off;
    return off;
  }
  static int close(thandle_t) { return 0; }
  static toff_t size(thandle_t h) { return static_cast<MemoryTiff*>(h)->data.size(); }
  static int map(thandle_t h, tdata_t* base, toff_t* size) {
    auto* m = static_cast<MemoryTiff*>(h);
    *base = const_cast<std::uint8_t*>(m->data.data());
    *size = m->data.size();
    return 1;
  }
  static void unmap(thandle_t, tdata_t, toff_t) {}

  TIFF* open() {
    return TIFFClientOpen("memory", "r", this, read, write, seek, close, size, map, unmap);
  }
};

const FaxStrip& strip(bool group4) {
  static const FaxStrip g3 = make_strip(false);
  static const FaxStrip g4 = make_strip(true);
  return group4 ? g4 : g3;
}

// The filter's parameters for the strips above.
ofd::pdf::CCITTFaxDecodeParams fax_params(bool group4) {
  ofd::pdf::CCITTFaxDecodeParams p;
  p.k = group4 ? -1 : 4;
  p.end_of_line = !group4;
  p.columns = kWidth;
  p.rows = kHeight;
  return p;
}

// Argument 3: Group 3; 4: Group 4; 40: Group 4 without Rows (the image
// ends at the end-of-block code and the output grows as rows come).
void BM_CcittFilter(benchmark::State& state) {
  const bool group4 = state.range(0) != 3;
  const FaxStrip& s = strip(group4);
  ofd::pdf::CCITTFaxDecodeParams p = fax_params(group4);
  if (state.range(0) == 40) p.rows = 0;
  for (auto _ : state) {
    auto out = ofd::pdf::decode_ccitt_filter(s.raw(), p);
    if (!out || out->size() != std::size_t{(kWidth + 7) / 8} * kHeight) {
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
// dpi), with Rows given (argument 1), without Rows but with the image's
// height (2, as image data is decoded), and with neither (0): the decoder
// must then grow its output as rows come, and should cost about the same.
// peak_over_output is the heap peak of a decode over its output (an eighth
// of a byte a pixel).
void BM_CcittLargeImage(benchmark::State& state) {
  constexpr std::uint32_t kSide = 10000;
  static const FaxStrip s = make_strip(true, kSide, kSide);
  ofd::pdf::CCITTFaxDecodeParams p;
  p.k = -1;
  p.columns = kSide;
  p.rows = state.range(0) == 1 ? kSide : 0;
  const std::uint32_t image_rows = state.range(0) == 2 ? kSide : 0;
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t before = bench::heap_in_use();
    bench::reset_heap_peak();
    auto out = ofd::pdf::decode_ccitt_filter(s.raw(), p, image_rows);
    if (!out || out->size() != std::size_t{(kSide + 7) / 8} * kSide) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(out->data());
    peak = bench::heap_peak() - before;
  }
  state.counters["pixels/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSide * kSide, benchmark::Counter::kIsRate);
  state.counters["peak_over_output"] =
      static_cast<double>(peak) / (static_cast<double>((kSide + 7) / 8) * kSide);
}
BENCHMARK(BM_CcittLargeImage)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

// libtiff's decoding of the strip in the filter's form: its packed
// MinIsWhite rows (a set bit is black) complemented, the bits past the
// width cleared; the buffer new per call, as a decoder that returns its
// output has it.
Bytes libtiff_packed_white(TIFF* tif) {
  Bytes packed(static_cast<std::size_t>(TIFFStripSize(tif)));
  if (TIFFReadEncodedStrip(tif, 0, packed.data(), static_cast<tmsize_t>(packed.size())) < 0)
    return {};
  const std::uint32_t row_bytes = (kWidth + 7) / 8;
  const auto pad = static_cast<std::uint8_t>(kWidth % 8 == 0 ? 0xFF : 0xFF << (8 - kWidth % 8));
  for (std::size_t i = 0; i < packed.size(); ++i) {
    packed[i] = static_cast<std::uint8_t>(~packed[i]);
    if (i % row_bytes == row_bytes - 1) packed[i] &= pad;
  }
  return packed;
}

// Argument 3: Group 3; 4: Group 4.
void BM_CcittPacked_vs_libtiff(benchmark::State& state) {
  const bool group4 = state.range(0) == 4;
  const FaxStrip& s = strip(group4);
  const ofd::pdf::CCITTFaxDecodeParams p = fax_params(group4);
  MemoryTiff memory{s.tiff};
  TIFF* tif = memory.open();
  const auto ours = ofd::pdf::decode_ccitt_filter(s.raw(), p);
  if (!ours || *ours != libtiff_packed_white(tif)) {
    TIFFClose(tif);
    return state.SkipWithError("the two decodings differ");
  }
  bench::run_paired(
      state, [&] { benchmark::DoNotOptimize(ofd::pdf::decode_ccitt_filter(s.raw(), p)); },
      [&] { benchmark::DoNotOptimize(libtiff_packed_white(tif)); });
  TIFFClose(tif);
}
BENCHMARK(BM_CcittPacked_vs_libtiff)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

// libtiff alone, in its own form (packed rows into a buffer it keeps): the
// pair above less the complement and the fresh buffer.
void BM_LibtiffFaxPackedBits(benchmark::State& state) {
  const bool group4 = state.range(0) == 4;
  const FaxStrip& s = strip(group4);
  MemoryTiff memory{s.tiff};
  TIFF* tif = memory.open();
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
BENCHMARK(BM_LibtiffFaxPackedBits)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

// An A4 page at 150 dpi of smooth shading crossed by sharp edges, as a
// scanned photograph with text: grey (argument 1) or colour (3).
const Bytes& jpeg_page(int components) {
  static std::map<int, Bytes> pages;
  auto it = pages.find(components);
  if (it == pages.end()) {
    const Bytes jpeg = testsupport::encode_jpeg_pixels(1240, 1754, components, [](int x, int y) {
      const bool ink = (x / 4) % 29 == 0 || (y / 6) % 31 == 0;
      const auto v = static_cast<std::uint8_t>(ink ? 20 : (x + y) / 12);
      return std::array<std::uint8_t, 4>{v, static_cast<std::uint8_t>(x / 5),
                                         static_cast<std::uint8_t>(y / 7), 0};
    });
    it = pages.emplace(components, jpeg).first;
  }
  return it->second;
}

// libjpeg's own decoding into a new buffer of interleaved samples, as many
// rows per call as it hands out at once.
Bytes libjpeg_decode(std::span<const std::uint8_t> data) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  const std::size_t row =
      std::size_t{cinfo.output_width} * static_cast<std::size_t>(cinfo.output_components);
  Bytes out(row * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    std::array<JSAMPROW, 16> rows;
    const auto n = std::min<unsigned>(static_cast<unsigned>(cinfo.rec_outbuf_height),
                                      cinfo.output_height - cinfo.output_scanline);
    for (unsigned i = 0; i < n && i < rows.size(); ++i)
      rows[i] = out.data() + row * (cinfo.output_scanline + i);
    jpeg_read_scanlines(&cinfo, rows.data(), std::min<unsigned>(n, rows.size()));
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

void BM_Dct_vs_libjpeg(benchmark::State& state) {
  const Bytes& jpeg = jpeg_page(static_cast<int>(state.range(0)));
  const auto ours = ofd::pdf::decode_dct_filter(jpeg, {});
  if (!ours || *ours != libjpeg_decode(jpeg))
    return state.SkipWithError("the two decodings differ");
  bench::run_paired(
      state, [&] { benchmark::DoNotOptimize(ofd::pdf::decode_dct_filter(jpeg, {})); },
      [&] { benchmark::DoNotOptimize(libjpeg_decode(jpeg)); });
}
BENCHMARK(BM_Dct_vs_libjpeg)
    ->Arg(1)
    ->Arg(3)
    ->ArgNames({"components"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
