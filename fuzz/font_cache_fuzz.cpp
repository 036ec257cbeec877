// The font index cache file: whatever parses writes back as text that
// parses to the same cache, and that text is a fixed point.
#include "fonts/index/font_cache.h"
#include "fuzz/fuzz_target.h"

OFD_FUZZ_TARGET(font_cache) {
  const auto cache = ofd::fonts::parse_font_cache(ofd::fuzz::as_text(input));
  if (!cache) return;
  const auto text = ofd::fonts::font_cache_text(*cache);
  if (!text) return;  // a text of the cache is not valid UTF-8
  const auto again = ofd::fonts::parse_font_cache(*text);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *cache);
  FUZZ_CHECK(ofd::fonts::font_cache_text(*again) == text);
}
