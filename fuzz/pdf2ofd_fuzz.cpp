// Converting a PDF to OFD, then reading the package back and drawing its
// first page: the whole road a user's damaged file takes. The converter
// must turn any input into an error or into a package that the reader
// opens with at most the pages asked for; the first page is drawn once, at
// a small scale, onto the canvas its page size gives.
//
// Only the first two pages are converted, so an input that names a
// thousand pages costs what two do. Outlines and attachments are asked for
// (they are off by default) so that their readers are reached too. The
// fallback face is a small Latin TrueType file, read once per process:
// text without a usable font of its own is drawn with it and subset from
// it, as with the application's CJK fallback, but a 20 MB collection read
// per input would spend the run on the font.
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "convert/pdf2ofd/document/document_driver.h"
#include "core/document/package_reader.h"
#include "core/package/zip_package.h"
#include "fonts/index/fallback_font.h"
#include "fuzz/fuzz_target.h"
#include "render/walk/render_page.h"

namespace render = ofd::render;
namespace pdf2ofd = ofd::pdf2ofd;

namespace {

// Pages converted per input.
constexpr std::uint64_t kPagesConverted = 2;
// Two pixels per millimetre: an A4 page is 420 x 594 pixels.
constexpr float kScale = 2.0f;

const ofd::fonts::SharedFontFile& pdf2ofd_fallback_face() {
  static constexpr std::array<std::string_view, 1> kPaths{
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  static const auto face = ofd::fonts::detail::load_fallback_font_from(kPaths);
  return face;
}

}  // namespace

OFD_FUZZ_TARGET(pdf2ofd) {
  pdf2ofd::Pdf2OfdOptions options;
  options.fallback_font = pdf2ofd_fallback_face();
  options.page_ranges = pdf2ofd::PageRanges{{1, kPagesConverted}};
  options.include_outlines = true;
  options.include_attachments = true;
  // The lines of skipped pages are what damaged files give; they stay out
  // of the run's output.
  std::ostringstream diagnostics;
  pdf2ofd::ConversionHooks hooks;
  hooks.diagnostics = &diagnostics;
  const auto output = pdf2ofd::convert_pdf_to_ofd(input, options, hooks);
  if (!output) return;

  // Read as the application opens a file, with the reader's own limits:
  // a converted page may well pass the smaller bounds the other harnesses
  // put on packages (a dense sample page gives 60 MB of content), and the
  // package is in memory already.
  auto parts = ofd::open_zip_package(output->ofd);
  FUZZ_CHECK(parts.has_value());
  const auto package = ofd::read_package_parts(std::move(*parts));
  FUZZ_CHECK(package.has_value());
  FUZZ_CHECK(package->documents.size() == 1);
  const ofd::OfdDocument& doc = package->documents.front();
  FUZZ_CHECK(doc.root.pages.size() <= kPagesConverted);
  if (doc.root.pages.empty()) return;

  render::RenderOptions render_options;
  render_options.scale = kScale;
  const auto pixmap = render::render_page_pixmap(*package, 0, 0, render_options);
  if (!pixmap) return;
  const auto [w, h] = render::page_size_mm(doc, doc.root.pages.front());
  FUZZ_CHECK(pixmap->width() == render::canvas_side(w, kScale));
  FUZZ_CHECK(pixmap->height() == render::canvas_side(h, kScale));
}
