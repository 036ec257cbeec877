// Table directories, collection face offsets, checksums and assembly.
#include "fonts/sfnt/sfnt_directory.h"

#include <gtest/gtest.h>

#include <ostream>

#include "fonts/sfnt/sfnt_face.h"
#include "fonts/tests/font_fixtures.h"
#include "fonts/tests/glyf_fixtures.h"

namespace ofd::fonts::sfnt_directory_test {
namespace {

using fixtures::Buf;

// Builds small sfnt files byte by byte and runs them through the directory reader, the checksum
// and the assembler. The helpers directory and record write big-endian headers whose counts,
// offsets and lengths need not match the bytes that follow, which is how the refusals are
// provoked. On success require_truetype gives a map from tag to range, and find_table uses that
// map to slice the same font buffer. Assembled fonts and faces taken out of a collection are
// parsed again, so the writer is checked against the reader.
TEST(FontError, DisplayTextsFrameTheMessage) {
  EXPECT_EQ(format_font_error(FontError::parse("文件过短")), "字体解析失败: 文件过短");
  EXPECT_EQ(format_font_error(FontError::table("缺少 glyf 表")), "字体表缺失或损坏: 缺少 glyf 表");
  EXPECT_EQ(format_font_error(font_error_from_face(FaceError::NoHheaTable)),
            "字体解析失败: NoHheaTable");
}

TEST(TagText, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(tag_text(make_tag("cvt ")), "cvt ");
  // 0xFF never occurs in UTF-8, and 0xC3 opens a two-byte sequence that the tag's end cuts off, so
  // each becomes U+FFFD. The expected literal is split because "\xBDb" would read the b as another
  // hex digit.
  EXPECT_EQ(tag_text(Tag{'a', 0xFF, 'b', 0xC3}),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

TEST(FaceOffset, CollectionHeaderRule) {
  Buf plain = fixtures::tiny_truetype();
  // A plain font ignores the index: even face 3 starts at offset 0.
  EXPECT_EQ(face_offset_for_index(plain, 3).value(), 0u);

  // "ttcf" file of 20 bytes: face 1 reads bytes 16..19, face 2 is refused.
  Buf ttc;
  fixtures::str(ttc, "ttcf");
  fixtures::u32(ttc, 0x00010000);
  fixtures::u32(ttc, 2);
  fixtures::u32(ttc, 0x11223344);
  fixtures::u32(ttc, 0x55667788);
  // Entry i sits at byte 12 + 4 * i. The value comes back as stored, although it lies far outside
  // this 20-byte file; require_truetype is what refuses such an offset.
  EXPECT_EQ(face_offset_for_index(ttc, 0).value(), 0x11223344u);
  EXPECT_EQ(face_offset_for_index(ttc, 1).value(), 0x55667788u);
  EXPECT_EQ(face_offset_for_index(ttc, 2).error(), FontError::parse("TTC 头损坏"));
  // In 32-bit arithmetic 12 + 4 * 0xFFFFFFFF wraps to 8, which lies inside the file, so a wrapped
  // bounds check would accept this index.
  EXPECT_EQ(face_offset_for_index(ttc, 0xFFFFFFFFu).error(), FontError::parse("TTC 头损坏"));
  EXPECT_EQ(first_face_offset(ttc), 0x11223344u);

  // Shorter than 16 bytes: not treated as a collection.
  Buf short_ttc(ttc.begin(), ttc.begin() + 15);
  EXPECT_EQ(face_offset_for_index(short_ttc, 1).value(), 0u);
  EXPECT_EQ(first_face_offset(short_ttc), 0u);
}

// A directory with numTables records, then raw bytes.
Buf directory(std::uint32_t version, unsigned num_tables, const Buf& records) {
  Buf b;
  fixtures::u32(b, version);
  // The count is written as given, whatever number of records follows.
  fixtures::u16(b, num_tables);
  // The three search fields stay 0; the fonts accepted below show that the reader does not depend
  // on them.
  fixtures::u16(b, 0);
  fixtures::u16(b, 0);
  fixtures::u16(b, 0);
  fixtures::append(b, records);
  return b;
}

// One 16-byte directory record. Its checksum is 0 whatever the table holds, and the reader accepts
// that.
Buf record(std::string_view tag, std::uint32_t offset, std::uint32_t length) {
  Buf b;
  fixtures::str(b, tag);
  fixtures::u32(b, 0);
  fixtures::u32(b, offset);
  fixtures::u32(b, length);
  return b;
}

struct DirectoryCase {
  const char* what;
  Buf font;
  std::uint64_t face_offset;
  FontError error;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const DirectoryCase& c, std::ostream* os) {
  *os << c.what;
}

class RequireTrueTypeRefusal : public testing::TestWithParam<DirectoryCase> {};

TEST_P(RequireTrueTypeRefusal, GivesTheFirstFailingCheck) {
  const auto& c = GetParam();
  auto dir = require_truetype(c.font, c.face_offset);
  // Must be an ASSERT: the next line reads error(), which needs a result without a value.
  ASSERT_FALSE(dir.has_value()) << c.what;
  EXPECT_EQ(dir.error(), c.error) << c.what << ": " << dir.error().message;
}

// The second record starts at byte 28, with its offset at 36..39 and its length at 40..43. Keeping
// 4 bytes ends the file at 32, before the offset; 10 ends it at 38, inside the offset; 12 ends it
// at 40, just before the length. keep_of_second must not exceed the record's 16 bytes.
Buf two_records_second_cut(std::size_t keep_of_second) {
  Buf recs = record("cmap", 0, 4);
  Buf second = record("glyf", 0, 4);
  recs.insert(recs.end(), second.begin(), second.begin() + keep_of_second);
  return directory(0x00010000, 2, recs);
}

// The rows pin the order of the checks. OTTO with 0xFFFF tables and no record is refused for its
// signature, so that comes before the count. 0xFFFF tables in 28 bytes fail as a whole directory,
// while 2 tables in 32 bytes get as far as the incomplete record. 0xFFFFFFFF + 2 is 1 in 32 bits,
// which would look in range, so the sum needs more width. The tag "cvt " keeps its trailing space,
// hence the two spaces in its message.
const DirectoryCase kRefusals[] = {
    {"three bytes", fixtures::bytes({0, 1, 0}), 0, FontError::parse("文件过短")},
    {"face offset past the end", fixtures::tiny_truetype(), 1u << 20, FontError::parse("文件过短")},
    {"OTTO before any record", directory(0x4F54544F, 0xFFFF, {}), 0,
     FontError::parse("不是 TrueType 字体（可能是 CFF）")},
    {"ttcf is no face", directory(0x74746366, 1, {}), 0,
     FontError::parse("不是 TrueType 字体（可能是 CFF）")},
    {"five bytes", fixtures::bytes({0, 1, 0, 0, 0}), 0, FontError::parse("表数量缺失")},
    {"numTables larger than the file", directory(0x00010000, 0xFFFF, record("cmap", 0, 4)), 0,
     FontError::parse("表目录越界")},
    {"second record stops after its tag", two_records_second_cut(4), 0,
     FontError::parse("表偏移缺失")},
    {"second record stops inside its offset", two_records_second_cut(10), 0,
     FontError::parse("表偏移缺失")},
    {"second record stops after its offset", two_records_second_cut(12), 0,
     FontError::parse("表长度缺失")},
    {"table one byte past the end", directory(0x00010000, 1, record("cvt ", 0, 29)), 0,
     FontError::table("表 cvt  范围越界")},
    {"offset + length wraps 32 bits", directory(0x00010000, 1, record("glyf", 0xFFFFFFFF, 2)), 0,
     FontError::table("表 glyf 范围越界")},
};

INSTANTIATE_TEST_SUITE_P(Cases, RequireTrueTypeRefusal, testing::ValuesIn(kRefusals));

TEST(RequireTrueType, AcceptsTrueSignatureAndTableEndingAtFileEnd) {
  // 12 + 16 = 28 bytes: a table of length 28 at offset 0 ends exactly at the end.
  Buf font = directory(0x74727565, 1, record("cvt ", 0, 28));
  // The signature spells "true". The range covers the directory itself, so only the file's end
  // limits a table; length 29 is the refused neighbour among the cases above.
  auto dir = require_truetype(font, 0);
  ASSERT_TRUE(dir.has_value()) << dir.error().message;
  EXPECT_EQ(dir->at(make_tag("cvt ")), (TableRange{0, 28}));
}

TEST(RequireTrueType, LaterDuplicateWinsAndFindTableReturnsIt) {
  // Two records end at byte 44, so the first cmap covers {1, 2} and the second, at 46, covers {3,
  // 4, 5}. Which bytes come back tells which record won.
  Buf recs = record("cmap", 28 + 16, 2);
  fixtures::append(recs, record("cmap", 28 + 16 + 2, 3));
  Buf font = directory(0x00010000, 2, recs);
  fixtures::append(font, fixtures::bytes({1, 2, 3, 4, 5}));
  auto dir = require_truetype(font, 0);
  ASSERT_TRUE(dir.has_value());
  auto cmap = find_table(font, *dir, make_tag("cmap"));
  ASSERT_TRUE(cmap.has_value());
  EXPECT_EQ(Buf(cmap->begin(), cmap->end()), fixtures::bytes({3, 4, 5}));
  EXPECT_EQ(find_table(font, *dir, make_tag("hmtx")).error(), FontError::table("缺少 hmtx 表"));
}

TEST(RequireTrueType, FaceOfCollectionCountsOffsetsFromFileStart) {
  Buf inner = fixtures::tiny_truetype();
  Buf ttc;
  fixtures::str(ttc, "ttcf");
  fixtures::u32(ttc, 0x00010000);
  fixtures::u32(ttc, 1);
  // The header takes 12 bytes plus one 4-byte entry, so the inner font lands at byte 16.
  fixtures::u32(ttc, 16);
  // Rebase the inner font's table offsets by 16.
  const unsigned n = fixtures::be16(inner, 4);
  for (unsigned i = 0; i < n; ++i) {
    // Position of record i's offset field: 12 header bytes, 16 per record, then tag and checksum.
    // The patch has to come before the append, which copies inner into ttc.
    const std::size_t at = 12 + 16 * i + 8;
    const std::uint32_t off = fixtures::be32(inner, at) + 16;
    for (int k = 0; k < 4; ++k) inner[at + k] = static_cast<std::uint8_t>(off >> (24 - 8 * k));
  }
  fixtures::append(ttc, inner);
  auto dir = require_truetype(ttc, first_face_offset(ttc));
  ASSERT_TRUE(dir.has_value()) << dir.error().message;
  auto head = find_table(ttc, *dir, make_tag("head"));
  ASSERT_TRUE(head.has_value());
  // Bytes 12..15 of head hold its fixed magic number. Adding the face offset a second time would
  // slice 16 bytes too late and miss it.
  EXPECT_EQ(fixtures::be32(Buf(head->begin(), head->end()), 12), 0x5F0F3CF5u);
}

TEST(TableChecksum, WordsWithZeroPaddedTail) {
  // 0x01020304 + 0x05000000: the last word is filled with zeros on the right. The third case below
  // wraps, 0xFFFFFFFF + 2 giving 1.
  EXPECT_EQ(table_checksum(fixtures::bytes({1, 2, 3, 4, 5})), 0x06020304u);
  EXPECT_EQ(table_checksum(fixtures::bytes({0xFF})), 0xFF000000u);
  EXPECT_EQ(table_checksum(fixtures::bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2})), 1u);
  EXPECT_EQ(table_checksum({}), 0u);
}

// tags is the input order, order the expected sorted one; the three numbers are the header's
// search fields.
struct AssembleCase {
  std::vector<std::string> tags;
  std::vector<std::string> order;
  unsigned search_range, entry_selector, range_shift;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const AssembleCase& c, std::ostream* os) {
  *os << c.tags.size() << " tables";
}

class Assemble : public testing::TestWithParam<AssembleCase> {};

TEST_P(Assemble, SortsAlignsAndSetsChecksumAdjustment) {
  const auto& c = GetParam();
  std::vector<SfntTable> tables;
  std::size_t len = 1;
  for (const auto& t : c.tags) {
    // Lengths 1, 2, 3... exercise every padding amount.
    Buf bytes = t == "head" ? fixtures::head_table() : Buf(len, static_cast<std::uint8_t>(len));
    // The length advances for head as well, so with head first the next tables get 2, 3, 4 and 5
    // bytes and need 2, 1, 0 and 3 bytes of padding.
    ++len;
    tables.push_back({Tag{static_cast<std::uint8_t>(t[0]), static_cast<std::uint8_t>(t[1]),
                          static_cast<std::uint8_t>(t[2]), static_cast<std::uint8_t>(t[3])},
                      bytes});
  }
  Buf font = assemble_font(tables);
  EXPECT_EQ(font.size() % 4, 0u);
  EXPECT_EQ(fixtures::be32(font, 0), 0x00010000u);
  EXPECT_EQ(fixtures::be16(font, 4), c.tags.size());
  EXPECT_EQ(fixtures::be16(font, 6), c.search_range);
  EXPECT_EQ(fixtures::be16(font, 8), c.entry_selector);
  EXPECT_EQ(fixtures::be16(font, 10), c.range_shift);
  // The adjustment stored in head brings the sum over the whole file to this constant, so a byte
  // changed after it was computed would normally break the equality.
  EXPECT_EQ(table_checksum(font), kSfntChecksumMagic);

  auto dir = require_truetype(font, 0);
  ASSERT_TRUE(dir.has_value()) << dir.error().message;
  // The first table follows the directory directly, at byte 140 for 8 tables. From there each
  // offset must equal the previous one plus its padded length, so neither gaps nor overlaps pass.
  std::uint32_t expected_offset = static_cast<std::uint32_t>(12 + 16 * c.tags.size());
  for (std::size_t i = 0; i < c.order.size(); ++i) {
    const std::size_t rec = 12 + 16 * i;
    EXPECT_EQ(std::string(font.begin() + rec, font.begin() + rec + 4), c.order[i]);
    const std::uint32_t off = fixtures::be32(font, rec + 8);
    const std::uint32_t length = fixtures::be32(font, rec + 12);
    EXPECT_EQ(off, expected_offset) << c.order[i];
    // Rounds up to a multiple of 4, for instance 5 to 8. The record itself keeps the unpadded
    // length.
    expected_offset += (length + 3) & ~3u;
    std::span<const std::uint8_t> table(font.data() + off, length);
    if (c.order[i] == "head") {
      EXPECT_EQ(fixtures::be32(font, rec + 4), 0u) << "head record carries 0";
    } else {
      EXPECT_EQ(fixtures::be32(font, rec + 4), table_checksum(table)) << c.order[i];
    }
  }
}

// The search range is 16 times the largest power of two not above the table count, the selector is
// that power's exponent, and the shift is the rest. For 13 tables: 8 * 16 = 128, 3, and 13 * 16 -
// 128 = 80. Tags sort by byte value, so "OS/2" comes before the lowercase ones.
const AssembleCase kAssembleCases[] = {
    {{"head", "hhea", "maxp", "hmtx", "cmap", "glyf", "loca", "post"},
     {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "post"},
     128,
     3,
     0},
    {{"head", "hhea", "maxp", "hmtx", "cmap", "glyf", "loca", "post", "name", "OS/2", "cvt ",
      "fpgm", "prep"},
     {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name",
      "post", "prep"},
     128,
     3,
     80},
    {{"head"}, {"head"}, 16, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, Assemble, testing::ValuesIn(kAssembleCases));

TEST(Assemble, EqualTagsKeepTheirOrder) {
  Buf font = assemble_font({{make_tag("zzzz"), {1}},
                            {make_tag("head"), fixtures::head_table()},
                            {make_tag("zzzz"), {2}}});
  // After sorting, head has record 0 and the two zzzz tables have records 1 and 2. Since the
  // reader lets the later duplicate win, swapping them would change which table is found.
  const std::uint32_t first = fixtures::be32(font, 12 + 16 * 1 + 8);
  const std::uint32_t second = fixtures::be32(font, 12 + 16 * 2 + 8);
  EXPECT_EQ(font.at(first), 1);
  EXPECT_EQ(font.at(second), 2);
}

TEST(CollectionFace, EachFaceBecomesAFileOfItsOwn) {
  const Buf a = fixtures::tiny_truetype(2), b = fixtures::tiny_truetype(5);
  const Buf ttc = fixtures::collection_of({a, b});
  for (std::uint32_t index : {0u, 1u}) {
    auto file = collection_face(ttc, index);
    ASSERT_TRUE(file.has_value()) << file.error().message;
    EXPECT_FALSE(is_collection(*file));
    EXPECT_EQ(table_checksum(*file), kSfntChecksumMagic);
    // Both borrowed faces view bytes they do not own, so file, a and b have to outlive them.
    auto face = Face::borrow(*file, 0);
    ASSERT_TRUE(face.has_value());
    auto original = Face::borrow(index == 0 ? a : b, 0);
    ASSERT_TRUE(original.has_value());
    EXPECT_EQ(face->glyph_count(), original->glyph_count());
    // Every table but head (whose adjustment is made anew) as in the face.
    for (const auto& [tag, range] : original->tables()) {
      if (tag == make_tag("head")) continue;
      auto copied = face->lookup_table(tag);
      ASSERT_TRUE(copied.has_value()) << tag_text(tag);
      EXPECT_TRUE(std::ranges::equal(*copied, *original->lookup_table(tag))) << tag_text(tag);
    }
  }
  // A plain font is refused here, although face_offset_for_index accepts one for any index.
  const std::pair<Buf, std::uint32_t> refused[] = {
      {a, 0},          // no collection
      {ttc, 2},        // beyond the declared faces
      {Buf(ttc.begin(), ttc.begin() + 40), 1},  // the face's directory cut short
  };
  for (const auto& [font, index] : refused) EXPECT_FALSE(collection_face(font, index).has_value()) << index;
}

}  // namespace
}  // namespace ofd::fonts::sfnt_directory_test
