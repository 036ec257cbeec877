// Real-world parts: every XML part of the sample packages, once read, is
// written in a form that reads back to the same tree, and writing that tree
// again gives the same bytes.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/package/zip_package.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"
#include "testsupport/corpus.h"

namespace ofd::xml_corpus_test {
namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool is_xml_part(std::string_view key) {
  if (key.size() < 4) return false;
  std::string tail(key.substr(key.size() - 4));
  for (char& c : tail) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return tail == ".xml";
}

TEST(XmlCorpus, EveryPartRoundTripsThroughTheWriter) {
  OFD_REQUIRE_CORPUS();
  std::size_t checked = 0;
  for (const auto& file : testsupport::corpus_files("ofd", ".ofd")) {
    auto parts = open_zip_package(read_file(file));
    if (!parts) continue;  // the package tests report unreadable packages
    for (const auto& [key, buffer] : *parts) {
      if (!is_xml_part(key)) continue;
      auto tree = parse_xml_dom(std::span<const std::uint8_t>(*buffer));
      if (!tree) continue;  // likewise
      const std::string where = file.filename().string() + " / " + key;
      const std::vector<std::uint8_t> written = serialize_xml_document(*tree);
      auto back = parse_xml_dom(written);
      ASSERT_TRUE(back.has_value()) << where << ": " << display_ofd_error(back.error());
      EXPECT_EQ(*back, *tree) << where;
      EXPECT_EQ(serialize_xml_document(*back), written) << where;
      ++checked;
    }
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace ofd::xml_corpus_test
