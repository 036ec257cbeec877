// wrap_cff_font: the container layout, the post names, outlines.
#include "fonts/cff/cff_wrap.h"

#include <gtest/gtest.h>

#include "fonts/cff/cff_summary.h"
#include "fonts/outline.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/tests/cff_fixtures.h"

namespace ofd::fonts::cff_wrap_test {
namespace {

using cff_fixtures::CffSpec;
using fixtures::be16;
using fixtures::be32;
using fixtures::Buf;

struct Table {
  std::string tag;
  // Both are in bytes, and the offset counts from the start of the file.
  std::uint32_t offset, length;
};

// The table count is at byte 4 and the 16-byte records start at byte 12: tag, checksum, offset,
// length. Record 1 thus starts at byte 28. A function that returns a value can use EXPECT but not
// ASSERT, which needs a void return.
std::vector<Table> records(const Buf& font) {
  std::vector<Table> out;
  for (unsigned i = 0; i < be16(font, 4); ++i) {
    const std::size_t r = 12 + 16 * i;
    EXPECT_EQ(be32(font, r + 4), 0u) << "checksums are not computed";
    out.push_back({std::string(font.begin() + r, font.begin() + r + 4), be32(font, r + 8),
                   be32(font, r + 12)});
  }
  return out;
}

Buf table_bytes(const Buf& font, const Table& t) {
  return Buf(font.begin() + t.offset, font.begin() + t.offset + t.length);
}

TEST(WrapCff, LayoutOfThreeGlyphs) {
  const Buf program = cff_fixtures::cff_program(cff_fixtures::simple_spec(3));
  auto w = wrap_cff_font(program);
  ASSERT_TRUE(w.has_value());
  const Buf& f = w->data;
  // The bytes spell "OTTO", the sfnt version for CFF outlines.
  EXPECT_EQ(be32(f, 0), 0x4F54544Fu);
  EXPECT_EQ(be16(f, 4), 6);
  // The three binary search fields of the directory are left at zero.
  EXPECT_EQ(be16(f, 6), 0);
  EXPECT_EQ(be16(f, 8), 0);
  EXPECT_EQ(be16(f, 10), 0);
  // post: 34 + 2 * 3 + names "space" and "exclam" with their length bytes.
  const std::size_t post = 34 + 6 + (1 + 5) + (1 + 6);
  // 108 is the 12-byte header plus six 16-byte records. The sizes after the program are head 54,
  // hhea 36, hmtx 12 (four bytes for each of three glyphs), maxp 6, and post 53.
  EXPECT_EQ(f.size(), 108 + program.size() + 54 + 36 + 12 + 6 + post);
  auto t = records(f);
  ASSERT_EQ(t.size(), 6u);
  const char* order[] = {"CFF ", "head", "hhea", "hmtx", "maxp", "post"};
  std::uint32_t at = 108;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t[i].tag, order[i]);
    EXPECT_EQ(t[i].offset, at) << "tables follow each other without padding";
    at += t[i].length;
  }
  EXPECT_EQ(table_bytes(f, t[0]), program);
  const Buf head = table_bytes(f, t[1]);
  EXPECT_EQ(head.size(), 54u);
  // The fixed magic number of the head table; the next check is its units per em at byte 18.
  EXPECT_EQ(be32(head, 12), 0x5F0F3CF5u);
  EXPECT_EQ(be16(head, 18), 1000);
  EXPECT_EQ(be16(head, 42), 1000);
  EXPECT_EQ(be16(head, 46), 8);
  EXPECT_EQ(be16(head, 48), 2);
  // Advances and side bearings are all zero, so glyph widths cannot be taken from the wrapped
  // font's hmtx.
  EXPECT_EQ(table_bytes(f, t[3]), Buf(12, 0));
  // Version 0.5, the short form used with CFF outlines, which holds nothing but the glyph count.
  EXPECT_EQ(table_bytes(f, t[4]), fixtures::bytes({0, 0, 0x50, 0, 0, 3}));
  const Buf p = table_bytes(f, t[5]);
  EXPECT_EQ(be32(p, 0), 0x00020000u);
  // The underline position is -100 as a signed 16-bit value; its thickness of 50 follows.
  EXPECT_EQ(be16(p, 8), 0xFF9C);
  EXPECT_EQ(be16(p, 10), 50);
  EXPECT_EQ(be16(p, 32), 3);
  // In post version 2, indexes below 258 pick standard Macintosh names, 0 being ".notdef". From
  // 258 on they count the strings stored after the index array. "space" is stored as a string too,
  // although it is among the standard names.
  EXPECT_EQ(be16(p, 34), 0);
  EXPECT_EQ(be16(p, 36), 258);
  EXPECT_EQ(be16(p, 38), 259);
  // Each name follows its length byte. The literal is split after \x06 because the 'e' of "exclam"
  // is a hex digit and would join the escape.
  EXPECT_EQ(std::string(p.begin() + 40, p.end()),
            "\x05space\x06"
            "exclam");
  EXPECT_EQ(w->glyph_names, (std::map<std::uint16_t, std::string>{{1, "space"}, {2, "exclam"}}));
  EXPECT_FALSE(w->cid_to_glyph.has_value());
}

TEST(WrapCff, HheaFollowsUnitsPerEm) {
  struct Case {
    const char* matrix_hex;
    Buf matrix;
    // Ascender is 0.8 and descender -0.2 of the em, with the fraction cut off: at 2048, 1638.4
    // becomes 1638 and -409.6 becomes -409. The descender is stored as its unsigned bit pattern
    // because be16 is compared unsigned.
    std::uint16_t upm, ascender, descender;
  } cases[] = {
      {"default", {}, 1000, 800, static_cast<std::uint16_t>(-200)},
      // 1/2048 = 0.00048828125: real 0.00048828125 as nibbles
      {"2048", fixtures::bytes({30,   0x0A, 0x00, 0x04, 0x88, 0x28, 0x12, 0x5F, 139, 139, 30,
                                0x0A, 0x00, 0x04, 0x88, 0x28, 0x12, 0x5F, 139,  139, 12,  7}),
       2048, 1638, static_cast<std::uint16_t>(-409)},
  };
  for (const auto& c : cases) {
    CffSpec spec = cff_fixtures::simple_spec(2);
    spec.top_extra = c.matrix;
    auto w = wrap_cff_font(cff_fixtures::cff_program(spec));
    ASSERT_TRUE(w.has_value()) << c.matrix_hex;
    auto t = records(w->data);
    const Buf hhea = table_bytes(w->data, t[2]);
    ASSERT_EQ(hhea.size(), 36u);
    EXPECT_EQ(be16(table_bytes(w->data, t[1]), 18), c.upm) << c.matrix_hex;
    EXPECT_EQ(be16(hhea, 4), c.ascender) << c.matrix_hex;
    EXPECT_EQ(be16(hhea, 6), c.descender) << c.matrix_hex;
    // The maximum advance is set to the em size, although the hmtx advances are zero.
    EXPECT_EQ(be16(hhea, 10), c.upm) << c.matrix_hex;
    // The number of horizontal metrics equals the glyph count, so every glyph has a full entry in
    // hmtx.
    EXPECT_EQ(be16(hhea, 34), 2) << c.matrix_hex;
  }
}

TEST(WrapCff, ParsesAndGivesOutlines) {
  const Buf program = cff_fixtures::cff_program(cff_fixtures::simple_spec(3));
  auto w = wrap_cff_font(program);
  ASSERT_TRUE(w.has_value());
  auto face = load_face(w->data, 0);
  ASSERT_TRUE(face.has_value());
  EXPECT_EQ(face->glyph_count(), 3);
  auto outlines = OutlineFace::open(*face);
  ASSERT_TRUE(outlines.has_value());
  // Glyph 0 has no outline in this program, so drawable glyphs start at 1.
  EXPECT_FALSE(outlines->glyph_outline(0).has_value());
  auto box = outlines->glyph_box(2);
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->x_min, 100);
  EXPECT_EQ(box->x_max, 500);
  EXPECT_EQ(box->y_max, 400);
  EXPECT_FALSE(load_face(program, 0).has_value()) << "the bare program is no sfnt";
}

TEST(WrapCff, CidKeyedHasNoPostNames) {
  CffSpec spec = cff_fixtures::simple_spec(3);
  spec.font_dicts.push_back({});
  spec.charset = cff_fixtures::charset0({5, 9});
  auto w = wrap_cff_font(cff_fixtures::cff_program(spec));
  ASSERT_TRUE(w.has_value());
  auto t = records(w->data);
  const Buf post = table_bytes(w->data, t[5]);
  EXPECT_EQ(post.size(), 34u + 6);
  // The name indexes are still there, one per glyph, but all are 0 and no strings follow.
  EXPECT_EQ(Buf(post.begin() + 34, post.end()), Buf(6, 0));
  ASSERT_TRUE(w->cid_to_glyph.has_value());
  EXPECT_EQ(*w->cid_to_glyph, (std::map<std::uint16_t, std::uint16_t>{{5, 1}, {9, 2}}));
  EXPECT_TRUE(w->glyph_names.empty());
}

TEST(WrapCff, DotsectionRewrittenInCharStringsAndSubrs) {
  CffSpec spec = cff_fixtures::simple_spec(2);
  Buf glyph = cff_fixtures::square_charstring(0, 0, 300);
  // The last byte is endchar, so inserting one position before the end keeps the charstring
  // terminated.
  glyph.insert(glyph.end() - 1, {12, 0});  // dotsection before endchar
  spec.charstrings.push_back(glyph);
  spec.priv.subrs = {fixtures::bytes({12, 0, 11})};
  // 28 0 12 is the number 12 in 16-bit form, followed by the real dotsection 12 0 and return. The
  // rewriter must step over operands: taking the operand bytes as operators would pair 12 12 and
  // miss the dotsection.
  spec.global_subrs = {fixtures::bytes({28, 0, 12, 12, 0, 11})};
  const Buf program = cff_fixtures::cff_program(spec);
  auto w = wrap_cff_font(program);
  ASSERT_TRUE(w.has_value());
  const Buf cff = table_bytes(w->data, records(w->data)[0]);
  // Dotsection 12 0 is overwritten with two one-byte operators, 1 and 3 (hstem and vstem). The
  // length stays the same, so no offset inside the program has to move.
  ASSERT_EQ(cff.size(), program.size());
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < cff.size(); ++i)
    if (cff[i] != program[i]) changed.push_back(i);
  // Three dotsections: global subr, charstring, local subr (two bytes each).
  ASSERT_EQ(changed.size(), 6u);
  // Both bytes of each dotsection differ from their replacements, so the changed positions come in
  // neighbouring pairs.
  for (std::size_t k = 0; k < 6; k += 2) {
    EXPECT_EQ(program[changed[k]], 12);
    EXPECT_EQ(cff[changed[k]], 1);
    EXPECT_EQ(cff[changed[k] + 1], 3);
  }
  auto outlines = OutlineFace::open(*load_face(w->data, 0));
  ASSERT_TRUE(outlines.has_value());
  // Glyph 2 is the charstring appended above, so this shows that a rewritten glyph can still be
  // drawn.
  EXPECT_TRUE(outlines->glyph_outline(2).has_value());
}

TEST(WrapCff, RefusesWhatHasNoSummary) {
  EXPECT_FALSE(wrap_cff_font(fixtures::bytes({1, 0, 4})).has_value());
  EXPECT_FALSE(wrap_cff_font(fixtures::tiny_truetype()).has_value());
  // This spec is left at its defaults and no charstring is added to it.
  Buf no_glyphs_spec = cff_fixtures::cff_program([] {
    CffSpec s;
    return s;
  }());
  EXPECT_FALSE(wrap_cff_font(no_glyphs_spec).has_value());
}

TEST(WrapCff, RealCffTableRoundTrips) {
  REQUIRE_SYSTEM_FONT(font, fixtures::kCantarell);
  auto face = load_face(font, 0);
  ASSERT_TRUE(face.has_value());
  auto cff = face->lookup_table(make_tag("CFF "));
  ASSERT_TRUE(cff.has_value());
  auto w = wrap_cff_font(*cff);
  ASSERT_TRUE(w.has_value());
  auto wrapped = load_face(w->data, 0);
  ASSERT_TRUE(wrapped.has_value());
  EXPECT_EQ(wrapped->glyph_count(), face->glyph_count());
  auto a = OutlineFace::open(*face);
  auto b = OutlineFace::open(*wrapped);
  ASSERT_TRUE(a && b);
  // Wrapping keeps the glyph order, so one index found through the original cmap serves both faces
  // and the name map.
  const std::uint16_t glyph = *face->glyph_for_char('g');
  auto oa = a->glyph_outline(glyph);
  auto ob = b->glyph_outline(glyph);
  ASSERT_TRUE(oa && ob);
  // Equal segments show that the outlines survive the wrapping unchanged.
  EXPECT_EQ(oa->segments, ob->segments);
  EXPECT_EQ(w->glyph_names.at(glyph), "g");
}

}  // namespace
}  // namespace ofd::fonts::cff_wrap_test
