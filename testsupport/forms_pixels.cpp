// A command-line helper for scripts/compare_forms_pixels.sh: the three
// conversions the comparison needs, run by this build, and the comparison
// of two rasters.
//
//   ofd_forms_pixels pdf2ofd IN.pdf OUT.ofd PAGES   PDF to OFD, the pages
//                                                   given as "1-2"
//   ofd_forms_pixels ofd2pdf IN.ofd OUT.pdf         OFD to PDF
//   ofd_forms_pixels rewrite IN.ofd OUT.ofd         every part the writer
//                                                   can make written again
//                                                   (package_rewrite.h)
//   ofd_forms_pixels preview IN.ofd PAGE OUT.ppm    our renderer's picture
//                                                   of a page (0-based) at
//                                                   72 dpi, as binary PPM
//   ofd_forms_pixels warnings IN.ofd                the warnings of the
//                                                   preview (every page of
//                                                   every document, drawn
//                                                   at 25.4 dpi) and of OFD
//                                                   to PDF, one a line:
//                                                   "preview: TEXT",
//                                                   "preview error: TEXT",
//                                                   "ofd2pdf: TEXT",
//                                                   "ofd2pdf error: TEXT",
//                                                   "read error: TEXT"
//   ofd_forms_pixels diff A.ppm B.ppm               prints "worst N over M
//                                                   size WxH": the largest
//                                                   difference of one channel
//                                                   and how many channel
//                                                   values differ by more
//                                                   than one level
//
// The exit status is 0 on success, 1 when a step fails (its reason on
// standard error) and 2 for a bad command line. Nothing here is a test:
// the figures are read by the script and by people.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/common/page_ranges.h"
#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "convert/pdf2ofd/convert_pdf2ofd.h"
#include "core/document/package_reader.h"
#include "core/package/zip_package.h"
#include "render/walk/render_page.h"
#include "testsupport/package_rewrite.h"

namespace {

std::vector<std::uint8_t> read_all(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool write_all(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int fail(std::string_view what) {
  std::cerr << what << "\n";
  return 1;
}

int pdf_to_ofd(const char* in, const char* out, const char* pages) {
  ofd::pdf2ofd::install_pdf_image_decoders();
  ofd::pdf2ofd::Pdf2OfdOptions options;
  options.page_ranges = ofd::convert::parse_page_ranges(pages);
  auto converted = ofd::pdf2ofd::convert_pdf_to_ofd(read_all(in), options);
  if (!converted) return fail("pdf2ofd failed");
  return write_all(out, converted->ofd) ? 0 : fail("cannot write the OFD");
}

int ofd_to_pdf(const char* in, const char* out) {
  auto converted = ofd::ofd2pdf::convert_ofd_to_pdf(read_all(in), ofd::ofd2pdf::Ofd2PdfOptions{});
  if (!converted) return fail("ofd2pdf failed");
  return write_all(out, converted->pdf) ? 0 : fail("cannot write the PDF");
}

int rewrite(const char* in, const char* out) {
  auto package = ofd::read_package(read_all(in));
  if (!package) return fail("the OFD does not read");
  auto parts = testsupport::rewrite_every_part(*package);
  if (!parts) return fail(parts.error().message);
  auto bytes = ofd::write_zip_parts(*parts, nullptr);
  if (!bytes) return fail(bytes.error().message);
  return write_all(out, *bytes) ? 0 : fail("cannot write the OFD");
}

int preview(const char* in, const char* page, const char* out) {
  auto package = ofd::read_package(read_all(in));
  if (!package) return fail("the OFD does not read");
  ofd::render::RenderOptions options;
  options.scale = static_cast<float>(72 / 25.4);
  auto target = ofd::render::render_page_pixmap(*package, 0, static_cast<std::size_t>(std::atoi(page)), options);
  if (!target) return fail(target.error());
  const ofd::render::Pixmap canvas = target->canvas();
  std::string text = "P6\n" + std::to_string(canvas.width) + " " + std::to_string(canvas.height) + "\n255\n";
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // Composited over white; the canvas is premultiplied.
  for (std::size_t i = 0; i + 3 < canvas.rgba.size(); i += 4) {
    const unsigned a = canvas.rgba[i + 3];
    for (std::size_t c = 0; c < 3; ++c)
      bytes.push_back(static_cast<std::uint8_t>(std::min(255u, canvas.rgba[i + c] + 255 - a)));
  }
  return write_all(out, bytes) ? 0 : fail("cannot write the picture");
}

// A page's warnings do not depend on its scale: the smallest picture that
// still draws every object serves.
int warnings(const char* in) {
  const std::vector<std::uint8_t> bytes = read_all(in);
  auto package = ofd::read_package(bytes);
  if (!package) {
    std::printf("read error: %s\n", ofd::display_ofd_error(package.error()).c_str());
    return 0;
  }
  for (std::size_t d = 0; d < package->documents.size(); ++d) {
    for (std::size_t p = 0; p < package->documents[d].root.pages.size(); ++p) {
      ofd::render::RenderOptions options;
      options.scale = 1.0f;
      options.warnings = std::make_shared<std::vector<std::string>>();
      auto target = ofd::render::render_page_pixmap(*package, d, p, options);
      if (!target) std::printf("preview error: %s\n", target.error().c_str());
      for (const std::string& w : *options.warnings) std::printf("preview: %s\n", w.c_str());
    }
  }
  auto converted = ofd::ofd2pdf::convert_ofd_to_pdf(bytes, ofd::ofd2pdf::Ofd2PdfOptions{});
  if (!converted) {
    std::printf("ofd2pdf error: %s\n", ofd::ofd2pdf::display_convert_error(converted.error()).c_str());
    return 0;
  }
  for (const std::string& w : converted->warnings) std::printf("ofd2pdf: %s\n", w.c_str());
  return 0;
}

struct Ppm {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

bool read_ppm(const char* path, Ppm& out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  unsigned maxval = 0;
  in >> magic >> out.width >> out.height >> maxval;
  in.get();
  if (!in || magic != "P6" || maxval != 255) return false;
  out.rgb.resize(std::size_t{out.width} * out.height * 3);
  in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
  return static_cast<bool>(in);
}

int diff(const char* a_path, const char* b_path) {
  Ppm a, b;
  if (!read_ppm(a_path, a) || !read_ppm(b_path, b)) return fail("a picture does not read");
  if (a.width != b.width || a.height != b.height) {
    std::printf("worst 256 over 0 size %ux%u/%ux%u\n", a.width, a.height, b.width, b.height);
    return 0;
  }
  int worst = 0;
  std::size_t over = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) {
    const int d = std::abs(int{a.rgb[i]} - int{b.rgb[i]});
    worst = std::max(worst, d);
    over += d > 1;
  }
  std::printf("worst %d over %zu size %ux%u\n", worst, over, a.width, a.height);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "pdf2ofd" && argc == 5) return pdf_to_ofd(argv[2], argv[3], argv[4]);
  if (mode == "ofd2pdf" && argc == 4) return ofd_to_pdf(argv[2], argv[3]);
  if (mode == "rewrite" && argc == 4) return rewrite(argv[2], argv[3]);
  if (mode == "preview" && argc == 5) return preview(argv[2], argv[3], argv[4]);
  if (mode == "warnings" && argc == 3) return warnings(argv[2]);
  if (mode == "diff" && argc == 4) return diff(argv[2], argv[3]);
  std::cerr << "usage: ofd_forms_pixels pdf2ofd IN.pdf OUT.ofd PAGES | ofd2pdf IN.ofd OUT.pdf | "
               "rewrite IN.ofd OUT.ofd | preview IN.ofd PAGE OUT.ppm | warnings IN.ofd | diff A.ppm B.ppm\n";
  return 2;
}
