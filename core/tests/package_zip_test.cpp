// Archives into PartMaps and back: entry names to keys, error kinds and
// texts, decompression limits, encrypted packages.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/package/zip_package.h"
#include "core/tests/zip_test_archive.h"

namespace ofd::package_zip_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ziptest::build_archive;
using ziptest::deflated;
using ziptest::RawEntry;
using ziptest::stored;

std::string text_of(const PartBuffer& b) {
  return b ? std::string(b->begin(), b->end()) : "<none>";
}

TEST(OpenZipPackage, EntryNamesBecomeNormalKeys) {
  const Bytes archive = build_archive({
      stored("Doc_0/", ""),  // folder entries are skipped
      stored("Doc_0\\Res\\", ""),
      stored("/Doc_0/Document.xml", "doc"),
      deflated("Doc_0\\Pages\\Page_0\\Content.xml", "page"),
      stored("a/b.xml", "first"),
      deflated("a//b.xml", "second"),  // same key: the later entry wins
      stored("./OFD.xml", "main"),
  });
  auto parts = open_zip_package(archive);
  ASSERT_TRUE(parts.has_value()) << display_ofd_error(parts.error());
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& [k, v] : *parts) got.emplace_back(k, text_of(v));
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Doc_0/Document.xml", "doc"},
      {"Doc_0/Pages/Page_0/Content.xml", "page"},
      {"OFD.xml", "main"},
      {"a/b.xml", "second"},
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(text_of(*find_main_entry(*parts)), "main");
}

TEST(OpenZipPackage, FailuresCarryKindAndFacilityText) {
  struct Case {
    const char* what;
    Bytes archive;
    const char* display;
  };
  RawEntry encrypted_dir = stored("Doc_0/", "");
  encrypted_dir.flags = 1;
  RawEntry aes = stored("Doc_0/Document.xml", "x");
  aes.method = 99;
  RawEntry unknown = stored("Doc_0/a.xml", "x");
  unknown.method = 98;  // PPMd
  RawEntry bad_crc = deflated("OFD.xml", "main");
  bad_crc.crc = 0;
  std::string long_text(4000, 'm');
  long_text += "end";
  RawEntry cut = deflated("OFD.xml", long_text);
  cut.data.resize(10);
  RawEntry damaged = stored("OFD.xml", "x");
  damaged.method = 8;
  damaged.data = {0x07};  // block type 3
  const Case cases[] = {
      {"not an archive", ziptest::bytes_of("<ofd:OFD/>"),
       "ZIP 容器错误: 找不到中央目录结束记录, 不是 ZIP 文件"},
      // An entry is opened before its name is looked at, so even a folder
      // entry that is encrypted stops the read.
      {"encrypted folder entry", build_archive({stored("OFD.xml", "m"), encrypted_dir}),
       "ZIP 容器错误: 条目 'Doc_0/' 已加密"},
      {"AES entry", build_archive({aes}), "ZIP 容器错误: 条目 'Doc_0/Document.xml' 使用 AES 加密"},
      {"unknown method", build_archive({unknown}),
       "ZIP 容器错误: 条目 'Doc_0/a.xml' 使用不支持的压缩方法 98"},
      {"CRC mismatch", build_archive({bad_crc}),
       "IO 错误: 条目 'OFD.xml' 的 CRC-32 校验失败 (记录 00000000, 实际 BF28CD64)"},
      {"cut deflate stream", build_archive({cut}), "IO 错误: 条目 'OFD.xml' 的 deflate 数据不完整"},
      {"damaged deflate stream", build_archive({damaged}),
       "IO 错误: 条目 'OFD.xml' 的 deflate 数据已损坏: invalid block type"},
  };
  for (const auto& c : cases) {
    auto parts = open_zip_package(c.archive);
    ASSERT_FALSE(parts.has_value()) << c.what;
    EXPECT_EQ(display_ofd_error(parts.error()), c.display) << c.what;
  }
}

TEST(OpenZipPackage, LimitsStopBombsWithNamedLimit) {
  const std::string kilo(1024, 'z');
  struct Case {
    const char* what;
    std::vector<RawEntry> entries;
    PackageReadLimits limits;
    const char* display;  // nullptr: reads fine
  };
  const Case cases[] = {
      {"entry exactly at the entry limit", {deflated("a.xml", kilo)}, {1024, 1 << 20}, nullptr},
      {"entry one byte over",
       {deflated("a.xml", kilo + "!")},
       {1024, 1 << 20},
       "IO 错误: 条目 'a.xml' 解压后超过单个条目的大小上限 1 KiB"},
      {"stored entry over",
       {stored("a.png", kilo + "!")},
       {1024, 1 << 20},
       "IO 错误: 条目 'a.png' 解压后超过单个条目的大小上限 1 KiB"},
      {"package exactly at the package limit",
       {deflated("a.xml", kilo), deflated("b.xml", kilo)},
       {1024, 2048},
       nullptr},
      {"package one byte over",
       {deflated("a.xml", kilo), deflated("b.xml", kilo), stored("c.xml", "!")},
       {1024, 2048},
       "IO 错误: 解压后的包内容总量超过上限 2 KiB (读到条目 'c.xml' 时)"},
      {"package limit smaller than the entry limit",
       {deflated("a.xml", kilo), deflated("b.xml", kilo)},
       {4096, 1536},
       "IO 错误: 解压后的包内容总量超过上限 1536 字节 (读到条目 'b.xml' 时)"},
  };
  for (const auto& c : cases) {
    auto parts = open_zip_package(build_archive(c.entries), c.limits);
    if (c.display == nullptr) {
      EXPECT_TRUE(parts.has_value()) << c.what << ": " << display_ofd_error(parts.error());
    } else {
      ASSERT_FALSE(parts.has_value()) << c.what;
      EXPECT_EQ(parts.error().kind, OfdErrorKind::Io) << c.what;
      EXPECT_EQ(display_ofd_error(parts.error()), c.display) << c.what;
    }
  }
}

// Past the floor, output may not outgrow its compressed size (per entry)
// or the archive (per package) by more than the ratio: a bomb is refused
// after a little output, not at the gigabyte limits.
TEST(OpenZipPackage, ExpansionLimitsStopBombsEarly) {
  const PackageReadLimits tight{std::uint64_t{1} << 30, std::uint64_t{4} << 30, 1 << 20, 50, 1 << 20, 50};
  // Three directory records on one 1 MiB kernel of zeros: each entry is at
  // the floor, the package passes it with the second.
  Bytes overlapping = build_archive({ziptest::deflated_zeros("k.xml", 1)});
  {
    const std::size_t cd = overlapping.size() - 22 - 46 - 5;
    Bytes record(overlapping.begin() + static_cast<std::ptrdiff_t>(cd), overlapping.end() - 22);
    Bytes eocd(overlapping.end() - 22, overlapping.end());
    overlapping.resize(cd);
    for (int i = 0; i < 3; ++i) {
      record[46] = static_cast<std::uint8_t>('a' + i);
      overlapping.insert(overlapping.end(), record.begin(), record.end());
    }
    eocd[8] = eocd[10] = 3;
    eocd[12] = static_cast<std::uint8_t>(record.size() * 3);
    overlapping.insert(overlapping.end(), eocd.begin(), eocd.end());
  }
  struct Case {
    const char* what;
    Bytes archive;
    PackageReadLimits limits;
    const char* display;  // nullptr: reads fine
  };
  const Case cases[] = {
      {"an entry exactly at the floor", build_archive({ziptest::deflated_zeros("a.xml", 1)}), tight,
       nullptr},
      {"an entry past the floor, far past the ratio",
       build_archive({ziptest::deflated_zeros("a.xml", 8)}), tight,
       "IO 错误: 条目 'a.xml' 解压后超过其压缩数据的 50 倍, 疑为 ZIP 炸弹"},
      {"entries sharing one kernel", overlapping, tight,
       "IO 错误: 解压后的包内容总量超过包文件大小的 50 倍 (读到条目 'b.xml' 时), 疑为 ZIP 炸弹"},
      // The default figures: 100 MiB from 100 KiB stops at the 64 MiB floor.
      {"a bomb at the default limits", build_archive({ziptest::deflated_zeros("a.xml", 100)}),
       PackageReadLimits{}, "IO 错误: 条目 'a.xml' 解压后超过其压缩数据的 100 倍, 疑为 ZIP 炸弹"},
  };
  for (const auto& c : cases) {
    auto parts = open_zip_package(c.archive, c.limits);
    if (c.display == nullptr) {
      ASSERT_TRUE(parts.has_value()) << c.what << ": " << display_ofd_error(parts.error());
      EXPECT_EQ(find_part(*parts, "a.xml")->size(), std::size_t{1} << 20) << c.what;
    } else {
      ASSERT_FALSE(parts.has_value()) << c.what;
      EXPECT_EQ(display_ofd_error(parts.error()), c.display) << c.what;
    }
  }
}

// Many entries, each under the entry floor, stopped by the package-wide
// ratio alone. Whether the read counts the package first (when its bound
// is above what it holds unchecked) or refuses while reading, the outcome
// and the message are the same, and a fault before the bomb is still the
// one reported.
TEST(OpenZipPackage, ManyEntriesStopAtThePackageRatio) {
  auto zeros = [](int entries) {
    std::vector<RawEntry> list;
    for (int i = 0; i < entries; ++i)
      list.push_back(ziptest::deflated_zeros(std::string(1, static_cast<char>('a' + i)) + ".bin", 1));
    return list;
  };
  RawEntry damaged = stored("0.xml", "x");
  damaged.method = 8;
  damaged.data = {0x07};  // block type 3
  std::vector<RawEntry> damaged_first = zeros(8);
  damaged_first.insert(damaged_first.begin(), damaged);
  struct Case {
    const char* what;
    std::vector<RawEntry> entries;
    const char* display;  // nullptr: reads fine
  };
  const Case cases[] = {
      {"two entries, at the package floor", zeros(2), nullptr},
      {"eight entries, past it", zeros(8),
       "IO 错误: 解压后的包内容总量超过包文件大小的 32 倍 (读到条目 'c.bin' 时), 疑为 ZIP 炸弹"},
      {"a damaged entry before them", damaged_first,
       "IO 错误: 条目 '0.xml' 的 deflate 数据已损坏: invalid block type"},
  };
  for (const auto& c : cases) {
    for (std::uint64_t held : {std::uint64_t{1} << 20, std::uint64_t{1} << 40}) {
      // Entry floor 4 MiB; package floor 2 MiB at 32:1.
      const PackageReadLimits limits{std::uint64_t{1} << 30, std::uint64_t{4} << 30, 4 << 20, 100,
                                     2 << 20, 32, held};
      auto parts = open_zip_package(build_archive(c.entries), limits);
      if (c.display == nullptr) {
        ASSERT_TRUE(parts.has_value()) << c.what << ": " << display_ofd_error(parts.error());
        EXPECT_EQ(parts->size(), c.entries.size()) << c.what;
      } else {
        ASSERT_FALSE(parts.has_value()) << c.what << ", held " << held;
        EXPECT_EQ(display_ofd_error(parts.error()), c.display) << c.what << ", held " << held;
      }
    }
  }
}

// A package counted first keeps the entries that fit in what it may hold
// unchecked and does not decode them again: whatever it kept, the parts,
// the entries a write may copy, and the refusals and faults are those of a
// read that was not counted first. Twenty entries, so that the deflated
// ones the count will keep are inflated ahead on threads, some declaring
// sizes they do not have.
TEST(OpenZipPackage, CountedEntriesKeptAreTheEntriesRead) {
  std::vector<RawEntry> mixed;
  for (int i = 0; i < 20; ++i) {
    std::string text;
    for (int k = 0; k < 40000; ++k) text += static_cast<char>('a' + (k * (i + 3)) % 26);
    mixed.push_back(i % 2 ? stored(fmt::format("p{}.xml", i), text)
                          : deflated(fmt::format("p{}.xml", i), text));
  }
  mixed[1].usize = 10;     // declared too small: decoded again at its real size
  mixed[2].usize = 90000;  // declared too large
  mixed[4].usize = 10;     // deflated, declared too small: inflated in vain ahead
  RawEntry bad_crc = deflated("q.xml", "checked when read");
  bad_crc.crc ^= 1;
  RawEntry with_tail = deflated("t.xml", "bytes after the stream");
  with_tail.data.push_back(0);  // not copyable
  std::vector<RawEntry> with_fault = mixed;
  with_fault.insert(with_fault.begin() + 3, bad_crc);
  std::vector<RawEntry> with_bomb = mixed;
  with_bomb.push_back(ziptest::deflated_zeros("z.bin", 8));
  std::vector<RawEntry> fault_then_bomb = with_bomb;
  fault_then_bomb.insert(fault_then_bomb.begin() + 1, bad_crc);
  std::vector<RawEntry> tail_and_twin = mixed;
  tail_and_twin.push_back(with_tail);
  tail_and_twin.push_back(deflated("p0.xml", "a later entry of the same key"));
  const std::vector<std::pair<const char*, std::vector<RawEntry>>> archives = {
      {"mixed entries", mixed},
      {"a checksum fault among them", with_fault},
      {"a bomb after them", with_bomb},
      {"a checksum fault, then a bomb", fault_then_bomb},
      {"an entry with bytes after its stream, a later twin", tail_and_twin},
  };
  for (const auto& [what, entries] : archives) {
    const Bytes archive = build_archive(entries);
    // Entry floor 4 MiB; package floor 1 MiB at 8:1. Held unchecked: all
    // (no counting pass), none, a few entries, about half, everything.
    auto limits = [](std::uint64_t held) {
      return PackageReadLimits{std::uint64_t{1} << 30, std::uint64_t{4} << 30, 4 << 20, 100,
                               1 << 20, 8, held};
    };
    ZipSource plain_source;
    auto plain = open_zip_package(archive, limits(std::uint64_t{1} << 40), &plain_source);
    if (plain) {
      // Every entry a write may copy is there with its stream as stored:
      // all but the one with bytes after its stream.
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const RawEntry& e = entries[i];
        const std::string& key = e.name;
        const bool replaced = std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                          entries.end(), [&](const RawEntry& later) { return later.name == key; });
        if (key == "t.xml") {
          EXPECT_FALSE(plain_source.contains(key)) << what;
        } else if (!replaced) {
          ASSERT_TRUE(plain_source.contains(key)) << what << ", " << key;
          EXPECT_EQ(plain_source.at(key).deflated, e.method == 8) << what << ", " << key;
          if (e.method == 8) {
            EXPECT_EQ(plain_source.at(key).compressed, e.data) << what << ", " << key;
          }
        }
      }
    }
    for (std::uint64_t held : {std::uint64_t{0}, std::uint64_t{100000}, std::uint64_t{400000}, std::uint64_t{1} << 20}) {
      ZipSource source;
      auto parts = open_zip_package(archive, limits(held), &source);
      ASSERT_EQ(parts.has_value(), plain.has_value()) << what << ", held " << held;
      if (!parts) {
        EXPECT_EQ(display_ofd_error(parts.error()), display_ofd_error(plain.error()))
            << what << ", held " << held;
        continue;
      }
      ASSERT_EQ(parts->size(), plain->size()) << what;
      for (const auto& [key, buffer] : *plain) {
        EXPECT_EQ(text_of(find_part(*parts, key)), text_of(buffer)) << what << ", " << key;
        EXPECT_EQ(find_part(*parts, key)->capacity(), buffer->size()) << what << ", " << key;
      }
      ASSERT_EQ(source.size(), plain_source.size()) << what << ", held " << held;
      for (const auto& [key, entry] : plain_source) {
        ASSERT_TRUE(source.contains(key)) << what << ", " << key;
        EXPECT_EQ(source.at(key).deflated, entry.deflated) << what << ", " << key;
        EXPECT_EQ(source.at(key).compressed, entry.compressed) << what << ", " << key;
      }
    }
  }
}

TEST(OpenZipPackage, OverlappingEntriesCountAgainstThePackageLimit) {
  // Three directory records pointing at the same 1 KiB deflate kernel.
  Bytes archive = build_archive({deflated("k.xml", std::string(1024, 'z'))});
  const std::size_t cd = archive.size() - 22 - 46 - 5;
  Bytes record(archive.begin() + static_cast<std::ptrdiff_t>(cd), archive.end() - 22);
  Bytes eocd(archive.end() - 22, archive.end());
  archive.resize(cd);
  for (int i = 0; i < 3; ++i) {
    record[46 + 0] = static_cast<std::uint8_t>('a' + i);  // distinct names, same data
    archive.insert(archive.end(), record.begin(), record.end());
  }
  eocd[8] = eocd[10] = 3;
  eocd[12] = static_cast<std::uint8_t>(record.size() * 3);
  archive.insert(archive.end(), eocd.begin(), eocd.end());
  auto ok = open_zip_package(archive, {1024, 3072});
  ASSERT_TRUE(ok.has_value()) << display_ofd_error(ok.error());
  EXPECT_EQ(ok->size(), 3u);
  auto refused = open_zip_package(archive, {1024, 3071});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(display_ofd_error(refused.error()),
            "IO 错误: 解压后的包内容总量超过上限 3071 字节 (读到条目 'c.xml' 时)");
}

TEST(OpenZipPackage, LyingDeclaredSizeKeepsNoLargeReservation) {
  // Declared 400 MiB (reserved up front, being under 512 MiB), 10 bytes real;
  // and declared 600 MiB (not reserved). Neither may keep more than a
  // little memory once read.
  for (std::uint64_t declared : {std::uint64_t{400} << 20, std::uint64_t{600} << 20}) {
    RawEntry e = deflated("a.xml", "ten bytes!");
    e.usize = declared;
    auto parts = open_zip_package(build_archive({e}));
    ASSERT_TRUE(parts.has_value()) << display_ofd_error(parts.error());
    const PartBuffer part = find_part(*parts, "a.xml");
    EXPECT_EQ(text_of(part), "ten bytes!");
    EXPECT_LT(part->capacity(), std::size_t{1} << 20) << declared;
  }
}

// Parts deflated ahead of the archive take their place among the others:
// the archive is byte for byte the one written from all contents at once
// (so its entries keep map order and their deflate bytes), and a path in
// both maps is written once, with the part map's content.
TEST(WriteZipParts, PartsDeflatedAheadJoinInMapOrder) {
  const auto bytes = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
  const std::string page(3000, 'x');
  PartMap all, parts;
  for (const char* key : {"Doc_0/Document.xml", "OFD.xml", "Doc_0/Res/a.png"}) {
    put_part(all, key, bytes(key));
    put_part(parts, key, bytes(key));
  }
  PartDeflater deflater;
  DeflatedParts ahead;
  for (const char* key : {"Doc_0/Pages/Page_1/Content.xml", "Doc_0/Pages/Page_2/Content.xml", "Z.xml"}) {
    put_part(all, key, bytes(page + key));
    auto part = deflater.deflate(bytes(page + key));
    ASSERT_TRUE(part);
    EXPECT_LT(part->data.size(), page.size() / 10) << key;
    ahead.emplace(key, std::move(*part));
  }
  auto written = write_zip_parts(parts, nullptr, ahead);
  auto expected = write_zip_parts(all);
  ASSERT_TRUE(written && expected);
  EXPECT_EQ(*written, *expected);

  auto part = deflater.deflate(bytes("other"));
  ASSERT_TRUE(part);
  ahead.emplace("OFD.xml", std::move(*part));
  written = write_zip_parts(parts, nullptr, ahead);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, *expected);
  auto read = open_zip_package(*written);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 6u);
  EXPECT_EQ(text_of(find_part(*read, "OFD.xml")), "OFD.xml");

  // A thousand pages ahead: the archive is reserved once, to about its size,
  // not grown by doubling when the directory of long names comes.
  DeflatedParts pages;
  for (int n = 1; n <= 1000; ++n) {
    auto page_part = deflater.deflate(bytes(page + std::to_string(n)));
    ASSERT_TRUE(page_part);
    pages.emplace("Doc_0/Pages/Page_" + std::to_string(n) + "/Content.xml", std::move(*page_part));
  }
  auto many = write_zip_parts(parts, nullptr, pages);
  ASSERT_TRUE(many);
  EXPECT_LT(many->capacity(), many->size() + many->size() / 4);
}

TEST(IsEncryptedPackage, LooksForEncryptionPartByName) {
  struct Case {
    const char* what;
    Bytes archive;
    bool encrypted;
  };
  RawEntry broken = deflated("Doc_0/Encryption.xml", "x");
  broken.crc ^= 1;
  const Case cases[] = {
      {"not an archive", ziptest::bytes_of("Encryption.xml"), false},
      {"plain package", build_archive({stored("OFD.xml", "m")}), false},
      {"Doc_0/Encryption.xml", build_archive({stored("Doc_0/Encryption.xml", "e")}), true},
      {"root Encryption.xml", build_archive({stored("Encryption.xml", "e")}), true},
      {"no segment boundary needed", build_archive({stored("Doc_0/MyEncryption.xml", "e")}), true},
      {"case matters", build_archive({stored("Doc_0/encryption.xml", "e")}), false},
      {"folder entry only", build_archive({stored("Encryption.xml/", "")}), false},
      {"unreadable archive", build_archive({broken}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_encrypted_package(c.archive), c.encrypted) << c.what;
}

}  // namespace
}  // namespace ofd::package_zip_test
