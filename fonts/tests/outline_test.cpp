// FreeType behind the sfnt check: per-thread libraries and face lifetimes.
#include "fonts/outline.h"

#include <gtest/gtest.h>

#include <thread>

#include "fonts/tests/font_fixtures.h"

namespace ofd::fonts::outline_test {
namespace {

TEST(OutlineFace, EachThreadOpensItsOwnFaces) {
  auto face = load_face(fixtures::tiny_truetype(4), 0);
  ASSERT_TRUE(face.has_value());
  std::vector<std::size_t> segments(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < segments.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        auto outlines = OutlineFace::open(*face);
        if (!outlines) return;
        for (std::uint16_t g = 1; g <= 4; ++g)
          if (auto o = outlines->glyph_outline(g)) segments[t] += o->segments.size();
      }
    });
  }
  for (auto& th : threads) th.join();
  for (std::size_t t = 1; t < segments.size(); ++t) EXPECT_EQ(segments[t], segments[0]);
  EXPECT_GT(segments[0], 0u);
}

TEST(OutlineFace, OutlivesTheThreadThatOpenedIt) {
  auto face = load_face(fixtures::tiny_truetype(1), 0);
  ASSERT_TRUE(face.has_value());
  std::optional<OutlineFace> kept;
  std::thread([&] { kept = OutlineFace::open(*face); }).join();
  // The opening thread has ended; the face still holds its library and is
  // released here without touching freed memory.
  EXPECT_TRUE(kept.has_value());
  kept.reset();
}

TEST(OutlineFace, RefusesWhatFreeTypeCannotOpen) {
  // A face that passes the sfnt check but has no glyph tables: head, hhea
  // and maxp only, no glyf, loca or CFF.
  auto bytes = fixtures::sfnt(0x00010000, {{"head", fixtures::head_table()},
                                           {"hhea", fixtures::hhea_table(1)},
                                           {"maxp", fixtures::maxp_table(1)}});
  auto face = load_face(bytes, 0);
  ASSERT_TRUE(face.has_value());
  auto outlines = OutlineFace::open(*face);
  EXPECT_FALSE(outlines.has_value());
}

}  // namespace
}  // namespace ofd::fonts::outline_test
