// Every sample package reads, writes and reads back to the same model; the
// parts that are not regenerated come back byte for byte, and none is lost.
//
// Two rewrites are expected on the first write and are applied to the model
// before comparing: a signature list named by Document.xml's Signs location
// is named from OFD.xml too, and, where Document.xml is written anew, no
// longer from Document.xml, and a custom-tag list found beside it becomes
// one that it names. A Document.xml the model did not change keeps its
// bytes. A second write must then change nothing at all.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/package/part_path.h"
#include "core/package/zip_reader.h"
#include "core/tests/package_compare.h"
#include "testsupport/corpus.h"

namespace ofd::write_package_corpus_test {
namespace {

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool is_xml_part(const std::string& path) {
  return path.size() >= 4 && (path.ends_with(".xml") || path.ends_with(".XML"));
}

// What the first write is expected to change in a model that was read.
OfdPackage expected_after_write(OfdPackage pkg, const PartMap& written) {
  for (std::size_t i = 0; i < pkg.documents.size(); ++i) {
    OfdDocument& doc = pkg.documents[i];
    if (doc.signatures && i < pkg.bodies.size() && !pkg.bodies[i].signatures &&
        doc.root.signs_loc) {
      pkg.bodies[i].signatures = resolve_loc(*doc.root.signs_loc, document_xml_path(doc));
    }
    std::string doc_key = document_xml_path(doc).substr(1);
    PartBuffer before = find_part(pkg.parts, doc_key);
    PartBuffer after = find_part(written, doc_key);
    if (before && after && *before == *after) continue;  // kept as read
    doc.root.signs_loc.reset();
    if (doc.custom_tags && !doc.root.custom_tags_loc && doc.custom_tags_loc) {
      doc.custom_tags_loc = "/" + *doc.custom_tags_loc;
      std::string folder = doc.folder_path.empty() ? "" : doc.folder_path.substr(1) + "/";
      doc.root.custom_tags_loc = doc.custom_tags_loc->substr(1 + folder.size());
    }
    if (!doc.root.common_data) {
      CommonData common;
      common.max_unit_id = 1;
      common.page_area = PageArea{.physical_box = StBox{0, 0, 210, 297}};
      doc.root.common_data = common;
    }
  }
  return pkg;
}

TEST(WritePackageCorpus, EverySamplePackageRoundTrips) {
  OFD_REQUIRE_CORPUS();
  auto files = testsupport::corpus_files("ofd", ".ofd");
  ASSERT_FALSE(files.empty());
  std::size_t read_ok = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    auto bytes = file_bytes(file);
    auto first = read_package(bytes);
    if (!first) {
      // A sample the reader refuses is not a writer fault; it must be
      // refused the same way every time.
      auto again = read_package(bytes);
      ASSERT_FALSE(again.has_value());
      EXPECT_EQ(again.error(), first.error());
      continue;
    }
    ++read_ok;
    auto written = write_package(*first);
    ASSERT_TRUE(written.has_value()) << written.error().message;
    auto second = read_package(*written);
    ASSERT_TRUE(second.has_value()) << second.error().message;
    const OfdPackage expected = expected_after_write(*first, second->parts);
    EXPECT_TRUE(testing_support::same_model(*second, expected));

    for (const auto& [path, part] : first->parts) {
      PartBuffer back = find_part(second->parts, path);
      ASSERT_TRUE(back) << "lost part " << path;
      if (!is_xml_part(path)) {
        EXPECT_TRUE(*back == *part) << "changed part " << path;
      }
    }

    // Writing what was read back changes nothing: not the bytes, and not
    // after another round.
    auto rewritten = write_package(*second);
    ASSERT_TRUE(rewritten.has_value());
    EXPECT_TRUE(*rewritten == *written) << "a second write changed the bytes";
    auto third = read_package(*rewritten);
    ASSERT_TRUE(third.has_value());
    auto third_bytes = write_package(*third);
    ASSERT_TRUE(third_bytes.has_value());
    EXPECT_TRUE(*third_bytes == *rewritten) << "writing is not stable";
  }
  std::cout << read_ok << " of " << files.size() << " sample packages read and round-tripped\n";
}

struct ArchiveEntry {
  std::uint16_t method = 0;
  std::vector<std::uint8_t> compressed;
  // A folder entry ("Doc_0/"): it holds no part, and the writer, which
  // writes parts only, leaves it out.
  bool folder = false;
};

// The archive entries of a package, by part path.
std::map<std::string, ArchiveEntry> entries_of(std::span<const std::uint8_t> archive) {
  std::map<std::string, ArchiveEntry> out;
  auto reader = ZipReader::open(archive);
  EXPECT_TRUE(reader.has_value()) << "the archive does not open";
  if (!reader) return out;
  for (std::size_t i = 0; i < reader->entries().size(); ++i) {
    auto data = reader->open_entry(i);
    EXPECT_TRUE(data.has_value()) << "entry " << i << " does not open";
    if (!data) continue;
    const std::string& name = data->entry->name;
    ArchiveEntry entry{data->entry->method,
                       std::vector<std::uint8_t>(data->compressed.begin(), data->compressed.end()),
                       name.empty() || name.back() == '/' || name.back() == '\\'};
    out[normalize_part_path(name)] = std::move(entry);
  }
  return out;
}

// A plain write keeps every part of every sample package, and copies each
// stored or deflated entry as it came: the same method and compressed
// bytes, nothing compressed again. Only folder entries are left out.
TEST(WritePackageCorpus, PlainWriteCopiesEveryEntry) {
  OFD_REQUIRE_CORPUS();
  const auto files = testsupport::corpus_files("ofd", ".ofd");
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const auto bytes = file_bytes(file);
    auto first = read_package(bytes);
    ASSERT_TRUE(first.has_value()) << "the package no longer reads: " << first.error().message;
    auto written = write_package(*first);
    ASSERT_TRUE(written.has_value()) << written.error().message;
    const auto before = entries_of(bytes);
    const auto after = entries_of(*written);
    ASSERT_FALSE(before.empty());
    for (const auto& [path, entry] : before) {
      const auto it = after.find(path);
      if (entry.folder) {
        EXPECT_TRUE(it == after.end() || it->second.folder) << "a folder became a part: " << path;
        continue;
      }
      ASSERT_NE(it, after.end()) << "entry lost: " << path;
      EXPECT_EQ(it->second.method, entry.method) << "entry compressed again: " << path;
      EXPECT_TRUE(it->second.compressed == entry.compressed) << "entry bytes changed: " << path;
    }
    for (const auto& [path, entry] : after) {
      EXPECT_TRUE(before.contains(path)) << "entry the package did not have: " << path;
    }
  }
}

}  // namespace
}  // namespace ofd::write_package_corpus_test
