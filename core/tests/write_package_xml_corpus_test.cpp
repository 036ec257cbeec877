// Every sample package, read and written, at the level of its XML: each
// part the writer regenerates says to a reader what the part it came from
// said (every element and attribute, in order, numbers compared by value),
// and every signature reference whose digest held before holds after.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "core/model/signature.h"
#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/document/package_writer_impl.h"
#include "core/package/part_path.h"
#include "core/package/sm3.h"
#include "core/package/zip_package.h"
#include "core/tests/xml_compare.h"
#include "core/xml/xml_reader.h"
#include "testsupport/corpus.h"

namespace ofd::write_package_xml_corpus_test {
namespace {

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string base64_of(std::span<const std::uint8_t> bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// The base64 digests a CheckValue may hold for the bytes: SM3 and the
// SHA and MD5 digests OpenSSL knows.
std::vector<std::string> digests_of(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> out;
  auto sm3 = sm3_digest(bytes);
  out.push_back(base64_of(sm3));
  for (const EVP_MD* md : {EVP_sha1(), EVP_sha256(), EVP_md5()}) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, md, nullptr);
    out.push_back(base64_of(std::span<const std::uint8_t>(digest, size)));
  }
  return out;
}

std::string trimmed(std::string_view s) {
  auto v = testing_support::value_tokens(s);
  std::string out;
  for (auto t : v) out += t;
  return out;
}

// "Signature.xml part|FileRef" of every reference whose CheckValue is a
// digest of the part it names.
std::vector<std::string> valid_references(const PartMap& parts) {
  std::vector<std::string> valid;
  for (const auto& [path, part] : parts) {
    if (!path.ends_with("Signature.xml")) continue;
    auto tree = parse_xml_dom(*part);
    if (!tree) continue;
    auto sig = parse_signature_element(*tree);
    if (!sig || !sig->signed_info || !sig->signed_info->references) continue;
    for (const SignedReference& ref : sig->signed_info->references->references) {
      if (!ref.check_value) continue;
      PartBuffer target = find_part(parts, resolve_loc(ref.file_ref, "/" + path));
      if (!target) continue;
      auto digests = digests_of(*target);
      if (std::ranges::find(digests, trimmed(*ref.check_value)) != digests.end()) {
        valid.push_back(path + "|" + ref.file_ref);
      }
    }
  }
  return valid;
}

// Differences still expected, each a form the writer changes on purpose.
// Any other difference fails the test; a row that no longer matches
// anything is a gap closed and is removed with the fix.
struct KnownGap {
  const char* where;  // a piece of the difference line
  const char* why;
};
constexpr KnownGap kKnownGaps[] = {
    {"AbbreviatedData: text", "a start point S is written as M, the same move"},
    {"Font: attribute CharSet", "written with the standard's spelling Charset"},
    {"Font: attribute Charset", "written with the standard's spelling Charset"},
    {"Document: child <CustomTags> added",
     "a custom-tag list found beside Document.xml is named by it"},
    {"Clips: attribute TransFlag=\"false\" lost",
     "the standard's Clips has none: each area carries a CTM of its own, which stands in for the object's"},
    {"Area: attribute CTM=\"1 0 0 1 0 0\" added",
     "the identity CTM that keeps an area of TransFlag false where the object's CTM would move it"},
};

// Matched without the child positions ("Page/Template[2]" is "Page/Template").
bool known_gap(const std::string& difference) {
  std::string plain;
  for (std::size_t i = 0; i < difference.size(); ++i) {
    if (difference[i] == '[') {
      std::size_t close = difference.find(']', i);
      if (close != std::string::npos) {
        i = close;
        if (i + 1 < difference.size() && difference[i + 1] == ' ' && !plain.empty() &&
            plain.back() == ' ') {
          ++i;
        }
        continue;
      }
    }
    plain += difference[i];
  }
  return std::ranges::any_of(kKnownGaps, [&](const KnownGap& gap) {
    return plain.find(gap.where) != std::string::npos;
  });
}

TEST(WritePackageXmlCorpus, RegeneratedPartsSayWhatTheOriginalsSaid) {
  OFD_REQUIRE_CORPUS();
  auto files = testsupport::corpus_files("ofd", ".ofd");
  ASSERT_FALSE(files.empty());
  std::size_t parts_compared = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    auto first = read_package(file_bytes(file));
    if (!first) continue;  // refused the same way every time: the round-trip test's concern
    auto regenerated = regenerate_package_parts(*first);
    ASSERT_TRUE(regenerated.has_value());
    std::vector<std::string> differences;
    for (const auto& [path, part] : regenerated->parts) {
      PartBuffer original = find_part(first->parts, path);
      if (!original || original == part) continue;
      if (std::ranges::find(regenerated->relocated, path) != regenerated->relocated.end()) {
        continue;
      }
      auto before = parse_xml_dom(*original);
      auto after = parse_xml_dom(*part);
      ASSERT_TRUE(after.has_value()) << path;
      if (!before) continue;  // not well-formed: read as absent, nothing to keep
      ++parts_compared;
      for (std::string& d : testing_support::xml_differences(*before, *after)) {
        if (!known_gap(d)) differences.push_back(path + ": " + d);
      }
    }
    EXPECT_TRUE(differences.empty()) << differences.size() << " differences, first: "
                                     << (differences.empty() ? "" : differences.front());
    for (std::size_t i = 0; i < differences.size() && i < 40; ++i) {
      std::cout << "  " << file.filename().string() << " " << differences[i] << "\n";
    }
  }
  std::cout << parts_compared << " regenerated parts compared\n";
}

TEST(WritePackageXmlCorpus, UnchangedPartsAndSignatureDigestsHold) {
  OFD_REQUIRE_CORPUS();
  std::size_t before_total = 0;
  for (const auto& file : testsupport::corpus_files("ofd", ".ofd")) {
    SCOPED_TRACE(file.filename().string());
    auto bytes = file_bytes(file);
    auto first = read_package(bytes);
    if (!first) continue;
    auto written = write_package(*first);
    ASSERT_TRUE(written.has_value());
    auto parts = open_zip_package(*written);
    ASSERT_TRUE(parts.has_value());
    // Nothing was edited: every part the writer does not move or fill in
    // goes out with the bytes it came with.
    auto regenerated = regenerate_package_parts(*first);
    ASSERT_TRUE(regenerated.has_value());
    for (const auto& [path, part] : first->parts) {
      if (std::ranges::find(regenerated->relocated, path) != regenerated->relocated.end()) {
        continue;
      }
      PartBuffer back = find_part(*parts, path);
      ASSERT_TRUE(back) << "lost part " << path;
      EXPECT_TRUE(*back == *part) << "an unchanged part changed its bytes: " << path;
    }
    std::vector<std::string> before = valid_references(first->parts);
    std::vector<std::string> after = valid_references(*parts);
    before_total += before.size();
    for (const std::string& ref : before) {
      EXPECT_NE(std::ranges::find(after, ref), after.end()) << "digest no longer holds: " << ref;
    }
  }
  std::cout << before_total << " digest-valid references checked\n";
}

}  // namespace
}  // namespace ofd::write_package_xml_corpus_test
