// Every sample package of the corpus reads, with as many documents as its
// OFD.xml has DocBody elements and as many page entries per document as its
// Document.xml has Page elements. The counts come from a plain scan of the
// raw part text, independent of the XML reader and the element readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/package_reader.h"
#include "core/package/zip_package.h"
#include "testsupport/corpus.h"

namespace ofd::read_package_corpus_test {
namespace {

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Start tags named `name`, with or without a namespace prefix: "<", an
// optional "prefix:", the name, then white space, "/" or ">".
std::size_t count_start_tags(const PartBuffer& part, std::string_view name) {
  std::string_view text(reinterpret_cast<const char*>(part->data()), part->size());
  auto is_name_char = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  };
  std::size_t count = 0;
  for (std::size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
    std::size_t start = lt + 1;
    std::size_t end = start;
    while (end < text.size() && (is_name_char(text[end]) || text[end] == ':')) ++end;
    std::string_view tag = text.substr(start, end - start);
    std::size_t colon = tag.find(':');
    if (colon != std::string_view::npos) tag.remove_prefix(colon + 1);
    if (tag != name || end >= text.size()) continue;
    char after = text[end];
    if (after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '/' ||
        after == '>') {
      ++count;
    }
  }
  return count;
}

TEST(ReadPackageCorpus, EverySampleReadsWithItsCounts) {
  OFD_REQUIRE_CORPUS();
  auto files = testsupport::corpus_files("ofd", ".ofd");
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto bytes = file_bytes(path);
    auto pkg = read_package(bytes);
    ASSERT_TRUE(pkg.has_value()) << display_ofd_error(pkg.error());

    auto main_entry = find_main_entry(pkg->parts);
    ASSERT_TRUE(main_entry.has_value());
    std::size_t bodies = count_start_tags(*main_entry, "DocBody");
    EXPECT_EQ(pkg->documents.size(), std::max<std::size_t>(bodies, 1));
    EXPECT_EQ(pkg->bodies.size(), pkg->documents.size());

    for (const OfdDocument& doc : pkg->documents) {
      PartBuffer document = find_part(pkg->parts, doc.doc_root_path);
      ASSERT_TRUE(document) << doc.doc_root_path;
      EXPECT_EQ(doc.root.pages.size(), count_start_tags(document, "Page")) << doc.doc_root_path;
    }
  }
}

}  // namespace
}  // namespace ofd::read_package_corpus_test
