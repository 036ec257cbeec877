// Decodes every stream of the JBIG2 sample corpus the way the PDF side feeds
// them (globals, then page data, then the end-of-page / end-of-file
// trailer) and compares the page with the manifest: the SHA-256 of the rows
// as a reference decoder gives them, or no image for pages beyond the caps.
//
// Streams that use segment kinds this decoder does not decode yet (symbol
// dictionaries, text, halftone, refinement, tables) are decoded too, to show
// that they neither crash nor hang, but their pages are not compared.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/jbig2/jbig2.h"
#include "testsupport/corpus.h"

namespace {

using ofd::codecs::jbig2::decode_jbig2;
using ofd::codecs::jbig2::Jbig2Bitmap;
using ofd::codecs::jbig2::parse_jbig2_segments;

std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SHA-256 of the rows as the decoder returns them. The spare bits are part
// of the reference rows too: on a page made with default pixel 1 they are
// set there as well.
std::string page_sha256(const Jbig2Bitmap& page) {
  const std::vector<std::uint8_t>& rows = page.data;
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int len = 0;
  EVP_Digest(rows.data(), rows.size(), md.data(), &len, EVP_sha256(), nullptr);
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

struct ManifestEntry {
  std::string stream;
  std::string globals;  // "-" for none
  std::string width;
  std::string height;
  std::string expected;  // hash, "over-cap" or "no-image"
};

std::vector<ManifestEntry> read_manifest(const std::filesystem::path& p) {
  std::vector<ManifestEntry> out;
  std::ifstream in(p);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ManifestEntry e;
    std::getline(fields, e.stream, '\t');
    std::getline(fields, e.globals, '\t');
    std::getline(fields, e.width, '\t');
    std::getline(fields, e.height, '\t');
    std::getline(fields, e.expected, '\t');
    out.push_back(e);
  }
  return out;
}

// Segment types whose decoders come later; their pages are not compared.
bool uses_later_kinds(std::span<const std::uint8_t> bytes) {
  static const std::set<unsigned> kLater = {0, 6, 7, 16, 20, 22, 23, 40, 42, 43, 53};
  auto parsed = parse_jbig2_segments(bytes);
  if (!parsed) return false;
  for (const auto& s : parsed->first) {
    if (kLater.count(s.seg_type)) return true;
  }
  return false;
}

constexpr std::array<std::uint8_t, 21> kTrailer = {0x00, 0x00, 0x00, 0x03, 0x31, 0x00, 0x01,
                                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                   0x04, 0x33, 0x01, 0x00, 0x00, 0x00, 0x00};

TEST(Jbig2Corpus, ManifestPagesMatchReferenceHashes) {
  OFD_REQUIRE_CORPUS();
  const auto dir = *testsupport::corpus_dir() / "jbig2";
  const auto manifest = read_manifest(dir / "MANIFEST.tsv");
  ASSERT_FALSE(manifest.empty());
  int passed = 0;
  int compared = 0;
  std::vector<std::string> later;
  for (const ManifestEntry& e : manifest) {
    SCOPED_TRACE(e.stream);
    std::vector<std::uint8_t> input;
    if (e.globals != "-") input = read_file(dir / e.globals);
    const auto page = read_file(dir / (e.stream + ".jb2"));
    ASSERT_FALSE(page.empty());
    input.insert(input.end(), page.begin(), page.end());
    const bool skip = uses_later_kinds(input);
    input.insert(input.end(), kTrailer.begin(), kTrailer.end());

    const auto start = std::chrono::steady_clock::now();
    const auto result = decode_jbig2(input);
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0) << "decoding took too long";
    if (skip) {
      later.push_back(e.stream);
      continue;
    }
    ++compared;
    if (e.expected == "over-cap" || e.expected == "no-image") {
      EXPECT_FALSE(result.has_value());
      if (!result) ++passed;
      continue;
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(std::to_string(result->width), e.width);
    EXPECT_EQ(std::to_string(result->height), e.height);
    const std::string hash = page_sha256(*result);
    EXPECT_EQ(hash, e.expected);
    if (hash == e.expected) ++passed;
  }
  std::cout << "JBIG2 corpus: " << passed << " of " << compared << " compared entries pass; "
            << later.size() << " of " << manifest.size()
            << " entries use segment kinds decoded later\n";
  for (const auto& s : later) std::cout << "  later: " << s << "\n";
  EXPECT_EQ(passed, compared);
}

}  // namespace
