// The ZIP archive reader: locating the directory, entry records, names,
// and each way an archive can be refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/package/zip_reader.h"
#include "core/tests/zip_test_archive.h"

namespace ofd::zip_reader_test {
namespace {

using ziptest::ArchiveOptions;
using ziptest::build_archive;
using ziptest::RawEntry;

// One entry as it was read back: its decoded name and its whole content. The defaulted equality
// compares both, so vectors of these match only with the same entries in the same order.
struct Content {
  std::string name;
  std::string text;
  friend bool operator==(const Content&, const Content&) = default;
};

// Lets a failed EXPECT_EQ show names and texts instead of raw object bytes. GoogleTest finds it by
// argument-dependent lookup, so it has to stay in the same namespace as Content.
std::ostream& operator<<(std::ostream& os, const Content& c) {
  return os << "{" << c.name << ": " << c.text << "}";
}

// Opens and reads every entry; the first failure is returned as text.
std::expected<std::vector<Content>, ZipError> read_all(const std::vector<std::uint8_t>& archive,
                                                       std::uint64_t max_bytes = 1 << 20) {
  auto reader = ZipReader::open(archive);
  if (!reader) return std::unexpected(reader.error());
  std::vector<Content> out;
  // Entries are visited in the order the reader lists them, and ReadsEveryEntry relies on that
  // when it compares against the order they were built in.
  for (std::size_t i = 0; i < reader->entries().size(); ++i) {
    auto data = reader->open_entry(i);
    if (!data) return std::unexpected(data.error());
    // The limit applies to each entry separately, not to their sum. The declared size goes in only
    // as the reservation.
    auto bytes = read_zip_entry(*data, max_bytes, data->entry->uncompressed_size);
    if (!bytes) return std::unexpected(bytes.error());
    out.push_back({data->entry->name, std::string(bytes->begin(), bytes->end())});
  }
  return out;
}

// Takes the entry by value and returns the changed copy, so a tweak fits inside an initializer
// list. The edit is a plain function pointer, so only lambdas without captures can be passed.
RawEntry with(RawEntry e, void (*edit)(RawEntry&)) {
  edit(e);
  return e;
}

// One archive that must open and read completely. The `what` text appears only in failure
// messages.
struct LayoutCase {
  const char* what;
  std::vector<RawEntry> entries;
  ArchiveOptions options;
};

class ZipLayout : public testing::TestWithParam<LayoutCase> {};

// Builds the archive, reads it through read_all and compares names and contents. The expected text
// is derived from the entry itself: stored data is already the content, while for a compressed
// entry it is rebuilt from the name.
TEST_P(ZipLayout, ReadsEveryEntry) {
  const auto& c = GetParam();
  auto got = read_all(build_archive(c.entries, c.options));
  ASSERT_TRUE(got.has_value()) << c.what << ": " << got.error().message;
  std::vector<Content> want;
  for (const auto& e : c.entries) {
    // Every case below records the name as ASCII and content "<name>!" style text.
    want.push_back(
        {e.name, e.method == 0 ? std::string(e.data.begin(), e.data.end()) : "deflated " + e.name});
  }
  EXPECT_EQ(*got, want) << c.what;
}

// A stored entry whose content depends on its name, so swapped entries would be noticed. For
// "a.txt" the content is the 13 bytes "a.txt content", a length that the offsets in refusal_cases
// build on.
RawEntry s(const std::string& name) {
  return ziptest::stored(name, name + " content");
}
// The content must stay "deflated " plus the name, because ReadsEveryEntry rebuilds exactly that
// string for each entry whose method is not 0.
RawEntry d(const std::string& name) {
  return ziptest::deflated(name, "deflated " + name);
}

// Variations in layout that must not change what is read. With no entries, both the expected and
// the actual list are empty. The comment with "PK\x05\x06" inside puts a false end signature after
// the real one, and the trailing junk means the end record is not at the end of the input.
const LayoutCase kLayouts[] = {
    {"stored and deflated", {s("OFD.xml"), d("Doc_0/Document.xml")}, {}},
    {"no entries", {}, {}},
    {"data descriptors",
     {with(s("a.txt"), [](RawEntry& e) { e.descriptor = true; }),
      with(d("b.xml"), [](RawEntry& e) { e.descriptor = true; })},
     {}},
    {"ZIP64 extras in directory and local headers",
     {with(s("a.txt"), [](RawEntry& e) { e.zip64_cd = e.local_zip64 = true; }),
      with(d("b.xml"), [](RawEntry& e) { e.zip64_cd = e.local_zip64 = true; })},
     {}},
    {"ZIP64 end records", {s("a.txt"), d("b.xml")}, {.zip64_end = true}},
    {"bytes prepended", {s("a.txt"), d("b.xml")}, {.prefix = std::vector<std::uint8_t>(300, 'M')}},
    {"bytes prepended, ZIP64 end records",
     {s("a.txt"), d("b.xml")},
     {.prefix = std::vector<std::uint8_t>(77, 0), .zip64_end = true}},
    {"archive comment", {s("a.txt")}, {.comment = "made by hand"}},
    {"comment holding an end signature", {s("a.txt")}, {.comment = "xxPK\x05\x06yy"}},
    {"junk after the end record", {s("a.txt")}, {.trailer = std::vector<std::uint8_t>(1000, 0xEE)}},
};

// No name generator is given, so the cases are numbered by their place in the table; `what` tells
// which one failed.
INSTANTIATE_TEST_SUITE_P(Table, ZipLayout, testing::ValuesIn(kLayouts));

// General purpose flag bit 11 marks a name as UTF-8. All cases go into one archive, and entry i is
// checked against case i, so both conventions have to work side by side.
TEST(ZipNames, Cp437UnlessUtf8Flag) {
  struct Case {
    std::string stored;
    std::uint16_t flags;
    std::string decoded;
  };
  const Case cases[] = {
      {"plain.xml", 0, "plain.xml"},
      {"\x81\x9B\xE1.txt", 0, "ü¢ß.txt"},
      {"\xB0\xDB\xFF", 0, "░█\u00A0"},
      {"资源/图.png", 1u << 11, "资源/图.png"},
      // The same UTF-8 bytes without the flag are read as code page 437.
      {"\xC3\xA9", 0, "├⌐"},
  };
  std::vector<RawEntry> entries;
  for (const auto& c : cases) {
    RawEntry e = ziptest::stored(c.stored, "x");
    e.flags = c.flags;
    entries.push_back(e);
  }
  auto reader = ZipReader::open(build_archive(entries));
  ASSERT_TRUE(reader.has_value()) << reader.error().message;
  ASSERT_EQ(reader->entries().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(reader->entries()[i].name, cases[i].decoded);
  }
}

// Where a refusal shows up: opening the archive, opening the entry, or
// reading its data.
enum class Stage { Archive, Entry, Data };

// An archive that must be refused, with the stage, code and exact message expected. The message is
// compared in full, so rewording one in the reader means changing it here too.
struct RefusalCase {
  const char* what;
  std::vector<std::uint8_t> archive;
  Stage stage;
  ZipErrorCode code;
  const char* message;
};

// Overwrites bytes in place and never changes the length, so offsets computed before a patch still
// hold after it. The range from `at` must lie inside the archive. The argument is a copy, which
// lets several cases start from one good archive.
std::vector<std::uint8_t> patched(std::vector<std::uint8_t> a, std::size_t at,
                                  std::vector<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), a.begin() + static_cast<std::ptrdiff_t>(at));
  return a;
}

std::vector<std::uint8_t> one_entry(RawEntry e, ArchiveOptions o = {}) {
  return build_archive({std::move(e)}, o);
}

// Most cases patch a good archive by offsets counted from its end. For one_entry(s("a.txt")) the
// local header and name take 30 + 5 bytes and the data 13, so the directory record starts at 48.
// That record is 46 + 5 bytes, the end record begins at 99 and is 22 bytes long, and the total is
// 121.
std::vector<RefusalCase> refusal_cases() {
  std::vector<RefusalCase> cases;
  // At 45 bytes this is longer than a 22-byte end record, so it is the absent signature that
  // counts here and not the length.
  const auto text = ziptest::bytes_of("this is not an archive at all, just some text");
  cases.push_back({"not an archive", text, Stage::Archive, ZipErrorCode::NotAnArchive,
                   "找不到中央目录结束记录, 不是 ZIP 文件"});
  cases.push_back({"empty input",
                   {},
                   Stage::Archive,
                   ZipErrorCode::NotAnArchive,
                   "找不到中央目录结束记录, 不是 ZIP 文件"});
  {
    // One directory record, the end record claiming 1000.
    auto a = one_entry(s("a.txt"));
    // Offsets 8 and 10 of the end record hold the entry counts for this disk and in total; both
    // become 0x03E8 = 1000. A directory record needs at least 46 bytes, so the 51 bytes present
    // cannot hold that many.
    a = patched(a, a.size() - 22 + 8, {0xE8, 0x03, 0xE8, 0x03});
    cases.push_back({"entry count beyond the bytes", a, Stage::Archive,
                     ZipErrorCode::BadCentralDirectory,
                     "中央目录声明 1000 个条目, 超出其实际大小"});
  }
  {
    auto a = one_entry(s("a.txt"));
    const std::size_t eocd = a.size() - 22;
    // Directory size larger than everything before the end record.
    cases.push_back({"directory size beyond the file",
                     patched(a, eocd + 12, {0x00, 0x00, 0x01, 0x00}), Stage::Archive,
                     ZipErrorCode::BadCentralDirectory, "中央目录大小 65536 超出文件范围"});
    // Directory offset pointing at the local header, and the size not
    // matching what precedes the end record either.
    auto b = patched(a, eocd + 16, {0x00, 0x00, 0x00, 0x00});
    // The size becomes 16, so counting back from the end record also lands in the middle of the
    // directory record and not at its signature.
    b = patched(b, eocd + 12, {0x10, 0x00, 0x00, 0x00});
    cases.push_back({"no directory where recorded", b, Stage::Archive,
                     ZipErrorCode::BadCentralDirectory, "在偏移 0 处找不到中央目录"});
  }
  {
    // The name length of the directory record runs past the end.
    auto a = one_entry(s("a.txt"));
    // Steps back over the end record (22), the fixed part of the directory record (46) and the
    // name "a.txt" (5). Another name length would need another number here.
    const std::size_t cd = a.size() - 22 - 46 - 5;
    cases.push_back({"directory record past the end", patched(a, cd + 28, {0xFF, 0xFF}),
                     Stage::Archive, ZipErrorCode::BadCentralDirectory, "中央目录第 1 项已损坏"});
  }
  {
    // A ZIP64 locator pointing at nothing, with no record before it either.
    auto a = one_entry(s("a.txt"), {.zip64_end = true});
    // The 20-byte locator stands right before the end record, and the 56-byte ZIP64 record right
    // before the locator.
    const std::size_t locator = a.size() - 22 - 20;
    a = patched(a, locator - 56, {0, 0, 0, 0});  // break the record's signature
    cases.push_back({"ZIP64 end record missing", a, Stage::Archive,
                     ZipErrorCode::BadCentralDirectory, "ZIP64 中央目录结束记录缺失或已损坏"});
  }
  {
    // Saturated directory fields whose ZIP64 field is absent.
    RawEntry e = s("a.txt");
    e.zip64_cd = true;
    auto a = one_entry(e);
    // The extra 28 bytes are the ZIP64 field: a 4-byte id and length, then three 8-byte values for
    // the two sizes and the header offset. It follows the name, hence cd + 46 + 5 below.
    const std::size_t cd = a.size() - 22 - 46 - 5 - 28;
    a = patched(a, cd + 46 + 5, {0x99, 0x99});  // extra field id no longer ZIP64
    cases.push_back({"ZIP64 field missing", a, Stage::Archive, ZipErrorCode::BadCentralDirectory,
                     "条目 'a.txt' 缺少 ZIP64 扩展信息"});
  }
  {
    auto a = one_entry(s("a.txt"));
    // Three separate defects made from one archive. The directory stays readable in each, so
    // opening the archive succeeds and the refusal comes from open_entry. The first sets the
    // header offset to 0x1000 = 4096 in a file of 121 bytes.
    const std::size_t cd = a.size() - 22 - 46 - 5;
    cases.push_back({"local header offset past the end",
                     patched(a, cd + 42, {0x00, 0x10, 0x00, 0x00}), Stage::Entry,
                     ZipErrorCode::BadLocalHeader, "条目 'a.txt' 的本地文件头缺失或已损坏"});
    cases.push_back({"local header signature damaged", patched(a, 0, {'X'}), Stage::Entry,
                     ZipErrorCode::BadLocalHeader, "条目 'a.txt' 的本地文件头缺失或已损坏"});
    // Local name length pushing the data start past the end.
    cases.push_back({"local header lengths past the end", patched(a, 26, {0xFF, 0xFF}),
                     Stage::Entry, ZipErrorCode::BadLocalHeader,
                     "条目 'a.txt' 的本地文件头缺失或已损坏"});
  }
  // The data itself is left as plain text; the flag bit alone must cause the refusal.
  cases.push_back({"traditional encryption",
                   one_entry(with(s("a.txt"), [](RawEntry& e) { e.flags = 1; })), Stage::Entry,
                   ZipErrorCode::Encrypted, "条目 'a.txt' 已加密"});
  cases.push_back({"strong encryption",
                   one_entry(with(s("a.txt"), [](RawEntry& e) { e.flags = 1 | 64; })), Stage::Entry,
                   ZipErrorCode::Encrypted, "条目 'a.txt' 已加密"});
  cases.push_back({"AES encryption",
                   one_entry(with(s("a.txt"),
                                  [](RawEntry& e) {
                                    // Flag bit 0 is set here as well, yet the expected message
                                    // names AES, so method 99 has to be recognized before the
                                    // general encryption answer is given.
                                    e.method = 99;
                                    e.flags = 1;
                                  })),
                   Stage::Entry, ZipErrorCode::Encrypted, "条目 'a.txt' 使用 AES 加密"});
  {
    // Encryption flagged only in the local header.
    auto a = one_entry(s("a.txt"));
    // Offset 6 is the flags field of the local header, which starts at 0. The directory record
    // still says the entry is not encrypted, so both places have to be looked at.
    cases.push_back({"encryption flag in the local header", patched(a, 6, {0x01}), Stage::Entry,
                     ZipErrorCode::Encrypted, "条目 'a.txt' 已加密"});
  }
  cases.push_back({"deflate64", one_entry(with(s("a.txt"), [](RawEntry& e) { e.method = 9; })),
                   Stage::Entry, ZipErrorCode::UnsupportedMethod,
                   "条目 'a.txt' 使用不支持的压缩方法 9"});
  // Flipping the lowest bit turns the true checksum ending in FA into a recorded one ending in FB,
  // which fixes both numbers in the message.
  cases.push_back({"CRC mismatch", one_entry(with(s("a.txt"), [](RawEntry& e) { e.crc ^= 1; })),
                   Stage::Data, ZipErrorCode::ChecksumMismatch,
                   "条目 'a.txt' 的 CRC-32 校验失败 (记录 B1E4B6FB, 实际 B1E4B6FA)"});
  {
    // Recorded compressed size beyond the end of the archive.
    auto a = one_entry(s("a.txt"));
    // The compressed size at offset 20 becomes 0x1000 = 4096. Data starts at 35, after the local
    // header and name, so 121 - 35 = 86 bytes remain, counting the directory and end record.
    const std::size_t cd = a.size() - 22 - 46 - 5;
    cases.push_back({"data past the end", patched(a, cd + 20, {0x00, 0x10, 0x00, 0x00}),
                     Stage::Data, ZipErrorCode::Truncated,
                     "条目 'a.txt' 的压缩数据被截断 (应有 4096 字节, 实有 86 字节)"});
  }
  {
    RawEntry e = ziptest::deflated("b.xml", std::string(5000, 'z') + "tail");
    // Half of the compressed bytes are dropped before the archive is built, so the container is
    // intact and it is the decoder that runs out of input.
    e.data.resize(e.data.size() / 2);
    cases.push_back({"deflate stream cut short", one_entry(e), Stage::Data, ZipErrorCode::Truncated,
                     "条目 'b.xml' 的 deflate 数据不完整"});
  }
  {
    RawEntry e = ziptest::stored("b.xml", "x");
    e.method = 8;
    e.data = {0xFF, 0xFF, 0xFF, 0xFF};  // block type 3: invalid
    cases.push_back({"deflate stream damaged", one_entry(e), Stage::Data, ZipErrorCode::CorruptData,
                     "条目 'b.xml' 的 deflate 数据已损坏: invalid block type"});
  }
  return cases;
}

// Checks that each defect passes every stage before its own and fails exactly there, so a refusal
// that moves earlier or later is noticed too. A failed ASSERT ends the whole test, leaving the
// remaining cases unchecked.
TEST(ZipRefusals, EachDefectFailsAtItsStage) {
  for (const auto& c : refusal_cases()) {
    SCOPED_TRACE(c.what);
    auto reader = ZipReader::open(c.archive);
    if (c.stage == Stage::Archive) {
      ASSERT_FALSE(reader.has_value());
      EXPECT_EQ(reader.error().code, c.code);
      EXPECT_EQ(reader.error().message, c.message);
      continue;
    }
    ASSERT_TRUE(reader.has_value()) << reader.error().message;
    ASSERT_EQ(reader->entries().size(), 1u);
    auto data = reader->open_entry(0);
    if (c.stage == Stage::Entry) {
      ASSERT_FALSE(data.has_value());
      EXPECT_EQ(data.error().code, c.code);
      EXPECT_EQ(data.error().message, c.message);
      continue;
    }
    ASSERT_TRUE(data.has_value()) << data.error().message;
    // The limit of 1 MiB is far above these contents and nothing is reserved, so neither can be
    // the cause of the failure.
    auto bytes = read_zip_entry(*data, 1 << 20, 0);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error().code, c.code);
    EXPECT_EQ(bytes.error().message, c.message);
  }
}

TEST(ZipReadEntry, DeclaredSizeIsOnlyAHint) {
  // Declared sizes far off in both directions do not change what is read.
  for (std::uint64_t declared : {std::uint64_t{0}, std::uint64_t{3}, std::uint64_t{1} << 40}) {
    RawEntry e = ziptest::deflated("a.xml", std::string(3000, 'q'));
    e.usize = declared;
    // A declared size of 2^40 does not fit the 32-bit directory field, so the ZIP64 field is
    // needed to carry it. read_all passes that value on as the reservation, and the 3000 bytes
    // must still arrive under its 1 MiB limit.
    e.zip64_cd = true;
    auto got = read_all(build_archive({e}));
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ((*got)[0].text, std::string(3000, 'q')) << declared;
  }
}

}  // namespace
}  // namespace ofd::zip_reader_test
