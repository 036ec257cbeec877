// cmap subtables of every format: readability, lookup, walk order, limits.
#include "fonts/sfnt/cmap.h"

#include <gtest/gtest.h>

#include <ostream>

#include "fonts/limits.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/tests/font_fixtures.h"

namespace ofd::fonts::cmap_test {
namespace {

using fixtures::Buf;
using fixtures::u16;
using fixtures::u32;
using fixtures::u8;

// A cmap table whose records point at the given subtables, in order.
struct Sub {
  unsigned platform, encoding;
  Buf bytes;
};
Buf cmap_table(const std::vector<Sub>& subs) {
  Buf t;
  u16(t, 0);
  u16(t, static_cast<unsigned>(subs.size()));
  // Offsets count from the start of the table, past a 4-byte header and 8 bytes per record: a
  // single record puts its subtable at 12, two records put the first at 20.
  std::uint32_t off = static_cast<std::uint32_t>(4 + 8 * subs.size());
  for (const auto& s : subs) {
    u16(t, s.platform);
    u16(t, s.encoding);
    u32(t, off);
    off += static_cast<std::uint32_t>(s.bytes.size());
  }
  for (const auto& s : subs) fixtures::append(t, s.bytes);
  return t;
}

// Codes left out of the map keep glyph 0, which format 0 lookups are expected to report as
// unmapped. Each code must be under 256, as it indexes the glyph array unchecked.
Buf format0(std::initializer_list<std::pair<unsigned, unsigned>> map) {
  Buf b;
  u16(b, 0);
  u16(b, 262);
  u16(b, 0);
  Buf glyphs(256, 0);
  for (auto [c, g] : map) glyphs[c] = static_cast<std::uint8_t>(g);
  fixtures::append(b, glyphs);
  return b;
}

// Format 2: single bytes 0x20..0x7F -> glyph c - 0x1F (subheader 0 with
// idDelta), lead byte 0x81 with trail bytes 0x40..0x42 -> glyphs 200..202
// through the glyph array (subheader 1).
Buf format2() {
  Buf b;
  u16(b, 2);
  // The length stays 0 here and in the format 4, 6 and 10 builders. The tests still expect these
  // subtables to load, so a reader that relied on this field would fail them.
  u16(b, 0);
  u16(b, 0);
  // A key is eight times a subheader's index, so 8 sends lead byte 0x81 to subheader 1, while 0
  // marks a single-byte code. The 256 keys fill bytes 6 to 517.
  for (unsigned i = 0; i < 256; ++i) u16(b, i == 0x81 ? 8 : 0);
  // Subheader 0 at 518: first 0x20, count 0x60, delta, range offset -> its
  // glyph entries start right after both subheaders (534).
  u16(b, 0x20);
  u16(b, 0x60);
  u16(b, 0);
  // A range offset counts from its own field. This one sits at 524 and holds 10, which lands on
  // 534.
  u16(b, 534 - (518 + 6));
  // Subheader 1 at 526: first 0x40, count 3, delta 0, range offset -> the
  // 3 entries after the 0x60 of subheader 0.
  u16(b, 0x40);
  u16(b, 3);
  u16(b, 0);
  // This field sits at 532 and holds 194, which lands on 726, just past the 96 two-byte entries of
  // subheader 0.
  u16(b, 534 + 2 * 0x60 - (526 + 6));
  for (unsigned c = 0x20; c < 0x80; ++c) u16(b, c - 0x1F);
  u16(b, 200);
  u16(b, 201);
  u16(b, 0);  // an entry of 0 is the missing glyph
  return b;
}

// Format 4 with three segments: 'a'..'c' by idDelta, 0x4E00..0x4E01 through
// the glyph array (second entry 0), and the closing 0xFFFF.
Buf format4() {
  Buf b;
  const unsigned s = 3;
  u16(b, 4);
  u16(b, 0);
  u16(b, 0);
  u16(b, 2 * s);
  u16(b, 4);
  u16(b, 1);
  u16(b, 2);
  u16(b, 'c');
  u16(b, 0x4E01);
  u16(b, 0xFFFF);
  // The reserved field between end codes and start codes has to be there, or each later array
  // would be read one field off.
  u16(b, 0);
  u16(b, 'a');
  u16(b, 0x4E00);
  u16(b, 0xFFFF);
  // Deltas are added modulo 65536: 10 - 97 is stored as 65449, and 97 + 65449 wraps to 10, so 'c'
  // gives 12.
  u16(b, (10 - 'a') & 0xFFFF);
  u16(b, 5);  // added to glyph array entries that are not 0
  // 0xFFFF + 1 wraps to 0, so the closing segment maps U+FFFF to glyph 0 instead of leaving it
  // unmapped.
  u16(b, 1);
  u16(b, 0);
  u16(b, 4);  // from this field (segment 1) to the glyph array: 2 fields on
  u16(b, 0);
  u16(b, 300);
  u16(b, 0);
  return b;
}

// Format 4 with idDelta segments only, in the order given.
struct Segment {
  unsigned start, end, delta;
};
// Segments are written as given, even with end codes out of order. In the kFormats row that does
// this, 0x65 meets 0x90..0x100 first, because 0x100 is the first end code at or past it. That
// segment starts after 0x65, so the code is unmapped although 0x60..0x70 covers it.
Buf format4_segments(std::initializer_list<Segment> segments) {
  Buf b;
  const auto s = static_cast<unsigned>(segments.size());
  u16(b, 4);
  u16(b, 0);
  u16(b, 0);
  u16(b, 2 * s);
  // The three search fields stay 0, so lookups in these subtables have to work from the segment
  // count alone.
  u16(b, 0);
  u16(b, 0);
  u16(b, 0);
  for (const Segment& g : segments) u16(b, g.end);
  u16(b, 0);
  for (const Segment& g : segments) u16(b, g.start);
  for (const Segment& g : segments) u16(b, g.delta);
  for (unsigned i = 0; i < s; ++i) u16(b, 0);
  return b;
}

// Both ends are included. b must be below 0xFFFFFFFF, or c would wrap to 0 and the loop would
// never end.
std::vector<std::uint32_t> range(std::uint32_t a, std::uint32_t b) {
  std::vector<std::uint32_t> v;
  for (auto c = a; c <= b; ++c) v.push_back(c);
  return v;
}

std::vector<std::uint32_t> joined(std::initializer_list<std::vector<std::uint32_t>> parts) {
  std::vector<std::uint32_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

Buf format6() {
  Buf b;
  u16(b, 6);
  u16(b, 0);
  u16(b, 0);
  u16(b, 0x30);
  u16(b, 3);
  u16(b, 7);
  u16(b, 0);
  u16(b, 9);
  return b;
}

Buf format10() {
  Buf b;
  u16(b, 10);
  u16(b, 0);
  u32(b, 0);
  u32(b, 0);
  u32(b, 0x1F600);
  u32(b, 2);
  u16(b, 40);
  u16(b, 41);
  return b;
}

struct Group {
  std::uint32_t start, end, glyph;
};
// Both formats share this layout and differ in how a group is read: {0x41, 0x43, 5} maps 0x43 to 7
// in format 12, where the glyph rises with the code, and to 5 in format 13.
Buf format12_13(unsigned format, std::initializer_list<Group> groups) {
  Buf b;
  u16(b, format);
  u16(b, 0);
  u32(b, static_cast<std::uint32_t>(16 + 12 * groups.size()));
  u32(b, 0);
  u32(b, static_cast<std::uint32_t>(groups.size()));
  for (const auto& g : groups) {
    u32(b, g.start);
    u32(b, g.end);
    u32(b, g.glyph);
  }
  return b;
}

Buf format14() {
  Buf b;
  u16(b, 14);
  u32(b, 10);
  u32(b, 0);
  return b;
}

struct LookupCase {
  const char* what;
  Buf sub;
  // nullopt means the subtable does not map the code, while 0 means it maps the code to the
  // missing glyph. The two count as different results.
  std::vector<std::pair<std::uint32_t, std::optional<std::uint16_t>>> lookups;
  // The code points in the exact order the walk must report them. A walked code can still look up
  // as nullopt: in the format 12 row, 0x20001 would be glyph 65536, which does not fit 16 bits.
  std::vector<std::uint32_t> walk;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const LookupCase& c, std::ostream* os) {
  *os << c.what;
}

class CmapFormat : public testing::TestWithParam<LookupCase> {};

TEST_P(CmapFormat, LookupAndWalk) {
  const auto& c = GetParam();
  Buf table = cmap_table({{3, 1, c.sub}});
  auto subs = load_cmap(table);
  ASSERT_EQ(subs.size(), 1u) << c.what;
  for (auto [code, glyph] : c.lookups)
    EXPECT_EQ(lookup_cmap(subs[0], code), glyph) << c.what << " U+" << std::hex << code;
  std::vector<std::uint32_t> walked;
  walk_code_points(subs[0], [&](std::uint32_t cp) { walked.push_back(cp); });
  EXPECT_EQ(walked, c.walk) << c.what;
}

// 0x8142 is walked although its glyph is 0. The lead byte 0x81 is no code by itself, so it is
// absent.
std::vector<std::uint32_t> format2_walk() {
  auto v = range(0x20, 0x7F);
  v.insert(v.end(), {0x8140, 0x8141, 0x8142});
  return v;
}

const LookupCase kFormats[] = {
    {"format 0: glyph 0 is unmapped",
     format0({{'A', 3}, {'B', 0}, {0xFF, 7}}),
     {{'A', 3}, {'B', std::nullopt}, {0xFF, 7}, {0x100, std::nullopt}},
     {'A', 0xFF}},
    {"format 2: single and double bytes",
     format2(),
     {{0x20, 1},
      {0x7F, 0x60},
      {0x1F, std::nullopt},
      {0x81, std::nullopt},
      {0x8140, 200},
      {0x8141, 201},
      {0x8142, 0},
      {0x8143, std::nullopt},
      {0x8240, std::nullopt}},
     format2_walk()},
    {"format 4: delta, glyph array, closing segment",
     format4(),
     {{'a', 10},
      {'c', 12},
      {'d', std::nullopt},
      {0x4E00, 305},
      {0x4E01, 0},
      {0xFFFF, 0},
      {0x10000, std::nullopt}},
     {'a', 'b', 'c', 0x4E00, 0x4E01, 0xFFFF}},
    {"format 4: many segments, found by halves",
     format4_segments({{0x20, 0x20, 1}, {0x30, 0x31, 2}, {0x40, 0x40, 3}, {0x50, 0x52, 4},
                       {0x60, 0x60, 5}, {0xFFFF, 0xFFFF, 1}}),
     {{0x1F, std::nullopt},
      {0x20, 0x21},
      {0x31, 0x33},
      {0x32, std::nullopt},
      {0x40, 0x43},
      {0x52, 0x56},
      {0x60, 0x65},
      {0x61, std::nullopt},
      {0xFFFF, 0}},
     {0x20, 0x30, 0x31, 0x40, 0x50, 0x51, 0x52, 0x60, 0xFFFF}},
    {"format 4 with end codes out of order: the first segment ending at or past the code, "
     "in table order",
     format4_segments({{0x90, 0x100, 1}, {0x40, 0x50, 1}, {0x60, 0x70, 1}, {0xFFFF, 0xFFFF, 1}}),
     {{0x65, std::nullopt}, {0x45, std::nullopt}, {0x95, 0x96}, {0x101, std::nullopt}},
     joined({range(0x90, 0x100), range(0x40, 0x50), range(0x60, 0x70), {0xFFFF}})},
    {"format 6: trimmed array",
     format6(),
     {{0x2F, std::nullopt}, {0x30, 7}, {0x31, 0}, {0x32, 9}, {0x33, std::nullopt}},
     {0x30, 0x31, 0x32}},
    {"format 10: 32-bit trimmed array",
     format10(),
     {{0x1F600, 40}, {0x1F601, 41}, {0x1F602, std::nullopt}},
     {0x1F600, 0x1F601}},
    {"format 12: groups, glyph ids above 65535 unmapped",
     format12_13(12, {{0x41, 0x43, 5}, {0x20000, 0x20001, 0xFFFF}}),
     {{0x41, 5}, {0x43, 7}, {0x44, std::nullopt}, {0x20000, 0xFFFF}, {0x20001, std::nullopt}},
     {0x41, 0x42, 0x43, 0x20000, 0x20001}},
    {"format 13: many to one",
     format12_13(13, {{0x41, 0x43, 5}, {0x50, 0x50, 70000}}),
     {{0x41, 5}, {0x43, 5}, {0x50, std::nullopt}},
     {0x41, 0x42, 0x43, 0x50}},
    {"format 14 never maps", format14(), {{0x41, std::nullopt}}, {}},
};

INSTANTIATE_TEST_SUITE_P(Formats, CmapFormat, testing::ValuesIn(kFormats));

TEST(Cmap, WalkFollowsTheSubtablesOwnOrder) {
  // Groups listed out of code point order are walked as listed.
  Buf table = cmap_table({{0, 4, format12_13(12, {{0x60, 0x61, 1}, {0x41, 0x41, 3}})}});
  auto subs = load_cmap(table);
  ASSERT_EQ(subs.size(), 1u);
  std::vector<std::uint32_t> walked;
  walk_code_points(subs[0], [&](std::uint32_t cp) { walked.push_back(cp); });
  EXPECT_EQ(walked, (std::vector<std::uint32_t>{0x60, 0x61, 0x41}));
}

TEST(Cmap, ListEndsAtFirstUnreadableSubtable) {
  Buf bad_format;
  u16(bad_format, 7);
  u16(bad_format, 0);
  Buf cut4 = format4();
  cut4.resize(20);  // segment arrays cut short by the end of the table
  Buf table = cmap_table({{3, 1, format6()}, {3, 1, cut4}});
  EXPECT_EQ(load_cmap(table).size(), 1u);
  // The last record is readable but follows the bad one, so it must not be listed: loading stops
  // there and does not skip ahead.
  table = cmap_table({{1, 0, format0({{'A', 1}})}, {3, 1, bad_format}, {3, 1, format6()}});
  EXPECT_EQ(load_cmap(table).size(), 1u);
  // A record whose offset lies outside the table, and a table claiming more
  // records than it holds.
  Buf outside = cmap_table({{3, 1, format6()}});
  // Byte 8 is the high byte of the record's 32-bit offset, so 12 becomes 0x7F00000C.
  outside[8] = 0x7F;
  EXPECT_TRUE(load_cmap(outside).empty());
  Buf many = cmap_table({{3, 1, format6()}});
  // The count becomes 65535. Bytes 12 to 19, taken as a second record, hold the offset 0x30, which
  // is past the 28 bytes of the table, so one subtable remains.
  many[2] = many[3] = 0xFF;
  EXPECT_EQ(load_cmap(many).size(), 1u);
  EXPECT_TRUE(load_cmap(fixtures::bytes({0, 0})).empty());
  // Format 12 claiming more groups than present.
  Buf f12 = format12_13(12, {{0x41, 0x41, 1}});
  f12[15] = 2;
  EXPECT_TRUE(load_cmap(cmap_table({{3, 10, f12}})).empty());
}

TEST(Cmap, UnicodeRuleAndFirstSubtableWins) {
  // (1,0) Mac and (3,0) symbol subtables are not Unicode; (3,10) only in
  // formats 12/13; the first Unicode subtable mapping a code wins.
  Buf table = cmap_table({{1, 0, format0({{'A', 9}})},
                          {3, 0, format0({{'A', 8}})},
                          {3, 10, format6()},
                          {3, 1, format0({{'A', 2}, {'B', 0}})},
                          {0, 3, format0({{'A', 5}, {'B', 6}})},
                          {3, 10, format12_13(12, {{0x1F600, 0x1F600, 4}})}});
  auto subs = load_cmap(table);
  ASSERT_EQ(subs.size(), 6u);
  EXPECT_FALSE(subs[2].is_unicode());
  EXPECT_TRUE(subs[5].is_unicode());
  // The first two subtables would give 9 and 8 but are passed over, and the (3,1) subtable answers
  // before the 5 of (0,3).
  EXPECT_EQ(lookup_unicode(subs, 'A'), 2);
  EXPECT_EQ(lookup_unicode(subs, 'B'), 6) << "format 0 glyph 0 falls through";
  EXPECT_EQ(lookup_unicode(subs, 0x30), std::nullopt) << "(3,10) format 6 is not Unicode";
  EXPECT_EQ(lookup_unicode(subs, 0x1F600), 4);
}

// Each group claims the full 32-bit range. A 32-bit counter compared with <= 0xFFFFFFFF would
// never stop, so the walk has to clip the group's end as well as count what it reports.
TEST(Cmap, WalkOfAbsurdRangesIsBounded) {
  Buf table = cmap_table({{3, 10,
                           format12_13(12, {{0, 0xFFFFFFFF, 0},
                                            {0, 0xFFFFFFFF, 0},
                                            {0, 0xFFFFFFFF, 0},
                                            {0, 0xFFFFFFFF, 0},
                                            {0, 0xFFFFFFFF, 0},
                                            {0, 0xFFFFFFFF, 0}})}});
  auto subs = load_cmap(table);
  ASSERT_EQ(subs.size(), 1u);
  std::uint64_t n = 0;
  std::uint32_t max = 0;
  walk_code_points(subs[0], [&](std::uint32_t cp) {
    ++n;
    max = std::max(max, cp);
  });
  // The limit holds for the whole walk, not per group, and must be reached exactly: stopping early
  // would fail too.
  EXPECT_EQ(n, limits::kMaxCmapWalkCodePoints);
  EXPECT_EQ(max, limits::kMaxCodePoint);
}

TEST(Cmap, RealFontsMapTheirWalkedCodePoints) {
  for (const char* path : {fixtures::kDejaVuSans, fixtures::kCantarell}) {
    auto bytes = fixtures::read_file(path);
    // The skip leaves the whole test, so when the first font is missing the second is not checked
    // either.
    if (!bytes) GTEST_SKIP() << "system font not installed: " << path;
    auto face = load_face(*bytes, 0);
    ASSERT_TRUE(face.has_value());
    std::size_t walked = 0, mapped = 0;
    for (const auto& st : face->cmap_subtables()) {
      if (!st.is_unicode()) continue;
      walk_code_points(st, [&](std::uint32_t cp) {
        ++walked;
        if (lookup_cmap(st, cp)) ++mapped;
      });
    }
    // Without a minimum, a font whose walk reports nothing would pass the next check as 0 == 0.
    EXPECT_GT(walked, 200u) << path;
    EXPECT_EQ(mapped, walked) << path;
  }
}

}  // namespace
}  // namespace ofd::fonts::cmap_test
