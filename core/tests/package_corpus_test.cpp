// Every OFD package of the sample corpus opens, has its main entry, and
// every XML part of it parses into a tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/package/zip_package.h"
#include "core/xml/xml_reader.h"
#include "testsupport/corpus.h"

namespace ofd::package_corpus_test {
namespace {

// Opens each package of the sample corpus from memory and checks it in two passes. The first looks
// for the main entry and parses the XML parts into trees; the second writes the opened parts to a
// new archive, opens that and compares keys and bytes. Both passes load files here, where a file
// that cannot be opened gives an empty vector, so the trouble shows only when the bytes are opened
// as a package.
std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Folds ASCII capitals in the last four bytes, so "A.XML" passes. The length test must come first:
// for a shorter key the unsigned size() - 4 would wrap round.
bool ends_with_xml(const std::string& key) {
  if (key.size() < 4) return false;
  std::string tail = key.substr(key.size() - 4);
  for (char& c : tail) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return tail == ".xml";
}

TEST(PackageCorpus, EveryPackageOpensWithMainEntryAndParsableXml) {
  OFD_REQUIRE_CORPUS();
  const auto files = testsupport::corpus_files("ofd", ".ofd");
  // With no files the loop would check nothing and the test would still pass.
  ASSERT_FALSE(files.empty());
  std::size_t xml_parts = 0;
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    const auto bytes = read_file(file);
    auto parts = open_zip_package(bytes);
    if (!parts) {
      ADD_FAILURE() << name << ": " << display_ofd_error(parts.error());
      continue;
    }
    auto main = find_main_entry(*parts);
    // The streamed message is evaluated only when the expectation fails, so error() is not called
    // on a result that holds a value.
    EXPECT_TRUE(main.has_value()) << name << ": " << display_ofd_error(main.error());
    for (const auto& [key, buffer] : *parts) {
      if (!ends_with_xml(key)) continue;
      ++xml_parts;
      auto tree = parse_xml_dom(std::span<const std::uint8_t>(*buffer));
      EXPECT_TRUE(tree.has_value())
          << name << " / " << key << ": " << display_ofd_error(tree.error());
    }
  }
  RecordProperty("packages", static_cast<int>(files.size()));
  RecordProperty("xml_parts", static_cast<int>(xml_parts));
  std::printf("%zu packages, %zu XML parts\n", files.size(), xml_parts);
}

// Writing a corpus package and reading it back gives the same parts.
TEST(PackageCorpus, EveryPackageSurvivesWriteAndRead) {
  OFD_REQUIRE_CORPUS();
  for (const auto& file : testsupport::corpus_files("ofd", ".ofd")) {
    const std::string name = file.filename().string();
    auto parts = open_zip_package(read_file(file));
    if (!parts) continue;  // reported by the test above
    auto written = write_zip_parts(*parts);
    ASSERT_TRUE(written.has_value()) << name << ": " << display_ofd_error(written.error());
    auto back = open_zip_package(*written);
    ASSERT_TRUE(back.has_value()) << name << ": " << display_ofd_error(back.error());
    // Equal counts, together with each original key being found below, mean that no part was lost
    // and none was added.
    ASSERT_EQ(back->size(), parts->size()) << name;
    for (const auto& [key, buffer] : *parts) {
      ASSERT_TRUE(back->contains(key)) << name << " / " << key;
      EXPECT_EQ(*back->at(key), *buffer) << name << " / " << key;
    }
  }
}

}  // namespace
}  // namespace ofd::package_corpus_test
