// TrueType subsetting over small fonts built in code: glyph choice and
// renumbering, composite closure and reference rewriting, loca, hmtx, head,
// hhea, maxp and post of the result, collections, and the refusals.
#include "fonts/subset/truetype_subset.h"

#include <gtest/gtest.h>

#include <ostream>

#include "base/utf8.h"
#include "fonts/outline.h"
#include "fonts/sfnt/cmap_build.h"
#include "fonts/sfnt/sfnt_face.h"
#include "fonts/tests/glyf_fixtures.h"

namespace ofd::fonts::subset_truetype_test {
namespace {

using fixtures::be16;
using fixtures::be32;
using fixtures::Buf;
using fixtures::Component;
using fixtures::composite_glyph;
using fixtures::GlyfFont;
using fixtures::square_glyph;

// A font of `n` glyphs: 0 empty, the others squares of distinct sizes, so
// that each glyph's bytes tell which input glyph it was.
GlyfFont squares(unsigned n, std::vector<std::pair<unsigned, unsigned>> cmap) {
  // The pairs in `cmap` go in without a check against `n`, so a test can map a character to a
  // glyph the font lacks, such as 'B' to 300 in a font of 3 glyphs.
  GlyfFont f;
  f.glyphs.push_back({});
  // Glyph g spans x from g to 100 + g, so glyph 37 is known by its right edge at 137.
  for (unsigned g = 1; g < n; ++g)
    f.glyphs.push_back(square_glyph(static_cast<int>(g), 0, 100 + static_cast<int>(g), 700));
  f.cmap = fixtures::cmap_of({{3, 1, fixtures::cmap_f4(cmap)}});
  return f;
}

// Reads the first four characters of `tag`. A missing table gives an empty buffer, the same as a
// table of no bytes, so comparing with an empty buffer does not prove that a table is there.
Buf table_of(const Buf& font, const std::string& tag) {
  auto face = load_face(font, 0);
  EXPECT_TRUE(face.has_value());
  if (!face) return {};
  auto t =
      face->lookup_table(Tag{static_cast<std::uint8_t>(tag[0]), static_cast<std::uint8_t>(tag[1]),
                             static_cast<std::uint8_t>(tag[2]), static_cast<std::uint8_t>(tag[3])});
  if (!t) return {};
  return Buf(t->begin(), t->end());
}

// Glyph g of a subset (long loca).
Buf glyph_of(const Buf& font, unsigned g) {
  // A glyph's length is the difference between loca entries g and g + 1, which also works for the
  // last glyph because loca holds one entry more than there are glyphs. Entries are read as 32
  // bits, so this suits the subset's output but not an input font with a short loca.
  const Buf loca = table_of(font, "loca");
  const Buf glyf = table_of(font, "glyf");
  const std::uint32_t a = be32(loca, 4 * g), b = be32(loca, 4 * g + 4);
  return Buf(glyf.begin() + a, glyf.begin() + b);
}

// The glyph record of input glyph g padded to even length, as the subset
// writes it.
Buf padded(Buf g) {
  if (g.size() % 2) g.push_back(0);
  return g;
}

// New ids follow the ascending order of the old ones after glyph 0: 36 becomes 1 and 37 becomes 2.
// The repeated 'A' adds nothing.
TEST(SubsetTrueType, KeepsNotdefAndTheTextsGlyphsInOrder) {
  const GlyfFont f = squares(40, {{'A', 36}, {'B', 37}});
  auto s = subset_truetype(f.build(), 0, "AAB");
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_EQ(s->glyph_count, 3);
  EXPECT_EQ(s->char_to_glyph, (std::map<std::uint32_t, std::uint16_t>{{'A', 1}, {'B', 2}}));
  EXPECT_EQ(glyph_of(s->data, 0), Buf{});
  EXPECT_EQ(glyph_of(s->data, 1), padded(f.glyphs[36]));
  EXPECT_EQ(glyph_of(s->data, 2), padded(f.glyphs[37]));

  auto face = load_face(s->data, 0);
  ASSERT_TRUE(face.has_value());
  EXPECT_EQ(face->glyph_count(), 3);
  EXPECT_EQ(face->glyph_for_char('B'), 2);
  EXPECT_EQ(face->glyph_for_char('C'), std::nullopt);
  // The sum over the whole file gives this constant only if the adjustment in head was worked out
  // from the final bytes of all the tables.
  EXPECT_EQ(table_checksum(s->data), kSfntChecksumMagic);
  EXPECT_EQ(be32(s->data, 0), 0x00010000u);

  auto outlines = OutlineFace::open(*face);
  ASSERT_TRUE(outlines.has_value());
  auto box = outlines->glyph_box(2);
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->x_max, 137);
}

TEST(SubsetTrueType, TablesOfTheResult) {
  GlyfFont f = squares(12, {{'A', 10}});
  // Glyphs 0 to 2 have an advance and a bearing each. Glyphs 3 to 11 store only a bearing and
  // share the advance of glyph 2, so glyph 10 has to be put together from two places.
  f.hmetrics = 3;
  // These cover three outcomes: name and prep are carried over, kern is dropped, and post is
  // replaced instead of copied.
  f.extra = {{"name", Buf{0, 0, 0, 0, 0, 6}},
             {"kern", Buf{0, 0, 0, 0}},
             {"prep", Buf{0xB0, 0x01}},
             {"post", Buf(32, 7)}};
  const Buf input = f.build();
  auto s = subset_truetype(input, 0, "A");
  ASSERT_TRUE(s.has_value()) << s.error().message;
  ASSERT_EQ(s->glyph_count, 2);

  auto face = load_face(s->data, 0);
  ASSERT_TRUE(face.has_value());
  std::vector<std::string> tags;
  for (const auto& [tag, range] : face->tables()) tags.push_back(tag_text(tag));
  EXPECT_EQ(tags, (std::vector<std::string>{"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp",
                                            "name", "post", "prep"}));
  EXPECT_EQ(table_of(s->data, "name"), (Buf{0, 0, 0, 0, 0, 6}));
  EXPECT_EQ(table_of(s->data, "prep"), (Buf{0xB0, 0x01}));

  // Glyph 10 with three long metrics: the third advance (100 + 2), the
  // eighth trailing left side bearing (1000 + 10).
  const Buf hmtx = table_of(s->data, "hmtx");
  // Two glyphs of four bytes each: every glyph of the result gets its own advance, which is why
  // the metric count in hhea, checked below, equals the glyph count.
  ASSERT_EQ(hmtx.size(), 8u);
  EXPECT_EQ(be16(hmtx, 0), 100);
  EXPECT_EQ(be16(hmtx, 2), 0);
  EXPECT_EQ(be16(hmtx, 4), 102);
  EXPECT_EQ(be16(hmtx, 6), 1010);

  const Buf head = table_of(s->data, "head");
  EXPECT_EQ(be16(head, 50), 1);  // short loca in, long loca out
  const Buf input_head = table_of(input, "head");
  // The comparison starts at byte 12 to leave out the checksum adjustment in bytes 8 to 11, and
  // stops before the loca format at byte 50. Both differ from the input by design.
  EXPECT_TRUE(std::equal(head.begin() + 12, head.begin() + 50, input_head.begin() + 12));
  EXPECT_EQ(be16(table_of(s->data, "hhea"), 34), 2);
  const Buf maxp = table_of(s->data, "maxp");
  EXPECT_EQ(be16(maxp, 4), 2);
  EXPECT_EQ(be16(maxp, 30), 200);  // maxComponentDepth kept
  const Buf post = table_of(s->data, "post");
  // Version 3 of post holds no glyph names, so none can be left attached to a renumbered glyph.
  // The input's filler bytes of 7 must not survive.
  Buf want_post(32, 0);
  want_post[1] = 3;
  EXPECT_EQ(post, want_post);
  EXPECT_EQ(table_of(s->data, "loca").size(), 12u);
}

TEST(SubsetTrueType, CompositesBringTheirComponentsWithNewIds) {
  GlyfFont f = squares(8, {{'A', 6}, {'B', 7}});
  // 'A' reaches 5 and 2 directly, then 3 and 4 through 5, so the closure must follow components of
  // components. The flags 0x0008, 0x0040 and 0x0080 add 2, 4 and 8 bytes of scale to a record, and
  // the first argument form (`true`) uses words, so the rewriting must step over records of
  // different lengths.
  f.glyphs[6] = composite_glyph({{5, true}, {2, false, 0x0008}});  // 5 is composite too
  f.glyphs[5] = composite_glyph({{3, false, 0x0080}, {4, false, 0x0040}});
  // The walk has to stop at a glyph it has already taken, or this one would never end.
  f.glyphs[7] = composite_glyph({{7}, {1}});  // refers to itself
  auto s = subset_truetype(f.build(), 0, "AB");
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_EQ(s->glyph_count, 8);  // 0 1 2 3 4 5 6 7: all reachable
  auto s2 = subset_truetype(f.build(), 0, "A");
  ASSERT_TRUE(s2.has_value());
  ASSERT_EQ(s2->glyph_count, 6);  // 0 2 3 4 5 6 -> 0..5
  EXPECT_EQ(s2->char_to_glyph.at('A'), 5);
  const Buf a = glyph_of(s2->data, 5);
  // The first component id sits at 12, after the 10-byte glyph header and 2 bytes of flags. A
  // record with word arguments is 8 bytes long, which puts the second id at 20.
  EXPECT_EQ(be16(a, 12), 4);  // glyph 5 -> 4
  EXPECT_EQ(be16(a, 20), 1);  // glyph 2 -> 1 after a word record
  const Buf inner = glyph_of(s2->data, 4);
  EXPECT_EQ(be16(inner, 12), 2);           // glyph 3 -> 2
  EXPECT_EQ(be16(inner, 12 + 14 + 0), 3);  // glyph 4 -> 3 after a 2x2 record

  auto face = load_face(s2->data, 0);
  ASSERT_TRUE(face.has_value());
  auto outlines = OutlineFace::open(*face);
  ASSERT_TRUE(outlines.has_value());
  EXPECT_TRUE(outlines->glyph_outline(5).has_value());
}

TEST(SubsetTrueType, ReferencesOutsideTheSubsetBecomeNotdef) {
  // 'Z' asks for glyph 0 by name of a character, and even then the components of glyph 0 are not
  // collected. Glyph 1 is present only because 'A' needs it, so that reference keeps its id while
  // the one to 7 becomes 0.
  GlyfFont f = squares(10, {{'A', 1}, {'Z', 0}});
  f.glyphs[0] = composite_glyph({{7}, {1}});  // .notdef is never walked
  f.glyphs[1] = composite_glyph({{9000}, {2}}, Buf{0xB0, 0x00, 0x01});
  auto s = subset_truetype(f.build(), 0, "AZ");
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_EQ(s->glyph_count, 3);  // 0 1 2: not 7, not 9000
  EXPECT_EQ(s->char_to_glyph.at('Z'), 0);
  const Buf notdef = glyph_of(s->data, 0);
  EXPECT_EQ(be16(notdef, 12), 0);  // 7 is not in the subset
  EXPECT_EQ(be16(notdef, 12 + 6), 1);
  const Buf a = glyph_of(s->data, 1);
  EXPECT_EQ(be16(a, 12), 0);
  EXPECT_EQ(be16(a, 18), 2);
  // The instructions after the last record are copied unchanged.
  const Buf in = f.glyphs[1];
  // Five bytes are the two-byte instruction length and the three instructions. The position is
  // counted from the start of the output because the 27-byte input record gains a padding byte at
  // its end.
  EXPECT_TRUE(std::equal(in.end() - 5, in.end(), a.begin() + (in.size() - 5)));
}

TEST(SubsetTrueType, OddGlyphsArePaddedAndLongLocaStaysLong) {
  GlyfFont f = squares(4, {{'A', 1}, {'B', 2}});
  f.glyphs[1].push_back(0x42);  // odd length
  // A short loca stores offsets divided by two and cannot express the odd offset at which a glyph
  // may start here.
  f.long_loca = true;
  f.pad_odd_glyphs = false;
  auto s = subset_truetype(f.build(), 0, "AB");
  ASSERT_TRUE(s.has_value()) << s.error().message;
  const Buf loca = table_of(s->data, "loca");
  ASSERT_EQ(loca.size(), 16u);
  EXPECT_EQ(be32(loca, 8) % 2, 0u);
  EXPECT_EQ(be32(loca, 8) - be32(loca, 4), f.glyphs[1].size() + 1);
  const Buf glyf = table_of(s->data, "glyf");
  // The byte just before glyph 2 is the padding of glyph 1, and it must be zero.
  EXPECT_EQ(glyf[be32(loca, 8) - 1], 0);
}

TEST(SubsetTrueType, NoCharacterMappedGivesNotdefOnly) {
  GlyfFont f = squares(3, {{'A', 1}});
  // One valid character without a mapping, three unmapped letters and a byte that is not UTF-8:
  // none of them makes the call fail.
  auto s = subset_truetype(f.build(), 0, "\xE4\xB8\x80xyz\xFF");
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_EQ(s->glyph_count, 1);
  EXPECT_TRUE(s->char_to_glyph.empty());
  EXPECT_EQ(table_of(s->data, "cmap"), *build_cmap_table({}));

  f.cmap.clear();
  auto no_cmap = subset_truetype(f.build(), 0, "A");
  ASSERT_TRUE(no_cmap.has_value()) << no_cmap.error().message;
  EXPECT_EQ(no_cmap->glyph_count, 1);
}

TEST(SubsetTrueType, CmapGlyphBeyondTheGlyphCountIsLeftOut) {
  // A mapping to a glyph that does not exist drops the character altogether. This differs from a
  // mapping to glyph 0, which stays in `char_to_glyph`.
  GlyfFont f = squares(3, {{'A', 1}, {'B', 300}});
  auto s = subset_truetype(f.build(), 0, "AB");
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_EQ(s->char_to_glyph, (std::map<std::uint32_t, std::uint16_t>{{'A', 1}}));
  EXPECT_EQ(s->glyph_count, 2);
}

TEST(SubsetTrueType, FaceOfACollectionBecomesAPlainFont) {
  const Buf face0 = squares(3, {{'A', 1}}).build();
  const Buf face1 = squares(5, {{'A', 4}, {'B', 3}}).build();
  const Buf ttc = fixtures::collection_of({face0, face1});
  // Only face 1 maps 'B', so reading face 0 by mistake would leave a single glyph.
  auto s = subset_truetype(ttc, 1, "B");
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_EQ(be32(s->data, 0), 0x00010000u);
  EXPECT_EQ(s->glyph_count, 2);
  EXPECT_EQ(glyph_of(s->data, 1), padded(squares(5, {}).glyphs[3]));
  // A plain file ignores the index.
  EXPECT_TRUE(subset_truetype(face0, 4, "A").has_value());
}

struct Refusal {
  const char* name;
  Buf font;
  std::uint32_t face_index;
  FontError error;
};
// GoogleTest uses this to print a failing case by its name instead of dumping the bytes of the
// struct.
std::ostream& operator<<(std::ostream& os, const Refusal& r) {
  return os << r.name;
}

Buf without(const GlyfFont& f, const std::string& tag) {
  Buf font = f.build();
  // Rename the table so that the face no longer has it.
  const unsigned n = be16(font, 4);
  // Directory records start at byte 12 and take 16 bytes each, with the tag first. The table's
  // data and offsets stay as they were.
  for (unsigned i = 0; i < n; ++i) {
    const std::size_t at = 12 + 16 * i;
    if (std::string(font.begin() + at, font.begin() + at + 4) == tag) font[at] = 'X';
  }
  return font;
}

Buf short_loca() {
  GlyfFont f = squares(3, {{'A', 1}});
  Buf font = f.build();
  const unsigned n = be16(font, 4);
  for (unsigned i = 0; i < n; ++i) {
    const std::size_t at = 12 + 16 * i;
    // Byte 15 is the low byte of the record's big-endian length. Three glyphs need four short
    // entries, 8 bytes, so a length of 6 is one entry too few.
    if (std::string(font.begin() + at, font.begin() + at + 4) == "loca") font[at + 15] -= 2;
  }
  return font;
}

Buf cff_font() {
  return fixtures::sfnt(0x4F54544F, {{"head", fixtures::head_table()},
                                     {"hhea", fixtures::hhea_table(1)},
                                     {"maxp", fixtures::maxp_table(1)}});
}

// The header announces two faces but ends at byte 20, where both offsets point. The offset for
// index 2, which the case asks for, would also begin there, past the last byte.
Buf short_ttc() {
  Buf b;
  fixtures::str(b, "ttcf");
  fixtures::u32(b, 0x00010000);
  fixtures::u32(b, 2);
  fixtures::u32(b, 20);
  fixtures::u32(b, 20);
  return b;
}

const Refusal kRefusals[] = {
    {"cff_outlines", cff_font(), 0, FontError::parse("不是 TrueType 字体（可能是 CFF）")},
    {"no_hmtx", without(squares(3, {{'A', 1}}), "hmtx"), 0, FontError::table("缺少 hmtx 表")},
    {"no_glyf_named_first", without(squares(3, {{'A', 1}}), "glyf"), 0,
     FontError::table("缺少 glyf 表")},
    {"loca_too_short", short_loca(), 0, FontError::table("loca 越界")},
    {"collection_header_cut", short_ttc(), 2, FontError::parse("TTC 头损坏")},
    {"not_a_font", Buf(64, 0x55), 0, FontError::parse("UnknownMagic")},
    {"no_maxp", without(squares(3, {{'A', 1}}), "maxp"), 0, FontError::parse("NoMaxpTable")},
};

class SubsetRefusal : public testing::TestWithParam<Refusal> {};

// Both entry points must report the same error. 'A' and glyph 1 exist in the undamaged square
// fonts, so there the refusal comes from the damage alone.
TEST_P(SubsetRefusal, FailsWithTheFirstError) {
  const Refusal& r = GetParam();
  auto s = subset_truetype(r.font, r.face_index, "A");
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error(), r.error);
  auto g = subset_truetype_glyphs(r.font, r.face_index, std::vector<std::uint16_t>{1});
  ASSERT_FALSE(g.has_value());
  EXPECT_EQ(g.error(), r.error);
}

INSTANTIATE_TEST_SUITE_P(Cases, SubsetRefusal, testing::ValuesIn(kRefusals));

TEST(SubsetTrueType, TextNeedingTooManyCmapSegmentsIsRefused) {
  // Every other code point, each on its own glyph: one segment per character.
  GlyfFont f;
  f.glyphs.resize(8200);  // empty glyphs are enough
  std::vector<std::pair<unsigned, unsigned>> map;
  // The gaps between code points keep segments from merging: 8189 characters and the closing
  // segment make 8190. Format 4 has a 16-bit length, and 16 + 8 * 8190 = 65536 is one too many,
  // while 8189 segments take 65528. The source map is format 12 because format 4 could not hold
  // it.
  for (unsigned i = 0; i < 8189; ++i) map.push_back({0x4E00 + 2 * i, i + 1});
  f.cmap = fixtures::cmap_of({{3, 10, fixtures::cmap_f12(map)}});
  const Buf font = f.build();
  std::string text;
  for (auto [c, g] : map) base::append_utf8(text, c);
  auto s = subset_truetype(font, 0, text);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error(), FontError::table("cmap 格式 4 子表需要 8190 段，超过上限 8189"));

  // All these code points take three bytes in UTF-8, so this removes exactly the last character.
  // The 8188 left, with glyph 0, give 8189 glyphs.
  text.resize(text.size() - 3);  // one character less fits
  auto fits = subset_truetype(font, 0, text);
  ASSERT_TRUE(fits.has_value()) << fits.error().message;
  EXPECT_EQ(fits->glyph_count, 8189);
  auto face = load_face(fits->data, 0);
  ASSERT_TRUE(face.has_value());
  EXPECT_EQ(face->glyph_for_char(0x4E00 + 2 * 8187), 8188);
}

TEST(SubsetTrueTypeGlyphs, MapsOldIdsToNewOnes) {
  GlyfFont f = squares(20, {{'A', 3}});
  f.glyphs[17] = composite_glyph({{12}});
  // The second 17 is ignored, 5000 lies beyond the 20 glyphs and is skipped, and 17 brings in its
  // component 12. Sorted, 0, 3, 12 and 17 become 0 to 3.
  auto s = subset_truetype_glyphs(f.build(), 0, std::vector<std::uint16_t>{3, 17, 17, 5000});
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_EQ(s->glyph_count, 4);
  EXPECT_EQ(s->old_to_new,
            (std::map<std::uint16_t, std::uint16_t>{{0, 0}, {3, 1}, {12, 2}, {17, 3}}));
  EXPECT_EQ(glyph_of(s->data, 1), padded(f.glyphs[3]));
  EXPECT_EQ(be16(glyph_of(s->data, 3), 12), 2);
  auto face = load_face(s->data, 0);
  ASSERT_TRUE(face.has_value());
  // Glyph 3 is in the subset, yet the form that takes glyph ids does not carry over the character
  // that led to it.
  EXPECT_EQ(face->glyph_for_char('A'), std::nullopt);
}

}  // namespace
}  // namespace ofd::fonts::subset_truetype_test
