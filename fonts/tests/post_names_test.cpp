// Glyph names of the post table: version 1's standard order, version 2's
// indexes into the standard order and into its own strings, and tables that
// are cut short or name nothing.
#include <gtest/gtest.h>

#include "fonts/sfnt/post_names.h"
#include "fonts/tests/font_fixtures.h"

namespace ofd::fonts::post_names_test {
namespace {

using Names = std::vector<std::optional<std::string>>;

// The version is followed by zeros up to 32 bytes, the length of the fixed header, so whatever a
// caller appends starts where version 2 keeps its glyph count.
fixtures::Buf post_header(std::uint32_t version) {
  fixtures::Buf b;
  fixtures::u32(b, version);
  b.resize(32, 0);
  return b;
}

// Version 2 with the given indexes and Pascal strings.
fixtures::Buf post_v2(const std::vector<unsigned>& indexes, const std::vector<std::string>& strings) {
  fixtures::Buf b = post_header(0x00020000);
  // The count comes from the index list, not from the glyph count given to the reader, which lets
  // cases make the two disagree.
  fixtures::u16(b, static_cast<unsigned>(indexes.size()));
  for (unsigned i : indexes) fixtures::u16(b, i);
  for (const std::string& s : strings) {
    // The length is a single byte, so a string over 255 bytes would get a wrong length here.
    b.push_back(static_cast<std::uint8_t>(s.size()));
    fixtures::str(b, s);
  }
  return b;
}

// Unsupported or short tables give an empty list, not a list of nullopt entries.
TEST(PostNames, Versions) {
  EXPECT_EQ(read_post_glyph_names(post_header(0x00010000), 3), (Names{".notdef", ".null", "nonmarkingreturn"}));
  EXPECT_EQ(read_post_glyph_names(post_header(0x00030000), 3), Names{}) << "version 3 names nothing";
  EXPECT_EQ(read_post_glyph_names(post_header(0x00025000), 3), Names{});
  EXPECT_EQ(read_post_glyph_names(fixtures::Buf(20, 0), 3), Names{}) << "shorter than the header";
  EXPECT_EQ(kMacStandardGlyphNames[36], "A");
  // 257 is the last standard index; in version 2, 258 already means the table's first own string.
  EXPECT_EQ(kMacStandardGlyphNames[257], "dcroat");
}

TEST(PostNames, VersionTwoIndexes) {
  struct Case {
    const char* what;
    fixtures::Buf table;
    std::uint16_t glyphs;
    Names expected;
  };
  // From 258 up, an index minus 258 picks an own string: 259 gives string 1, "beta", while 260
  // asks for string 2 of a table holding one.
  const std::vector<Case> cases = {
      {"standard and own names", post_v2({0, 36, 258, 259}, {"alpha", "beta"}), 4, {".notdef", "A", "alpha", "beta"}},
      {"an index past the strings names nothing", post_v2({258, 260}, {"alpha"}), 2, {"alpha", std::nullopt}},
      {"an empty string names nothing", post_v2({258}, {""}), 1, {std::nullopt}},
      {"a string cut short ends the strings", [] {
         fixtures::Buf b = post_v2({258, 259}, {"alpha"});
         // The length byte promises 9 bytes but only 2 follow, so index 259 has no name while
         // "alpha" before it survives.
         b.push_back(9);
         fixtures::str(b, "be");
         return b;
       }(), 2, {"alpha", std::nullopt}},
      {"fewer indexes than glyphs", post_v2({36}, {}), 3, {"A", std::nullopt, std::nullopt}},
      {"more indexes than glyphs", post_v2({36, 37, 38}, {}), 2, {"A", "B"}},
      {"an index array that does not fit", [] {
         fixtures::Buf b = post_header(0x00020000);
         // A count of 1000 needs 2000 bytes of indexes and none follow, so the whole result is
         // empty.
         fixtures::u16(b, 1000);
         return b;
       }(), 2, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_post_glyph_names(c.table, c.glyphs), c.expected) << c.what;
}

}  // namespace
}  // namespace ofd::fonts::post_names_test
