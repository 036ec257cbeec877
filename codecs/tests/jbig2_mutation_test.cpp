// Damaged streams: a stream built in code, with every kind of segment this
// decoder reads, is mutated in a fixed pseudo-random way (bytes replaced,
// bits flipped, the stream cut) and decoded under a small work budget. No
// input may crash, hang or yield a bitmap that breaks its own invariants.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "codecs/jbig2/detail/jbig2_decode_impl.h"
#include "codecs/limits.h"
#include "codecs/tests/jbig2_test_streams.h"
#include "testsupport/corpus.h"

namespace jbig2_mutation_test {
namespace {

using namespace ofd::codecs::jbig2;
using jbig2_test::concat;
using jbig2_test::generic_region_data;
using jbig2_test::random_bitmap;
using jbig2_test::segment;
using Bytes = std::vector<std::uint8_t>;

Bytes seed_stream() {
  Bytes mmr = jbig2_test::region_info_data(24, 3, 2, 30, 2);
  mmr.push_back(0x01);
  const auto coded = jbig2_test::BitWriter()
                         .bits("001 1000 011 1  011 010 1  0001 1  000000000001 000000000001")
                         .bytes();
  mmr.insert(mmr.end(), coded.begin(), coded.end());
  Bytes eos;
  jbig2_test::put_u32(eos, 39);
  return concat({
      segment(0, 48, jbig2_test::page_info_data(40, 0xFFFFFFFF, 0x04)),
      segment(1, 38, generic_region_data(random_bitmap(40, 12, 1), 0, 0, 4, 0, true)),
      segment(2, 39, generic_region_data(random_bitmap(17, 9, 2), 3, 12, 2, 1, false)),
      segment(3, 36, generic_region_data(random_bitmap(9, 9, 3), 0, 0, 0, 2, true)),
      segment(4, 38, generic_region_data(random_bitmap(33, 7, 4), -5, 20, 3, 3, true)),
      segment(5, 38, mmr),
      segment(6, 50, eos),
      segment(7, 49, {}),
  });
}

// One to six random edits: bytes replaced, bits flipped, bytes set to 0xFF
// or 0x00, the stream cut.
Bytes mutated(const Bytes& seed, std::mt19937& rng) {
  Bytes v = seed;
  const int edits = 1 + static_cast<int>(rng() % 6);
  for (int e = 0; e < edits && !v.empty(); ++e) {
    const std::size_t p = rng() % v.size();
    switch (rng() % 4) {
      case 0:
        v[p] = static_cast<std::uint8_t>(rng());
        break;
      case 1:
        v[p] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
      case 2:
        v[p] = (rng() & 1) ? 0xFF : 0x00;
        break;
      default:
        v.resize(p);
        break;
    }
  }
  return v;
}

void expect_sound_page(const Bytes& input) {
  const auto page = decode_jbig2_within(input, 1 << 22);
  if (!page) return;
  EXPECT_LE(page->width, kMaxBitmapSide);
  EXPECT_LE(page->height, kMaxBitmapSide);
  EXPECT_LE(std::uint64_t{page->width} * page->height, kMaxBitmapPixels);
  EXPECT_EQ(page->stride, (std::size_t{page->width} + 7) / 8);
  EXPECT_EQ(page->data.size(), page->stride * page->height);
}

TEST(Jbig2Mutation, DamagedStreamsNeverBreakTheDecoder) {
  const Bytes seed = seed_stream();
  ASSERT_TRUE(decode_jbig2_within(seed, 1 << 22).has_value());
  std::mt19937 rng(2024);
  for (int round = 0; round < 1500; ++round) {
    SCOPED_TRACE(round);
    expect_sound_page(mutated(seed, rng));
  }
}

// Corpus streams with symbol dictionaries (Huffman, arithmetic, refined
// and aggregate symbols, custom tables), text regions, refinements and
// halftones, damaged the same way.
TEST(Jbig2Mutation, DamagedDictionaryAndHalftoneStreams) {
  OFD_REQUIRE_CORPUS();
  const char* kStreams[] = {
      "bitmap-symbol-symbolrefineseveral__5_0_R",
      "bitmap-symbol-symbolrefine-textrefine__5_0_R",
      "bitmap-symbol-symhuffcustom-texthuffcustom__5_0_R",
      "bitmap-symbol-texttoprighttranspose__5_0_R",
      "bitmap-halftone-10bpp-mmr__5_0_R",
      "bitmap-halftone-template1__5_0_R",
      "bitmap-refine-refine__5_0_R",
  };
  std::mt19937 rng(77);
  for (const char* name : kStreams) {
    SCOPED_TRACE(name);
    std::ifstream in(*testsupport::corpus_dir() / "jbig2" / (std::string(name) + ".jb2"),
                     std::ios::binary);
    const Bytes seed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(seed.empty());
    for (int round = 0; round < 60; ++round) {
      SCOPED_TRACE(round);
      expect_sound_page(mutated(seed, rng));
    }
  }
}

}  // namespace
}  // namespace jbig2_mutation_test
