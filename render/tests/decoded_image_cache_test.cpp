// The cross-page cache of decoded images: hits by part buffer, failed
// decodes kept, and the byte bound dropping what was used longest ago.
#include "render/image/decoded_image_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace ofd::render::decoded_image_cache_test {
namespace {

using Part = DecodedImageCache::Part;

Part part_of(std::size_t size) {
  return std::make_shared<const std::vector<std::uint8_t>>(size, std::uint8_t{7});
}

SharedImage image_of(std::size_t bytes) {
  auto image = std::make_shared<ImageData>();
  image->pixels.resize(bytes);
  return image;
}

// One step on a cache of 100 bytes over the parts a, b, c, d: insert
// (`bytes` of pixels, -1 for a failed decode) or find; then which parts
// are kept and the bytes held.
struct Step {
  char op;  // 'i' insert, 'f' find
  int part;
  int bytes;
  const char* kept;  // the parts found afterwards, as letters
  std::size_t held;
  const char* what;
};

const Step kSteps[] = {
    {'i', 0, 40, "a", 40, "a first image is kept"},
    {'i', 1, -1, "ab", 40, "a failed decode is kept, holding nothing"},
    {'i', 2, 40, "abc", 80, "under the bound everything stays"},
    {'f', 0, 0, "abc", 80, "a hit makes a the most recently used"},
    {'i', 3, 50, "ad", 90, "over the bound: b and c, used longest ago, go; a stays"},
    {'i', 2, 101, "ad", 90, "an image larger than the whole bound is not kept"},
    {'i', 3, 10, "ad", 50, "inserting a kept part again replaces its entry"},
};

TEST(DecodedImageCache, KeepsByPartAndDropsTheOldestPastTheBound) {
  DecodedImageCache cache(100);
  const Part parts[] = {part_of(1), part_of(1), part_of(1), part_of(1)};
  for (const Step& s : kSteps) {
    if (s.op == 'i') {
      cache.insert(parts[s.part], s.bytes < 0 ? nullptr : image_of(static_cast<std::size_t>(s.bytes)));
    } else {
      ASSERT_TRUE(cache.find(parts[s.part]).has_value()) << s.what;
    }
    std::string kept;
    // Looking up counts as a use: probe copies in a fixed order only
    // after the step's own effect, on every part.
    for (int i = 0; i < 4; ++i) {
      DecodedImageCache probe = cache;
      if (probe.find(parts[i])) kept += static_cast<char>('a' + i);
    }
    EXPECT_EQ(kept, s.kept) << s.what;
    EXPECT_EQ(cache.bytes(), s.held) << s.what;
  }
}

TEST(DecodedImageCache, SameBytesInAnotherBufferAreAnotherEntry) {
  DecodedImageCache cache;
  const Part a = part_of(8);
  cache.insert(a, image_of(4));
  EXPECT_FALSE(cache.find(part_of(8)).has_value());
  auto hit = cache.find(a);
  ASSERT_TRUE(hit.has_value());
  ASSERT_NE(*hit, nullptr);
  EXPECT_EQ((*hit)->pixels.size(), 4u);
}

}  // namespace
}  // namespace ofd::render::decoded_image_cache_test
