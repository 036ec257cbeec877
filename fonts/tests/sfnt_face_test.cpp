// The face parser: refusals with their kinds, real fonts, tables, outlines.
#include "fonts/sfnt/sfnt_face.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "fonts/outline.h"
#include "fonts/tests/font_fixtures.h"

namespace ofd::fonts::sfnt_face_test {
namespace {

using fixtures::Buf;

// Checks the face parser on damaged fonts, on a small synthetic font and on installed system
// fonts. The refusal cases start from the collection header written here, whose count may disagree
// with its entries, or from tiny_truetype with a few directory or table bytes patched. load_face
// keeps its own copy of the bytes while Face::borrow views the caller's, and both must refuse a
// font with the same kind. Faces that open are then passed to OutlineFace, which supplies the
// glyph outlines and boxes.
Buf ttc_header(std::uint32_t count, std::initializer_list<std::uint32_t> offsets) {
  Buf b;
  fixtures::str(b, "ttcf");
  fixtures::u32(b, 0x00010000);
  fixtures::u32(b, count);
  for (auto o : offsets) fixtures::u32(b, o);
  return b;
}

// tiny_truetype with one table renamed (so the face lacks it) or cut short.
Buf without_table(const char* tag) {
  Buf font = fixtures::tiny_truetype();
  // Record i starts at 12 + 16 * i with its tag. Overwriting the first letter turns "head" into
  // "Xead" and leaves offset and length alone, so the directory stays in range and only the lookup
  // by tag fails.
  for (unsigned i = 0; i < fixtures::be16(font, 4); ++i)
    if (std::string(font.begin() + 12 + 16 * i, font.begin() + 16 + 16 * i) == tag)
      font[12 + 16 * i] = 'X';
  return font;
}

// Patches the big-endian length at byte 12 of the record and leaves the table's bytes where they
// are. A shorter length therefore stays inside the file, and the refusal comes from the table's
// minimum size, not from a range check.
Buf with_table_length(const char* tag, std::uint32_t length) {
  Buf font = fixtures::tiny_truetype();
  for (unsigned i = 0; i < fixtures::be16(font, 4); ++i)
    if (std::string(font.begin() + 12 + 16 * i, font.begin() + 16 + 16 * i) == tag)
      for (int k = 0; k < 4; ++k)
        font[12 + 16 * i + 12 + k] = static_cast<std::uint8_t>(length >> (24 - 8 * k));
  return font;
}

Buf maxp_with_zero_glyphs() {
  Buf font = fixtures::tiny_truetype();
  for (unsigned i = 0; i < fixtures::be16(font, 4); ++i)
    if (std::string(font.begin() + 12 + 16 * i, font.begin() + 16 + 16 * i) == "maxp") {
      // The glyph count is bytes 4 and 5 of maxp, so the record's offset has to be followed into
      // the table.
      const std::uint32_t off = fixtures::be32(font, 12 + 16 * i + 8);
      font[off + 4] = font[off + 5] = 0;
    }
  return font;
}

// index is the face asked for, and kind the refusal expected from both load_face and Face::borrow.
struct RefusalCase {
  const char* what;
  Buf font;
  std::uint32_t index;
  FaceError kind;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.what;
}

class FaceRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(FaceRefusal, GivesItsKind) {
  const auto& c = GetParam();
  auto face = load_face(c.font, c.index);
  ASSERT_FALSE(face.has_value()) << c.what;
  // Comparing the names lets a failure show the kind as text.
  EXPECT_EQ(face_error_name(face.error()), face_error_name(c.kind)) << c.what;
  // A borrowed face makes the same checks.
  auto borrowed = Face::borrow(c.font, c.index);
  ASSERT_FALSE(borrowed.has_value()) << c.what;
  EXPECT_EQ(face_error_name(borrowed.error()), face_error_name(c.kind)) << c.what;
}

// Drops the last 40 bytes. The directory at the front survives, but a table it lists now ends
// outside the file, which counts as a malformed font and not as a missing table.
Buf truncated_tiny() {
  Buf f = fixtures::tiny_truetype();
  // Guarded so the optimizer sees no wrap-around (GCC 12 warns otherwise).
  f.resize(f.size() > 40 ? f.size() - 40 : 0);
  return f;
}

// Fewer than 4 bytes cannot hold a signature, so they are malformed and not of unknown magic. For
// collections the index is checked against the claimed count first: index 1 of 1 is out of bounds,
// while index 1000 of 2^32-1 passes that check and fails because its entry, at byte 12 + 4000, is
// absent. An entry of 0 leads back to "ttcf", which is not accepted as a face. Lengths 53, 35 and
// 5 are each one byte below the table's minimum, and a maxp with no glyph gives the same kind as a
// missing one.
const RefusalCase kRefusals[] = {
    {"empty", {}, 0, FaceError::MalformedFont},
    {"three bytes", fixtures::bytes({0, 1, 0}), 0, FaceError::MalformedFont},
    {"text", fixtures::bytes({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}), 0,
     FaceError::UnknownMagic},
    {"Type 1 font", fixtures::bytes({'%', '!', 'P', 'S', '-', 'A', 'd', 'o', 'b', 'e'}), 0,
     FaceError::UnknownMagic},
    {"PCF font", fixtures::bytes({1, 'f', 'c', 'p', 0, 0, 0, 0}), 0, FaceError::UnknownMagic},
    {"bare CFF", fixtures::bytes({1, 0, 4, 2, 0, 0, 0, 0}), 0, FaceError::UnknownMagic},
    {"plain font, face 1", fixtures::tiny_truetype(), 1, FaceError::FaceIndexOutOfBounds},
    {"collection, index = count", ttc_header(1, {16}), 1, FaceError::FaceIndexOutOfBounds},
    {"collection claiming 2^32-1 faces, entry absent", ttc_header(0xFFFFFFFF, {16}), 1000,
     FaceError::MalformedFont},
    {"collection header cut before the count", fixtures::bytes({'t', 't', 'c', 'f', 0, 1}), 0,
     FaceError::MalformedFont},
    {"collection entry pointing past the end", ttc_header(1, {0x10000}), 0,
     FaceError::MalformedFont},
    {"collection entry pointing at itself", ttc_header(1, {0}), 0, FaceError::MalformedFont},
    {"offset table cut short", fixtures::bytes({0, 1, 0, 0, 0, 9}), 0, FaceError::MalformedFont},
    {"records past the end", fixtures::bytes({0, 1, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}), 0,
     FaceError::MalformedFont},
    {"truncated: last table outside", truncated_tiny(), 0, FaceError::MalformedFont},
    {"no head", without_table("head"), 0, FaceError::NoHeadTable},
    {"head of 53 bytes", with_table_length("head", 53), 0, FaceError::NoHeadTable},
    {"no hhea", without_table("hhea"), 0, FaceError::NoHheaTable},
    {"hhea of 35 bytes", with_table_length("hhea", 35), 0, FaceError::NoHheaTable},
    {"no maxp", without_table("maxp"), 0, FaceError::NoMaxpTable},
    {"maxp of 5 bytes", with_table_length("maxp", 5), 0, FaceError::NoMaxpTable},
    {"maxp with no glyph", maxp_with_zero_glyphs(), 0, FaceError::NoMaxpTable},
};

INSTANTIATE_TEST_SUITE_P(Cases, FaceRefusal, testing::ValuesIn(kRefusals));

TEST(Face, BorrowedFaceReadsTheCallersBytesInPlace) {
  const Buf font = fixtures::tiny_truetype(2);
  auto owned = load_face(font, 0);
  auto borrowed = Face::borrow(font, 0);
  ASSERT_TRUE(owned.has_value() && borrowed.has_value());
  EXPECT_EQ(borrowed->data().data(), font.data());  // not a copy
  EXPECT_NE(owned->data().data(), font.data());
  // A borrowed face shares ownership of nothing, so font must outlive both it and its copies.
  EXPECT_EQ(borrowed->shared_data(), nullptr);
  EXPECT_EQ(borrowed->glyph_count(), owned->glyph_count());
  EXPECT_EQ(borrowed->tables().size(), owned->tables().size());
  const Face copy = *borrowed;  // copies view the same bytes
  EXPECT_EQ(copy.data().data(), font.data());
}

TEST(FaceCount, BoundedByThePresentEntries) {
  // The header is 20 bytes long, so (20 - 12) / 4 = 2 entries are present and the huge claimed
  // count is cut to that. In the next line the claimed count is the smaller and wins. A caller
  // looping up to face_count thus stays bounded by the file's size.
  EXPECT_EQ(face_count(ttc_header(0xFFFFFFFF, {16, 32})), 2u);
  EXPECT_EQ(face_count(ttc_header(1, {16, 32})), 1u);
  EXPECT_EQ(face_count(fixtures::tiny_truetype()), 1u);
}

TEST(Face, TinyFontTablesAndOutlines) {
  auto face = load_face(fixtures::tiny_truetype(2), 0);
  ASSERT_TRUE(face.has_value()) << face_error_name(face.error());
  // The two requested glyphs plus the empty glyph 0, so the valid ids are 0 to 2.
  EXPECT_EQ(face->glyph_count(), 3);
  EXPECT_EQ(face->units_per_em(), 1000);
  EXPECT_EQ(face->head().x_min, -50);
  EXPECT_EQ(face->hhea().ascender, 800);
  EXPECT_EQ(face->glyph_for_char('A'), 1);
  EXPECT_EQ(face->glyph_for_char('B'), 2);
  // An unmapped character gives nullopt, not glyph 0.
  EXPECT_EQ(face->glyph_for_char('C'), std::nullopt);
  EXPECT_EQ(face->glyph_advance(2), 700);
  EXPECT_EQ(face->glyph_advance(3), std::nullopt);
  EXPECT_FALSE(face->os2().has_value());
  EXPECT_TRUE(face->name_records().empty());

  auto outlines = OutlineFace::open(*face);
  ASSERT_TRUE(outlines.has_value());
  // An empty glyph and an id out of range give the same result, so callers cannot tell them apart
  // here.
  EXPECT_FALSE(outlines->glyph_outline(0).has_value()) << "glyph 0 is empty";
  EXPECT_FALSE(outlines->glyph_outline(3).has_value()) << "beyond the glyph count";
  auto square = outlines->glyph_outline(1);
  ASSERT_TRUE(square.has_value());
  using K = OutlineSegment::Kind;
  // The last two numbers of a segment are its end point; straight lines leave the four before them
  // at 0. Both contour forms are accepted: with the explicit line back to (10, 0) there are 6
  // segments, without it 5, and then the fifth expected entry is removed.
  std::vector<OutlineSegment> want = {
      {K::MoveTo, 0, 0, 0, 0, 10, 0},    {K::LineTo, 0, 0, 0, 0, 10, 700},
      {K::LineTo, 0, 0, 0, 0, 100, 700}, {K::LineTo, 0, 0, 0, 0, 100, 0},
      {K::LineTo, 0, 0, 0, 0, 10, 0},    {K::Close}};
  // FreeType closes a contour with an explicit line back to its start.
  if (square->segments.size() == want.size() - 1) want.erase(want.begin() + 4);
  EXPECT_EQ(square->segments, want);
  auto box = outlines->glyph_box(2);
  ASSERT_TRUE(box.has_value());
  // Glyph 2 is twice as wide as the square of glyph 1, 20..200 against 10..100, so a box taken
  // from the wrong glyph shows up.
  EXPECT_EQ(box->x_min, 20);
  EXPECT_EQ(box->x_max, 200);
  EXPECT_EQ(box->y_max, 700);
}

// Returns the first family name (name id 1) for Windows in US English that decodes. A matching
// record that does not decode is passed over, and an empty string means there was none, which then
// fails the comparison with the expected family.
std::string family_name(const Face& face) {
  for (const auto& r : face.name_records())
    if (r.name_id == 1 && r.platform_id == 3 && r.language_id == 0x0409)
      if (auto t = decode_name_utf16(r)) return *t;
  return {};
}

struct SystemFontCase {
  const char* path;
  std::uint32_t index;
  std::uint32_t sfnt_version;
  std::uint16_t units_per_em;
  const char* family;
  std::uint32_t sample_char;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const SystemFontCase& c, std::ostream* os) {
  *os << c.path << " face " << c.index;
}

class SystemFont : public testing::TestWithParam<SystemFontCase> {};

TEST_P(SystemFont, ParsesAndGivesOutlines) {
  const auto& c = GetParam();
  // Declares bytes, the content of the font file, which the rest of the test uses.
  REQUIRE_SYSTEM_FONT(bytes, c.path);
  auto face = load_face(bytes, c.index);
  ASSERT_TRUE(face.has_value()) << face_error_name(face.error());
  EXPECT_EQ(face->sfnt_version(), c.sfnt_version);
  EXPECT_EQ(face->units_per_em(), c.units_per_em);
  EXPECT_GT(face->glyph_count(), 100);
  EXPECT_EQ(family_name(*face), c.family);
  EXPECT_FALSE(face->cmap_subtables().empty());
  ASSERT_TRUE(face->os2().has_value());
  ASSERT_TRUE(face->post().has_value());

  auto glyph = face->glyph_for_char(c.sample_char);
  ASSERT_TRUE(glyph.has_value());
  // Glyph 0 is the missing-glyph shape, so a mapping to it would mean that the font lacks the
  // sample character.
  ASSERT_NE(*glyph, 0);
  auto space = face->glyph_for_char(' ');
  ASSERT_TRUE(space.has_value());
  // value_or(0) makes a missing advance fail just as a zero one does.
  EXPECT_GT(face->glyph_advance(*glyph).value_or(0), 0);

  auto outlines = OutlineFace::open(*face);
  ASSERT_TRUE(outlines.has_value());
  auto outline = outlines->glyph_outline(*glyph);
  ASSERT_TRUE(outline.has_value());
  // Has to stop the test when it fails, because front() and back() below need a non-empty list.
  ASSERT_GE(outline->segments.size(), 3u);
  EXPECT_EQ(outline->segments.front().kind, OutlineSegment::Kind::MoveTo);
  EXPECT_EQ(outline->segments.back().kind, OutlineSegment::Kind::Close);
  EXPECT_FALSE(outlines->glyph_outline(*space).has_value()) << "a space has no outline";
  // The glyph count is itself the first id out of range.
  EXPECT_FALSE(outlines->glyph_outline(face->glyph_count()).has_value());

  // Every face of a collection opens; one past the last is refused.
  const std::uint32_t faces = face_count(bytes);
  // For a single-face file faces is 1, so this asks for face 1 of a plain font; for a collection
  // it asks for the first index after the last entry.
  auto beyond = load_face(bytes, faces);
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error(), FaceError::FaceIndexOutOfBounds);
}

// 0x4F54544F spells "OTTO", the signature of fonts with CFF outlines, so that both outline formats
// are covered. WenQuanYi appears twice with different families, which shows that the index really
// selects the face. Its sample 0x4E2D is a Chinese character, as suits a CJK font.
const SystemFontCase kSystemFonts[] = {
    {fixtures::kDejaVuSans, 0, 0x00010000, 2048, "DejaVu Sans", 'A'},
    {fixtures::kWqyZenHei, 0, 0x00010000, 1024, "WenQuanYi Zen Hei", 0x4E2D},
    {fixtures::kWqyZenHei, 1, 0x00010000, 1024, "WenQuanYi Zen Hei Mono", 0x4E2D},
    {fixtures::kCantarell, 0, 0x4F54544F, 1000, "Cantarell", 'A'},
};

INSTANTIATE_TEST_SUITE_P(Installed, SystemFont, testing::ValuesIn(kSystemFonts));

TEST(SystemFont, TruncationsNeverCrashAndGiveAKind) {
  REQUIRE_SYSTEM_FONT(bytes, fixtures::kDejaVuSans);
  // 11 and 12 lie on either side of the complete 12-byte header. The last length drops a single
  // byte and must still be refused, so a face is not opened when only the end of its data is lost.
  for (std::size_t len : {std::size_t{0}, std::size_t{11}, std::size_t{12}, std::size_t{100},
                          std::size_t{1000}, bytes.size() / 2, bytes.size() - 1}) {
    Buf cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(len));
    auto face = load_face(cut, 0);
    ASSERT_FALSE(face.has_value()) << len;
    EXPECT_EQ(face.error(), FaceError::MalformedFont) << len;
  }
}

}  // namespace
}  // namespace ofd::fonts::sfnt_face_test
