// The JBIG2 decoder over a whole input, as an OFD package's .jb2 part or
// an embedded stream is handed to it, with the fuzz run's work bound.
// Every bitmap it returns has the shape its contract gives (stride, size,
// caps), and the segment reader never claims more bytes than it was given.
#include "codecs/jbig2/jbig2.h"
#include "codecs/limits.h"
#include "fuzz/fuzz_limits.h"
#include "fuzz/fuzz_target.h"

namespace jb = ofd::codecs::jbig2;

OFD_FUZZ_TARGET(jbig2) {
  if (const auto segments = jb::parse_jbig2_segments(input)) {
    FUZZ_CHECK(segments->second <= input.size());
  }
  const auto page = jb::decode_jbig2(input, ofd::fuzz::kJbig2Options);
  if (!page) return;
  FUZZ_CHECK(page->width >= 1 && page->width <= jb::kMaxBitmapSide);
  FUZZ_CHECK(page->height >= 1 && page->height <= jb::kMaxBitmapSide);
  FUZZ_CHECK(std::uint64_t{page->width} * page->height <= jb::kMaxBitmapPixels);
  FUZZ_CHECK(page->stride == (page->width + 7) / 8);
  FUZZ_CHECK(page->data.size() == page->stride * page->height);
}
