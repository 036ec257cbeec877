// Writing PartMaps as ZIP archives: the bytes of the headers, the choice of
// stored or deflated, determinism, and acceptance by other readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>
#include <string>
#include <vector>

#include "core/package/zip_package.h"
#include "core/package/zip_reader.h"
#include "core/tests/zip_test_archive.h"

namespace ofd::zip_writer_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian value, low byte first, so the bytes 50 4B give 0x4B50. at() throws on a
// wrong offset, so a short archive fails the test instead of reading past the end.
std::uint16_t u16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
std::uint32_t u32(const Bytes& b, std::size_t at) {
  // The cast comes before the shift because a 16-bit value promotes to int, where shifting 0xFFFF
  // by 16 would overflow. u64 widens for the same reason.
  return u16(b, at) | (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}
std::uint64_t u64(const Bytes& b, std::size_t at) {
  return u32(b, at) | (static_cast<std::uint64_t>(u32(b, at + 4)) << 32);
}

// One local header of a written archive, read independently of the reader.
struct Local {
  std::uint16_t version, flags, method, time, date;
  std::uint32_t crc, csize32, usize32;
  std::string name;
  std::uint16_t extra_id, extra_len;
  // The sizes from the ZIP64 extra field; csize32 and usize32 hold the classic header fields.
  std::uint64_t usize, csize;
  Bytes data;
};

// Walks the headers from offset 0, each expected right behind the previous entry's data, and stops
// at the first other signature. Entries behind a gap are not returned, so callers compare the
// count with what they wrote.
std::vector<Local> local_headers(const Bytes& a) {
  std::vector<Local> out;
  std::size_t p = 0;
  while (p + 4 <= a.size() && u32(a, p) == 0x04034b50) {
    Local l;
    l.version = u16(a, p + 4);
    l.flags = u16(a, p + 6);
    l.method = u16(a, p + 8);
    l.time = u16(a, p + 10);
    l.date = u16(a, p + 12);
    l.crc = u32(a, p + 14);
    l.csize32 = u32(a, p + 18);
    l.usize32 = u32(a, p + 22);
    const std::size_t n = u16(a, p + 26), e = u16(a, p + 28);
    l.name.assign(a.begin() + static_cast<std::ptrdiff_t>(p + 30),
                  a.begin() + static_cast<std::ptrdiff_t>(p + 30 + n));
    const std::size_t x = p + 30 + n;
    // 20 bytes are the 4-byte id and length plus two 8-byte sizes. The fixed offsets below rely on
    // this layout, with the uncompressed size first.
    EXPECT_EQ(e, 20u) << l.name;
    l.extra_id = u16(a, x);
    l.extra_len = u16(a, x + 2);
    l.usize = u64(a, x + 4);
    l.csize = u64(a, x + 12);
    const std::size_t d = x + e;
    l.data.assign(a.begin() + static_cast<std::ptrdiff_t>(d),
                  a.begin() + static_cast<std::ptrdiff_t>(d + l.csize));
    out.push_back(l);
    // Steps by the ZIP64 size, since the classic one is saturated. A 15-byte name with 3 stored
    // bytes puts the next header 30 + 15 + 20 + 3 = 68 bytes further on.
    p = d + l.csize;
  }
  return out;
}

Bytes bytes_of(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(WriteZipParts, StoresCompressedFormatsAndDeflatesTheRest) {
  struct Case {
    const char* key;
    bool stored;
  };
  // Mixed-case keys show that case is ignored. Only the text after the last dot counts:
  // "Res/photo.jpg.xml" is judged as "xml", and "Res.png/file" as "png/file", which matches no
  // format.
  const Case cases[] = {
      {"Res/photo.JPG", true},
      {"Res/a.png", true},
      {"x.gz", true},
      {"a.jb2", true},
      {"a.jp2", true},
      {"a.jpx", true},
      {"a.j2k", true},
      {"a.zip", true},
      {"a.mp4", true},
      {"a.mp3", true},
      {"a.avi", true},
      {"a.wmv", true},
      {"a.wav", true},
      {"a.JPEG", true},
      {"a.jbig2", true},
      {"a.J2000", true},
      {"Res/photo.jpg.xml", false},
      {"Doc_0/Res/image", false},
      // A key without "." is its own extension.
      {"a.tif", false},
      {"png", true},
      {"Res.png/file", false},
      {"a.", false},
      {"OFD.xml", false},
  };
  PartMap parts;
  // The repeated letter makes each content compressible, so a stored part was stored because of
  // its name. The key at the end makes each content unique, which exposes swapped data.
  for (const auto& c : cases) put_part(parts, c.key, bytes_of(std::string(200, 'x') + c.key));
  auto archive = write_zip_parts(parts);
  ASSERT_TRUE(archive.has_value()) << display_ofd_error(archive.error());
  std::map<std::string, Local> by_name;
  // Indexed by name because the archive follows map order, not the order of the cases.
  for (auto& l : local_headers(*archive)) by_name[l.name] = l;
  ASSERT_EQ(by_name.size(), std::size(cases));
  for (const auto& c : cases) {
    const Local& l = by_name.at(c.key);
    const Bytes content = bytes_of(std::string(200, 'x') + c.key);
    EXPECT_EQ(l.method, c.stored ? 0 : 8) << c.key;
    if (c.stored) {
      EXPECT_EQ(l.data, content) << c.key;
    } else {
      // A complete raw deflate stream of the content, and a compressed one.
      EXPECT_EQ(ziptest::raw_inflate(l.data), content) << c.key;
      // For "a.tif" the content is 205 bytes, so the stream must stay below 51. Without this
      // bound, a deflate stream of uncompressed blocks would pass the inflate check too.
      EXPECT_LT(l.data.size(), content.size() / 4) << c.key;
    }
  }
}

TEST(WriteZipParts, EveryLocalHeaderHasFixedFieldsAndZip64Sizes) {
  PartMap parts;
  put_part(parts, "OFD.xml", bytes_of("<ofd:OFD/>"));
  put_part(parts, "Doc_0/Res/a.png", bytes_of("PNG"));
  put_part(parts, "Doc_0/资源/说明.xml", bytes_of("<x/>"));
  put_part(parts, "empty.xml", Bytes{});
  auto archive = write_zip_parts(parts);
  ASSERT_TRUE(archive.has_value());
  const auto locals = local_headers(*archive);
  // Must hold before the loop, which advances the map iterator once per header and would otherwise
  // run past the end.
  ASSERT_EQ(locals.size(), parts.size());
  auto it = parts.begin();
  for (const Local& l : locals) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(l.name, it->first);  // map order, key as name
    EXPECT_EQ(l.version, 45);
    EXPECT_EQ(l.time, 0);
    EXPECT_EQ(l.date, (1 << 5) | 1);  // 1980-01-01
    // Bit 11 (UTF-8) exactly for non-ASCII names; nothing else.
    EXPECT_EQ(l.flags, l.name == "Doc_0/资源/说明.xml" ? 0x0800 : 0);
    // Both classic sizes are saturated even for tiny and empty parts, which sends readers to the
    // ZIP64 extra.
    EXPECT_EQ(l.csize32, 0xFFFFFFFFu);
    EXPECT_EQ(l.usize32, 0xFFFFFFFFu);
    EXPECT_EQ(l.extra_id, 0x0001);
    EXPECT_EQ(l.extra_len, 16);
    EXPECT_EQ(l.usize, it->second->size());
    EXPECT_EQ(l.crc, ziptest::crc_of(*it->second));
    ++it;
  }
}

TEST(WriteZipParts, SameMapSameBytes) {
  PartMap a, b;
  const std::vector<std::pair<std::string, std::string>> content = {
      {"OFD.xml", "main"}, {"Doc_0/Document.xml", "doc"}, {"Doc_0/Res/a.png", "png"}};
  for (const auto& [k, v] : content) put_part(a, k, bytes_of(v));
  // Reverse insertion shows that the bytes depend on the map's content, not on how it was filled.
  for (auto i = content.rbegin(); i != content.rend(); ++i)
    put_part(b, i->first, bytes_of(i->second));
  auto first = write_zip_parts(a);
  auto second = write_zip_parts(a);
  auto other_order = write_zip_parts(b);
  ASSERT_TRUE(first && second && other_order);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(*first, *other_order);
}

TEST(WriteZipParts, EmptyMapIsAnEmptyArchive) {
  auto archive = write_zip_parts(PartMap{});
  ASSERT_TRUE(archive.has_value());
  // 22 bytes is a bare end record without a comment; a ZIP64 end record and locator would add 56 +
  // 20.
  EXPECT_EQ(archive->size(), 22u);
  auto back = open_zip_package(*archive);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->empty());
}

TEST(WriteZipParts, ReadsBackToTheSameMap) {
  PartMap parts;
  put_part(parts, "OFD.xml", bytes_of("<ofd:OFD/>"));
  // Stored because of its extension, while the XML part below is deflated, so both methods make
  // the round trip.
  put_part(parts, "Doc_0/资源/图.png", Bytes(70000, 0x89));
  put_part(parts, "Doc_0/Pages/Page_0/Content.xml", bytes_of(std::string(100000, 'c')));
  put_part(parts, "", bytes_of("empty key"));  // an ordinary key, written as an empty name
  put_part(parts, "empty.xml", Bytes{});
  auto archive = write_zip_parts(parts);
  ASSERT_TRUE(archive.has_value());
  auto back = open_zip_package(*archive);
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  ASSERT_EQ(back->size(), parts.size());
  for (const auto& [k, v] : parts) {
    ASSERT_TRUE(back->contains(k)) << k;
    // The map holds its contents through pointers, so both sides are dereferenced to compare
    // bytes, not addresses.
    EXPECT_EQ(*back->at(k), *v) << k;
  }
}

TEST(WriteZipParts, ManyEntriesGetZip64EndRecords) {
  // More entries than the classic end record can count.
  PartMap parts;
  for (int i = 0; i < 70000; ++i) put_part(parts, "p/" + std::to_string(i) + ".png", Bytes{1});
  auto archive = write_zip_parts(parts);
  ASSERT_TRUE(archive.has_value());
  const Bytes& a = *archive;
  // Without an archive comment, the end record is the last 22 bytes, with the total count at
  // offset 10. The 20-byte locator and the 56-byte ZIP64 end record stand directly before it.
  EXPECT_EQ(u16(a, a.size() - 22 + 10), 0xFFFF);            // saturated count
  EXPECT_EQ(u32(a, a.size() - 22 - 20), 0x07064b50u);       // locator
  EXPECT_EQ(u64(a, a.size() - 22 - 20 - 56 + 32), 70000u);  // ZIP64 count
  auto back = open_zip_package(a);
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  EXPECT_EQ(back->size(), 70000u);
}

// The name length field has 16 bits; 70000 would wrap to 4464 and corrupt the header, so the write
// must fail.
TEST(WriteZipParts, OverlongNameIsAZipError) {
  PartMap parts;
  put_part(parts, std::string(70000, 'n'), Bytes{1});
  auto archive = write_zip_parts(parts);
  ASSERT_FALSE(archive.has_value());
  EXPECT_EQ(display_ofd_error(archive.error()),
            "ZIP 容器错误: 条目名长 70000 字节, 超过 ZIP 格式允许的 65535 字节");
}

// Python's zipfile and Info-ZIP's unzip read what we write; skipped where
// the tools are not installed.
TEST(WriteZipParts, OtherReadersAcceptTheArchive) {
  if (std::system("command -v python3 >/dev/null 2>&1 && command -v unzip >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 or unzip not installed";
  }
  PartMap parts;
  put_part(parts, "OFD.xml", bytes_of("<ofd:OFD/>"));
  put_part(parts, "Doc_0/资源/图.png", Bytes(5000, 0x89));
  put_part(parts, "Doc_0/Pages/Page_0/Content.xml", bytes_of(std::string(10000, 'c')));
  put_part(parts, "empty.xml", Bytes{});
  auto archive = write_zip_parts(parts);
  ASSERT_TRUE(archive.has_value());
  // The process id keeps test runs in parallel processes from sharing a file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("ofd_zip_writer_test_" + std::to_string(::getpid()) + ".zip");
  {
    // The inner scope closes and flushes the file before the other programs open it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(archive->data()),
              static_cast<std::streamsize>(archive->size()));
  }
  // testzip returns None when every entry's CRC matches. The path is passed in single quotes, so
  // it must not contain one itself.
  const std::string py =
      "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "assert z.testzip() is None; "
      "assert sorted(z.namelist()) == sorted(['OFD.xml', 'Doc_0/资源/图.png', "
      "'Doc_0/Pages/Page_0/Content.xml', 'empty.xml']), z.namelist(); "
      "assert z.read('Doc_0/Pages/Page_0/Content.xml') == b'c' * 10000\" '" +
      path.string() + "'";
  EXPECT_EQ(std::system(py.c_str()), 0) << py;
  const std::string unzip = "unzip -tq '" + path.string() + "' >/dev/null";
  EXPECT_EQ(std::system(unzip.c_str()), 0) << unzip;
  // Reached even when a reader rejects the archive, because EXPECT failures do not leave the test.
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace ofd::zip_writer_test
