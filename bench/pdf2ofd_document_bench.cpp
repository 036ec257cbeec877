// PDF to OFD on whole documents: a generated long PDF (A4 pages of running
// text in an embedded TrueType subset, a few paths and one image shared by
// every page; convert/pdf2ofd/tests/long_document_pdf.h) and every PDF of
// the sample corpus. One iteration is one whole conversion on the calling
// thread: opening, every page, the package written.
//
// Counters:
//   pdf_bytes, ofd_bytes, size_ratio  the output against its source;
//   peak_heap_mb                     the highest heap use of one conversion
//                                    above what was in use before it
//                                    (bench/heap_meter.h);
//   heap_per_page_kb                 that peak over the page count: a
//                                    conversion whose memory is bounded by
//                                    the document and not by its pages
//                                    shows a falling figure from 250 to
//                                    1000 pages.
// BM_CorpusDocuments writes each output to the folder OFD_BENCH_WRITE names,
// when it is set, for comparing two builds' outputs.
// BM_LongDocumentManyFonts converts the same kind of pages in 50 embedded
// fonts, 10 on each page: its peak shows whether memory follows the
// document (pages plus fonts) or pages times fonts.
// The targets for the 1000-page file: at most 0.5 s, an output at most 1.2
// times the PDF.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/heap_meter.h"
#include "bench/pdf_xref.h"
#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "convert/pdf2ofd/tests/long_document_pdf.h"
#include "testsupport/corpus.h"

namespace {

// The many-fonts variant: 50 embedded fonts, 10 of them on each page.
constexpr long_document_pdf::Options kManyFonts{.fonts = 50, .fonts_per_page = 10};

const long_document_pdf::LongPdf* long_pdf(int pages, const long_document_pdf::Options& options = {}) {
  static std::map<std::pair<int, int>, std::optional<long_document_pdf::LongPdf>> made;
  const std::pair key{pages, options.fonts};
  auto it = made.find(key);
  if (it == made.end()) it = made.emplace(key, long_document_pdf::make(pages, options)).first;
  return it->second ? &*it->second : nullptr;
}

void set_size_counters(benchmark::State& state, double pdf_bytes, double ofd_bytes, std::size_t peak,
                       double pages) {
  state.counters["pdf_bytes"] = pdf_bytes;
  state.counters["ofd_bytes"] = ofd_bytes;
  state.counters["size_ratio"] = pdf_bytes > 0 ? ofd_bytes / pdf_bytes : 0;
  state.counters["peak_heap_mb"] = static_cast<double>(peak) / (1 << 20);
  if (pages > 0) state.counters["heap_per_page_kb"] = static_cast<double>(peak) / 1024 / pages;
}

void convert_long_document(benchmark::State& state, const long_document_pdf::Options& document) {
  ofd::pdf2ofd::install_pdf_image_decoders();
  const auto* doc = long_pdf(static_cast<int>(state.range(0)), document);
  if (doc == nullptr) {
    state.SkipWithError("DejaVu Sans (fonts-dejavu-core) not found: no font to embed");
    return;
  }
  const ofd::pdf2ofd::Pdf2OfdOptions options;
  std::size_t ofd_bytes = 0, peak = 0;
  for (auto _ : state) {
    const std::size_t before = bench::heap_in_use();
    bench::reset_heap_peak();
    auto out = ofd::pdf2ofd::convert_pdf_to_ofd(doc->bytes, options);
    if (!out || out->report.pages != static_cast<std::uint64_t>(doc->pages)) {
      state.SkipWithError("the document did not convert whole");
      return;
    }
    peak = std::max(peak, bench::heap_peak() - before);
    ofd_bytes = out->ofd.size();
    benchmark::DoNotOptimize(out->ofd.data());
  }
  set_size_counters(state, static_cast<double>(doc->bytes.size()), static_cast<double>(ofd_bytes), peak,
                    doc->pages);
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(doc->pages), benchmark::Counter::kIsIterationInvariantRate);
}
void BM_LongDocument(benchmark::State& state) {
  convert_long_document(state, {});
}
BENCHMARK(BM_LongDocument)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same pages in many fonts: a conversion holding what it needs per
// font once (not per page that shows the font) has a peak of the same
// per-page slope as above plus a fixed share per font, the same at 250 and
// at 1000 pages.
void BM_LongDocumentManyFonts(benchmark::State& state) {
  convert_long_document(state, kManyFonts);
}
BENCHMARK(BM_LongDocumentManyFonts)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Every corpus PDF converted once per iteration; the sizes and the peak are
// over the whole set (the largest single conversion's peak).
void BM_CorpusDocuments(benchmark::State& state) {
  ofd::pdf2ofd::install_pdf_image_decoders();
  static const auto paths = testsupport::corpus_files("pdf", ".pdf");
  static const auto files = [] {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }();
  // OFD_BENCH_WRITE=dir keeps each output there under its file's name, for
  // comparing what two builds make of the corpus.
  const char* write_to = std::getenv("OFD_BENCH_WRITE");
  if (files.empty()) {
    state.SkipWithError("sample corpus not found (set OFD_CORPUS_DIR)");
    return;
  }
  const ofd::pdf2ofd::Pdf2OfdOptions options;
  double pdf_bytes = 0, ofd_bytes = 0, pages = 0;
  std::size_t peak = 0, failed = 0;
  for (auto _ : state) {
    pdf_bytes = ofd_bytes = pages = 0;
    failed = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto& f = files[i];
      const std::size_t before = bench::heap_in_use();
      bench::reset_heap_peak();
      auto out = ofd::pdf2ofd::convert_pdf_to_ofd(f, options);
      peak = std::max(peak, bench::heap_peak() - before);
      if (!out) {
        ++failed;
        continue;
      }
      if (write_to) {
        std::ofstream file(std::filesystem::path(write_to) / (paths[i].stem().string() + ".ofd"),
                           std::ios::binary);
        file.write(reinterpret_cast<const char*>(out->ofd.data()),
                   static_cast<std::streamsize>(out->ofd.size()));
      }
      pdf_bytes += static_cast<double>(f.size());
      ofd_bytes += static_cast<double>(out->ofd.size());
      pages += static_cast<double>(out->report.pages);
    }
  }
  set_size_counters(state, pdf_bytes, ofd_bytes, peak, 0);
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["pages"] = pages;
  state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CorpusDocuments)->Unit(benchmark::kMillisecond)->Iterations(1);

// A scanned page as one 1-bit image, 9258 x 12259 (a sheet at 1200 dpi,
// 113 Mpixels; rows of text-like runs), converted once per iteration:
//   BM_LargeOneBitImage     grey samples, Flate-coded;
//   BM_LargeOneBitFaxImage  the same picture as a stencil mask in Group 4
//                           fax coding (made by libtiff's encoder).
// Counters: peak_heap_mb and bytes_per_pixel of that peak; a conversion
// that keeps the samples at one bit from decoding to the PNG encoder, and
// hands the picture's rows to the encoder as it makes them, stays near one
// byte a pixel or below (the page's decoded bytes are an eighth of that).
constexpr std::uint32_t kScanW = 9258, kScanH = 12259;

// The page's samples: rows of (kScanW + 7) / 8 bytes, 1 white.
const std::vector<std::uint8_t>& scan_rows() {
  static const std::vector<std::uint8_t> rows = [] {
    const std::size_t stride = (kScanW + 7) / 8;
    std::vector<std::uint8_t> r(stride * kScanH, 0xFF);
    for (std::uint32_t y = 0; y < kScanH; ++y)
      if (y % 40 < 12)
        for (std::size_t x = 40; x + 40 < stride; x += 7)
          r[y * stride + x] = static_cast<std::uint8_t>(0x0F ^ (x + y));
    return r;
  }();
  return rows;
}

// A one-page PDF drawing the image XObject of `entries` and `data` over
// the page.
std::vector<std::uint8_t> scan_page_pdf(const std::string& entries,
                                        const std::vector<std::uint8_t>& data) {
  ofd::bench::PdfObjects pdf("%PDF-1.4\n");
  pdf.add_one_page("0 0 595 842", "/XObject << /Im0 5 0 R >>", "q 595 0 0 842 0 0 cm /Im0 Do Q");
  pdf.add_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(kScanW) + " /Height " +
                     std::to_string(kScanH) + " " + entries,
                 std::string(data.begin(), data.end()));
  return std::move(pdf).finish();
}

void convert_scan_page(benchmark::State& state, const std::vector<std::uint8_t>& pdf) {
  ofd::pdf2ofd::install_pdf_image_decoders();
  std::size_t peak = 0, ofd_bytes = 0;
  for (auto _ : state) {
    const std::size_t before = bench::heap_in_use();
    bench::reset_heap_peak();
    auto out = ofd::pdf2ofd::convert_pdf_to_ofd(pdf, {});
    peak = std::max(peak, bench::heap_peak() - before);
    if (!out || out->report.images != 1) {
      state.SkipWithError("the image did not convert");
      return;
    }
    ofd_bytes = out->ofd.size();
  }
  state.counters["peak_heap_mb"] = static_cast<double>(peak) / (1 << 20);
  state.counters["bytes_per_pixel"] = static_cast<double>(peak) / (double{kScanW} * kScanH);
  state.counters["pdf_bytes"] = static_cast<double>(pdf.size());
  state.counters["ofd_bytes"] = static_cast<double>(ofd_bytes);
}

void BM_LargeOneBitImage(benchmark::State& state) {
  static const std::vector<std::uint8_t> pdf = [] {
    const std::vector<std::uint8_t>& rows = scan_rows();
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> z(size);
    compress2(z.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 6);
    z.resize(size);
    return scan_page_pdf("/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode", z);
  }();
  convert_scan_page(state, pdf);
}
BENCHMARK(BM_LargeOneBitImage)->Unit(benchmark::kMillisecond)->Iterations(2);

// The page's rows in Group 4 coding: written as a one-strip TIFF
// (MinIsWhite, so the samples' 0 bits become its 1 bits), the strip's
// bytes read back.
std::vector<std::uint8_t> scan_rows_g4() {
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("ofd-scan-g4-" + std::to_string(::getpid()) + ".tif"))
          .string();
  const std::vector<std::uint8_t>& rows = scan_rows();
  const std::size_t stride = (kScanW + 7) / 8;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kScanW);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kScanH);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kScanH);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  std::vector<std::uint8_t> line(stride);
  for (std::uint32_t y = 0; y < kScanH; ++y) {
    for (std::size_t i = 0; i < stride; ++i)
      line[i] = static_cast<std::uint8_t>(~rows[std::size_t{y} * stride + i]);
    TIFFWriteScanline(tif, line.data(), y, 0);
  }
  TIFFClose(tif);
  std::vector<std::uint8_t> strip;
  tif = TIFFOpen(path.c_str(), "r");
  if (tif != nullptr) {
    strip.resize(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)));
    TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
    TIFFClose(tif);
  }
  std::filesystem::remove(path);
  return strip;
}

void BM_LargeOneBitFaxImage(benchmark::State& state) {
  static const std::vector<std::uint8_t> pdf = scan_page_pdf(
      "/ImageMask true /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " +
          std::to_string(kScanW) + " /Rows " + std::to_string(kScanH) + " >>",
      scan_rows_g4());
  convert_scan_page(state, pdf);
}
BENCHMARK(BM_LargeOneBitFaxImage)->Unit(benchmark::kMillisecond)->Iterations(2);


}  // namespace

BENCHMARK_MAIN();
