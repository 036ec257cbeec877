// Unicode cmap repair over small fonts built in code: when nothing changes,
// where the new record goes, what the repaired file holds, and the refusals.
#include "fonts/sfnt/cmap_repair.h"

#include <gtest/gtest.h>

#include <ostream>

#include "fonts/sfnt/cmap.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/tests/glyf_fixtures.h"

namespace ofd::fonts::cmap_repair_test {
namespace {

using fixtures::be16;
using fixtures::be32;
using fixtures::Buf;
using fixtures::cmap_f12;
using fixtures::cmap_f4;
using fixtures::cmap_of;
using fixtures::CmapRecord;
using fixtures::GlyfFont;

GlyfFont font_with_cmap(Buf cmap) {
  GlyfFont f;
  // Eight glyphs make ids 0 to 7 valid, which the cases below rely on.
  for (unsigned g = 0; g < 8; ++g) f.glyphs.push_back(fixtures::square_glyph(0, 0, 100, 700));
  f.cmap = std::move(cmap);
  return f;
}

// (platform, encoding) of the first face's cmap records, in order.
std::vector<std::pair<unsigned, unsigned>> records_of(const Buf& font) {
  // Gives an empty list when the font does not load or has no cmap, so the caller's comparison
  // fails instead of crashing.
  auto face = load_face(font, 0);
  EXPECT_TRUE(face.has_value());
  std::vector<std::pair<unsigned, unsigned>> out;
  if (!face) return out;
  auto cmap = face->lookup_table(make_tag("cmap"));
  if (!cmap) return out;
  const Buf t(cmap->begin(), cmap->end());
  // The record count is at byte 2; records start at byte 4, eight bytes each, with platform and
  // encoding first.
  for (unsigned i = 0; i < be16(t, 2); ++i) out.push_back({be16(t, 4 + 8 * i), be16(t, 6 + 8 * i)});
  return out;
}

struct Unchanged {
  const char* name;
  Buf cmap;
  UnicodeToGlyph wanted;
};
std::ostream& operator<<(std::ostream& os, const Unchanged& c) {
  return os << c.name;
}

// Glyph 8 equals the glyph count and is the first invalid id. Pairs with such glyphs are ignored,
// which leaves nothing to map in that case.
const Unchanged kUnchanged[] = {
    {"empty_map", cmap_of({{3, 1, cmap_f4({{0x41, 1}})}}), {}},
    {"glyphs_beyond_the_glyph_count",
     cmap_of({{3, 1, cmap_f4({{0x41, 1}})}}),
     {{0x42, 8}, {0x43, 900}}},
    {"windows_unicode_maps_every_pair",
     cmap_of({{3, 1, cmap_f4({{0x41, 1}, {0x4E00, 5}})}}),
     {{0x41, 1}, {0x4E00, 5}}},
    {"astral_pair_in_a_later_format_12",
     cmap_of({{3, 1, cmap_f4({{0x41, 1}})}, {3, 10, cmap_f12({{0x41, 1}, {0x1F600, 6}})}}),
     {{0x41, 1}, {0x1F600, 6}}},
};

class CmapUnchanged : public testing::TestWithParam<Unchanged> {};

TEST_P(CmapUnchanged, ReturnsNothingToChange) {
  const Unchanged& c = GetParam();
  auto r = add_unicode_cmap(font_with_cmap(c.cmap).build(), c.wanted);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // The result has two layers: the outer one reports failure, and an empty inner one means the
  // font already maps what was wanted.
  EXPECT_FALSE(r->has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, CmapUnchanged, testing::ValuesIn(kUnchanged));

struct Repair {
  const char* name;
  GlyfFont font;
  UnicodeToGlyph wanted;
  // Includes the added (3,1) record, so its position among the old ones is checked as well.
  std::vector<std::pair<unsigned, unsigned>> records;  // after the repair
};
std::ostream& operator<<(std::ostream& os, const Repair& c) {
  return os << c.name;
}

GlyfFont clipped_last_subtable() {
  // The (3,1) subtable claims 0x7000 bytes; the file ends well before.
  Buf sub = cmap_f4({{0x41, 1}});
  // Bytes 2 and 3 hold the subtable's length.
  sub[2] = 0x70;
  sub[3] = 0x00;
  GlyfFont f = font_with_cmap(cmap_of({{3, 1, sub}}));
  // With the cmap as the last table, no other table's bytes follow that could fill the claimed
  // length.
  f.cmap_last = true;
  return f;
}

GlyfFont record_past_the_file() {
  Buf cmap = cmap_of({{1, 0, cmap_f4({{0x41, 1}})}, {3, 1, cmap_f4({{0x41, 2}})}});
  // 4 header bytes, 8 for the first record and 4 for the second one's platform and encoding lead
  // to the high byte of its offset.
  cmap[4 + 8 + 4] = 0x7F;  // second record's offset far past the end
  return font_with_cmap(cmap);
}

// The new (3,1) record either takes its sorted place, ahead of an old (3,1), or goes to the very
// front. After a lone (1,0) it comes second, but with the mappings split over (0,3) and (3,1) it
// leads even the lower platform 0.
const Repair kRepairs[] = {
    // A reader taking the first (3,1) subtable must see the wanted glyph.
    {"conflicting_windows_unicode_goes_after_the_new_one",
     font_with_cmap(cmap_of({{3, 1, cmap_f4({{0x41, 1}, {0x4E00, 2}})}})),
     {{0x4E00, 3}},
     {{3, 1}, {3, 1}}},
    {"mac_roman_only_keeps_its_place_first",
     font_with_cmap(cmap_of({{1, 0, cmap_f4({{0x41, 4}})}})),
     {{0x41, 1}, {0x42, 2}},
     {{1, 0}, {3, 1}}},
    // Both old subtables are kept, the format 12 one included.
    {"lookup_would_pick_an_older_mapping",
     font_with_cmap(cmap_of({{3, 1, cmap_f4({{0x4E00, 2}})}, {3, 10, cmap_f12({{0x4E00, 3}})}})),
     {{0x4E00, 3}},
     {{3, 1}, {3, 1}, {3, 10}}},
    {"mappings_spread_over_two_subtables",
     font_with_cmap(cmap_of({{0, 3, cmap_f4({{0x41, 1}})}, {3, 1, cmap_f4({{0x42, 2}})}})),
     {{0x41, 1}, {0x42, 2}},
     {{3, 1}, {0, 3}, {3, 1}}},
    {"clipped_subtable_at_the_file_end", clipped_last_subtable(), {{0x42, 2}}, {{3, 1}, {3, 1}}},
    // The lookup of the input stopped at the broken record, so the new one
    // leads even though the record is dropped.
    {"record_past_the_file_is_dropped", record_past_the_file(), {{0x41, 3}}, {{3, 1}, {1, 0}}},
};

class CmapRepair : public testing::TestWithParam<Repair> {};

TEST_P(CmapRepair, AppendsANewTableThatMapsEveryWantedPair) {
  const Repair& c = GetParam();
  const Buf before = c.font.build();
  auto r = add_unicode_cmap(before, c.wanted);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_TRUE(r->has_value());
  const Buf& after = **r;

  EXPECT_EQ(after.size() % 4, 0u);
  // checkSumAdjustment is chosen so that the whole file sums to this constant; a later change to
  // any byte has to update it again.
  EXPECT_EQ(table_checksum(after), kSfntChecksumMagic);
  EXPECT_EQ(records_of(after), c.records);

  auto face = load_face(after, 0);
  ASSERT_TRUE(face.has_value());
  const TableRange cmap = face->tables().at(make_tag("cmap"));
  // The new table lies after the old file's bytes, so no existing table has to move.
  EXPECT_GE(cmap.offset, before.size());
  EXPECT_EQ(cmap.offset % 4, 0u);
  // The old file is still there byte for byte, apart from its directory and
  // checkSumAdjustment.
  const TableRange old_cmap = load_face(before, 0)->tables().at(make_tag("cmap"));
  EXPECT_TRUE(
      std::equal(before.begin() + static_cast<std::ptrdiff_t>(old_cmap.offset),
                 before.begin() + static_cast<std::ptrdiff_t>(old_cmap.offset + old_cmap.length),
                 after.begin() + static_cast<std::ptrdiff_t>(old_cmap.offset)));
  // Asks through the face's normal lookup, so the record order counts and not just the new
  // subtable's contents.
  for (const auto& [code, glyph] : c.wanted) EXPECT_EQ(face->glyph_for_char(code), glyph) << code;
  // Every kept subtable is readable in the new table.
  EXPECT_EQ(face->cmap_subtables().size(), c.records.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, CmapRepair, testing::ValuesIn(kRepairs));

TEST(CmapRepair, KeepsAFormat12SubtableWhole) {
  const Buf f12 = cmap_f12({{0x41, 1}, {0x1F600, 6}});
  const Buf before = font_with_cmap(cmap_of({{3, 10, f12}})).build();
  auto r = add_unicode_cmap(before, {{0x41, 2}});
  ASSERT_TRUE(r.has_value() && r->has_value());
  auto face = load_face(**r, 0);
  ASSERT_TRUE(face.has_value());
  const auto& subs = face->cmap_subtables();
  ASSERT_EQ(subs.size(), 2u);
  // The new format 4 subtable comes first, so the old one is at index 1.
  EXPECT_EQ(subs[1].format, 12);
  EXPECT_TRUE(std::equal(f12.begin(), f12.end(), subs[1].bytes.begin()));
  // The added format 4 subtable cannot hold this code, so the answer has to come from the kept
  // format 12 one.
  EXPECT_EQ(face->glyph_for_char(0x1F600), 6);
}

TEST(CmapRepair, ClippedCopyCarriesItsOwnLength) {
  auto r = add_unicode_cmap(clipped_last_subtable().build(), {{0x42, 2}});
  ASSERT_TRUE(r.has_value() && r->has_value());
  auto face = load_face(**r, 0);
  const auto& subs = face->cmap_subtables();
  ASSERT_EQ(subs.size(), 2u);
  const Buf old(subs[1].bytes.begin(), subs[1].bytes.end());
  // The input claimed 0x7000 bytes; the copy's length field must state the bytes really kept, or
  // it would reach past the new table.
  EXPECT_EQ(be16(old, 2), old.size());  // clipped copy, the last in the table
  // 0x41 was not among the wanted pairs, yet its old mapping must survive.
  EXPECT_EQ(face->glyph_for_char(0x41), 1);
}

TEST(CmapRepair, OnlyTheFirstFaceOfACollectionChanges) {
  const Buf face0 = font_with_cmap(cmap_of({{3, 1, cmap_f4({{0x41, 1}})}})).build();
  const Buf face1 = font_with_cmap(cmap_of({{3, 1, cmap_f4({{0x41, 5}})}})).build();
  const Buf ttc = fixtures::collection_of({face0, face1});
  auto r = add_unicode_cmap(ttc, {{0x41, 2}});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_TRUE(r->has_value());
  const Buf& after = **r;
  // The second face's directory is untouched and still maps A to 5.
  const std::uint32_t second = be32(ttc, 16);
  EXPECT_TRUE(
      std::equal(ttc.begin() + second, ttc.begin() + second + 12 + 16 * 7, after.begin() + second));
  // The second face must keep its own cmap even though both faces share one file.
  EXPECT_EQ(load_face(after, 1)->glyph_for_char(0x41), 5);
  EXPECT_EQ(load_face(after, 0)->glyph_for_char(0x41), 2);
}

struct Refusal {
  const char* name;
  Buf font;
  UnicodeToGlyph wanted;
  FontError error;
};
std::ostream& operator<<(std::ostream& os, const Refusal& c) {
  return os << c.name;
}

Buf with_cmap_bytes(Buf cmap) {
  return font_with_cmap(std::move(cmap)).build();
}

// The count 0x0FFF asks for 4095 records, or 32764 bytes, far more than the table has. In the last
// case the new format 4 subtable cannot hold U+1F600 and no old subtable maps it to glyph 3, so
// the check of the repaired result reports the pair.
const Refusal kRefusals[] = {
    {"not_a_font", Buf(40, 0x20), {{0x41, 1}}, FontError::parse("UnknownMagic")},
    {"cff_outlines",
     fixtures::sfnt(0x4F54544F, {{"head", fixtures::head_table()},
                                 {"hhea", fixtures::hhea_table(1)},
                                 {"maxp", fixtures::maxp_table(4)}}),
     {{0x41, 1}},
     FontError::parse("不是 TrueType 字体（可能是 CFF）")},
    {"no_cmap",
     font_with_cmap({}).build(),
     {{0x41, 1}},
     FontError::table("无 cmap 表，无法补 Unicode 映射")},
    {"cmap_of_two_bytes", with_cmap_bytes(Buf{0, 0}), {{0x41, 1}}, FontError::table("cmap 表损坏")},
    {"records_past_the_file",
     with_cmap_bytes(Buf{0, 0, 0x0F, 0xFF}),
     {{0x41, 1}},
     FontError::table("cmap 子表记录越界")},
    {"astral_code_point_no_subtable_maps",
     with_cmap_bytes(cmap_of({{3, 1, cmap_f4({{0x41, 1}})}})),
     {{0x41, 1}, {0x1F600, 3}},
     FontError::table("补 cmap 后字符 U+1F600 未映射到字形 3")},
};

class CmapRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(CmapRefusal, FailsWithItsText) {
  const Refusal& c = GetParam();
  auto r = add_unicode_cmap(c.font, c.wanted);
  ASSERT_FALSE(r.has_value());
  // Compares the whole error, message included, so rewording a message means changing the table
  // above.
  EXPECT_EQ(r.error(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Cases, CmapRefusal, testing::ValuesIn(kRefusals));

TEST(CmapRepair, TooManySegmentsIsRefused) {
  GlyfFont f;
  // The ids used below go up to 8189 and must stay under the glyph count. Otherwise those pairs
  // would be ignored and the segment limit never reached.
  f.glyphs.resize(8200);
  f.cmap = cmap_of({{1, 0, cmap_f4({{0x41, 1}})}});
  UnicodeToGlyph wanted;
  // 8189 isolated codes need a segment each, and the closing one makes 8190.
  for (unsigned i = 0; i < 8189; ++i) wanted[0x4E00 + 2 * i] = static_cast<std::uint16_t>(i + 1);
  auto r = add_unicode_cmap(f.build(), wanted);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), FontError::table("cmap 格式 4 子表需要 8190 段，超过上限 8189"));
}

}  // namespace
}  // namespace ofd::fonts::cmap_repair_test
