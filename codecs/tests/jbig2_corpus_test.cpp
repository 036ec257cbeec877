// Decodes every stream of the JBIG2 sample corpus the way the PDF side feeds
// them (globals, then page data, then the end-of-page / end-of-file
// trailer) and compares the page with the manifest: the SHA-256 of the rows
// as a reference decoder gives them, or no image for pages beyond the caps.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/jbig2/jbig2.h"
#include "testsupport/corpus.h"

namespace jbig2_corpus_test {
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

// The picture most corpus streams code, and the white 399 x 400 page.
constexpr const char* kTestPicture =
    "3078164fcd0a780514ab3752428767aa519398c007c13ffadc62cd2ef1a6c50d";
constexpr const char* kWhitePage =
    "28b4f41a7f3ee6d8cc87272db6e09c6d3566551fd4d18702b041a21658272a85";

// Streams whose page deliberately differs from the reference decoder's,
// with the reason and the page this decoder gives instead.
struct Departure {
  const char* stream;
  const char* reason;
  const char* ours;
};

// The reference decoder leaves these refinements without their reference
// (a white result); this decoder refines the stored region, or the page
// under the region, so the page is the picture the stream codes.
constexpr const char* kRefined = "refinement of the stored region or page under it";
const Departure kDepartures[] = {
    {"bitmap-refine__5_0_R", kRefined, kTestPicture},
    {"bitmap-refine-customat__5_0_R", kRefined, kTestPicture},
    {"bitmap-refine-lossless__5_0_R", kRefined, kTestPicture},
    {"bitmap-refine-page-subrect__5_0_R", kRefined, kTestPicture},
    {"bitmap-refine-refine__5_0_R", kRefined, kTestPicture},
    {"bitmap-refine-template1__5_0_R", kRefined, kTestPicture},
    {"bitmap-trailing-7fff-stripped-harder-refine__5_0_R", kRefined, kTestPicture},
    // The same composition as bitmap-composite-and-xnor, whose refinements
    // change nothing.
    {"bitmap-composite-and-xnor-refine__5_0_R", kRefined,
     "a5d9c52098eb96b006bb93965a4ee27a984baad4780efcbaed2c373cb1504a46"},
    {"bitmap-halftone-skip-grid__5_0_R", "halftone skipping is not decoded", kWhitePage},
    {"bitmap-halftone-skip-grid-template2__5_0_R", "halftone skipping is not decoded", kWhitePage},
    // The refinement of the intermediate text region finds no reference and
    // places nothing.
    {"bitmap-symbol-refine__5_0_R", "intermediate text regions are not decoded", kWhitePage},
    {"bitmap-symbol-symhuffrefineone__5_0_R",
     "Huffman dictionaries with refinement are not decoded", kWhitePage},
};

const Departure* lookup_departure(const std::string& stream) {
  for (const Departure& d : kDepartures) {
    if (stream == d.stream) return &d;
  }
  return nullptr;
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
  int departed = 0;
  std::vector<std::string> failed;
  for (const ManifestEntry& e : manifest) {
    SCOPED_TRACE(e.stream);
    std::vector<std::uint8_t> input;
    if (e.globals != "-") input = read_file(dir / e.globals);
    const auto page = read_file(dir / (e.stream + ".jb2"));
    ASSERT_FALSE(page.empty());
    input.insert(input.end(), page.begin(), page.end());
    input.insert(input.end(), kTrailer.begin(), kTrailer.end());

    const auto start = std::chrono::steady_clock::now();
    const auto result = decode_jbig2(input);
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0) << "decoding took too long";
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
    if (const Departure* d = lookup_departure(e.stream)) {
      EXPECT_EQ(hash, d->ours) << d->reason;
      EXPECT_NE(hash, e.expected) << "no longer departs: " << d->reason;
      if (hash == d->ours) ++departed;
      continue;
    }
    EXPECT_EQ(hash, e.expected);
    if (hash == e.expected) {
      ++passed;
    } else {
      failed.push_back(e.stream);
    }
  }
  std::cout << "JBIG2 corpus: " << passed << " of " << compared << " entries match the reference, "
            << departed << " depart from it as listed\n";
  for (const auto& s : failed) std::cout << "  differs: " << s << "\n";
  EXPECT_EQ(passed + departed, compared);
}

}  // namespace
}  // namespace jbig2_corpus_test
