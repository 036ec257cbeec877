// Drawing the pages of a package read from the input: every object kind
// the walk meets, with the images, fonts and seals the package carries, at
// a small scale so that a run spends its time on the walk rather than on
// filling pixels. A page that renders has the canvas its page size gives.
// Mutations change the archive's parts (package_mutator.h).
//
// Text without a font of its own is drawn with the installed fonts: their
// index, and what each covers, is learnt once per process (per thread for
// the coverage) by reading every font file. That takes seconds, tens of
// them under the sanitizers, which libFuzzer would charge to the first
// inputs as timeouts, so the fuzz program learns it all before the first
// input: a search for U+10FFFF, a noncharacter no font maps, reads them
// all.
#include <algorithm>
#include <cstddef>

#include "core/document/package_reader.h"
#include "core/package/zip_package.h"
#include "fuzz/fuzz_limits.h"
#include "fonts/index/system_font_index.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/package_mutator.h"
#include "render/text/system_fonts.h"
#include "render/walk/render_page.h"

namespace render = ofd::render;

OFD_FUZZ_PACKAGE_MUTATOR();

namespace {

// Two pixels per millimetre: an A4 page is 420 x 594 pixels.
constexpr float kRenderScale = 2.0f;
// Pages drawn per input.
constexpr std::size_t kPagesDrawn = 2;

}  // namespace

#ifdef OFD_FUZZ_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)ofd::fonts::system_font_index();
  (void)render::find_covering_system_font(0x10FFFF);
  return 0;
}
#endif

OFD_FUZZ_TARGET(render) {
  auto parts = ofd::open_zip_package(input, ofd::fuzz::kPackageLimits);
  if (!parts) return;
  const auto package = ofd::read_package_parts(std::move(*parts));
  if (!package || package->documents.empty()) return;
  render::RenderOptions options;
  options.scale = kRenderScale;
  const ofd::OfdDocument& doc = package->documents.front();
  const std::size_t pages = std::min(doc.root.pages.size(), kPagesDrawn);
  for (std::size_t i = 0; i < pages; ++i) {
    const auto pixmap = render::render_page_pixmap(*package, 0, i, options);
    if (!pixmap) continue;
    const auto [w, h] = render::page_size_mm(doc, doc.root.pages[i]);
    FUZZ_CHECK(pixmap->width() == render::canvas_side(w, kRenderScale));
    FUZZ_CHECK(pixmap->height() == render::canvas_side(h, kRenderScale));
  }
}
