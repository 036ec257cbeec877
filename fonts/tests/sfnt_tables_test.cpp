// name records, horizontal metrics and the OS/2 and post fields.
#include "fonts/sfnt/sfnt_tables.h"

#include <gtest/gtest.h>

#include "fonts/sfnt/name.h"
#include "fonts/tests/font_fixtures.h"

namespace ofd::fonts::sfnt_tables_test {
namespace {

using fixtures::Buf;
using fixtures::u16;

// Builds name, hmtx, OS/2 and post tables in memory and checks how their parsers treat complete,
// shortened and inconsistent data. Name records written from this struct are loaded first and
// decoded in a second step, so a record can be kept and still fail to decode. The metrics and
// field tests mark where a short table loses one value and where it is refused altogether.
struct Rec {
  unsigned platform, encoding, name_id, length, offset;
};
Buf name_table(const std::vector<Rec>& recs, const Buf& storage) {
  Buf t;
  u16(t, 0);
  u16(t, static_cast<unsigned>(recs.size()));
  // Storage begins after the 6-byte header and 12 bytes per record; each record's offset counts
  // from there, not from the table's start.
  u16(t, static_cast<unsigned>(6 + 12 * recs.size()));
  for (const auto& r : recs) {
    u16(t, r.platform);
    u16(t, r.encoding);
    u16(t, 0x409);
    u16(t, r.name_id);
    u16(t, r.length);
    u16(t, r.offset);
  }
  fixtures::append(t, storage);
  return t;
}

TEST(NameRecords, WalkEndsAtFirstBadRecord) {
  // "Ab" in UTF-16BE, then U+1F600 as a surrogate pair, then a lone surrogate.
  const Buf storage = fixtures::bytes({0, 'A', 0, 'b', 0xD8, 0x3D, 0xDE, 0x00, 0xDC, 0x00});
  // kept counts the records before the first bad one; good records after it are lost too. The
  // storage has 10 bytes, so a string of 4 at offset 8 would end at 12.
  struct Case {
    const char* what;
    std::vector<Rec> recs;
    std::size_t kept;
  } cases[] = {
      {"all good", {{3, 1, 1, 4, 0}, {0, 3, 16, 4, 4}, {1, 0, 4, 2, 0}}, 3},
      {"platform 5 ends the walk", {{3, 1, 1, 4, 0}, {5, 0, 1, 2, 0}, {3, 1, 4, 4, 0}}, 1},
      {"string past the storage ends the walk",
       {{3, 1, 1, 4, 0}, {3, 1, 1, 4, 8}, {3, 1, 4, 2, 0}},
       1},
  };
  for (const auto& c : cases) {
    Buf t = name_table(c.recs, storage);
    EXPECT_EQ(load_name_records(t).size(), c.kept) << c.what;
  }
  // Records claimed beyond the table end the walk too.
  Buf t = name_table({{3, 1, 1, 4, 0}}, storage);
  // Raises the count from 1 to 50. The table has 6 + 12 + 10 = 28 bytes and a second record would
  // need bytes 18..29, so the walk stops after the first.
  t[3] = 50;
  EXPECT_EQ(load_name_records(t).size(), 1u);
}

TEST(NameRecords, Utf16Decoding) {
  const Buf storage = fixtures::bytes({0, 'A', 0, 'b', 0xD8, 0x3D, 0xDE, 0x00, 0xDC, 0x00, 0});
  Buf t = name_table({{3, 1, 1, 4, 0},
                      {0, 3, 1, 4, 4},
                      {3, 1, 1, 2, 8},
                      {3, 1, 1, 3, 0},
                      {1, 0, 1, 2, 0},
                      {3, 3, 1, 2, 0},
                      {3, 10, 1, 2, 0}},
                     storage);
  auto recs = load_name_records(t);
  // Loading keeps all seven, since their platforms and ranges are valid; only decoding rejects
  // some of them.
  ASSERT_EQ(recs.size(), 7u);
  EXPECT_EQ(decode_name_utf16(recs[0]), "Ab");
  // D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes in
  // UTF-8.
  EXPECT_EQ(decode_name_utf16(recs[1]), "\xF0\x9F\x98\x80");
  EXPECT_EQ(decode_name_utf16(recs[2]), std::nullopt) << "lone low surrogate";
  EXPECT_EQ(decode_name_utf16(recs[3]), std::nullopt) << "odd length";
  EXPECT_EQ(decode_name_utf16(recs[4]), std::nullopt) << "Macintosh platform";
  EXPECT_EQ(decode_name_utf16(recs[5]), std::nullopt) << "Windows PRC encoding";
  EXPECT_EQ(decode_name_utf16(recs[6]), "A");
}

TEST(HorizontalMetrics, LongRecordsThenBearings) {
  // Three long metrics (advances 100, 200, 300; lsb 1, 2, 3), then bearings
  // 4, 5, ..., 11 for glyphs 3 to 10.
  Buf hmtx;
  for (int i = 1; i <= 3; ++i) {
    u16(hmtx, 100 * i);
    fixtures::i16(hmtx, i);
  }
  // The stored values are negative, so a bearing read as unsigned would fail. From glyph 3 on,
  // glyph g is at byte 12 + 2 * (g - 3): glyph 10 is at 26 and holds -11, while glyph 11 would
  // start at 28, the table's end.
  for (int i = 4; i <= 11; ++i) fixtures::i16(hmtx, -i);
  HorizontalMetrics m(hmtx, 3);
  EXPECT_EQ(m.advance(1), 200);
  EXPECT_EQ(m.advance(10), 300) << "beyond the long records: the last advance";
  EXPECT_EQ(m.left_side_bearing(2), 3);
  EXPECT_EQ(m.left_side_bearing(10), -11) << "the eighth trailing bearing";
  EXPECT_EQ(m.left_side_bearing(11), std::nullopt);
  // numberOfHMetrics larger than the table: clipped to the records present.
  HorizontalMetrics clipped(hmtx, 60000);
  // 28 / 4 = 7 whole records, bearings included.
  EXPECT_EQ(clipped.long_metric_count(), 7);  // 28 bytes
  // With no long record there is no last advance to repeat.
  EXPECT_EQ(HorizontalMetrics(hmtx, 0).advance(0), std::nullopt);
}

TEST(Os2AndPost, FieldsAndShortTables) {
  Buf os2(64, 0);
  os2[1] = 4;     // version 4
  os2[4] = 0x02;  // usWeightClass 700
  os2[5] = 0xBC;
  os2[62] = 0x02;  // fsSelection bit 9
  os2[63] = 0x01;
  auto f = parse_os2(os2);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->version, 4);
  EXPECT_EQ(f->weight_class, 700);
  EXPECT_EQ(f->fs_selection, 0x0201);
  // 63 bytes cut fsSelection in half, so only that field is absent; 5 bytes cut the weight class,
  // and the whole table is refused.
  auto shorter = parse_os2(std::span(os2).first(63));
  ASSERT_TRUE(shorter.has_value());
  EXPECT_EQ(shorter->fs_selection, std::nullopt);
  EXPECT_FALSE(parse_os2(std::span(os2).first(5)).has_value());

  Buf post(32, 0);
  post[1] = 3;
  post[4] = 0xFF;  // italicAngle -11.5 = 0xFFF48000
  post[5] = 0xF4;
  post[6] = 0x80;
  auto p = parse_post(post);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->version, 0x00030000u);
  // The angle is signed 16.16 fixed point: -11.5 * 65536 = -753664 = -0xB8000.
  EXPECT_EQ(p->italic_angle, -0xB8000);
  // Unlike OS/2, a post table one byte short of its 32-byte header gives no partial result.
  EXPECT_FALSE(parse_post(std::span(post).first(31)).has_value());
}

}  // namespace
}  // namespace ofd::fonts::sfnt_tables_test
