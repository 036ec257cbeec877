// Decodes every stream of the JBIG2 sample corpus the way the PDF side feeds
// them (globals, then page data, then the end-of-page / end-of-file
// trailer) and compares the page with the manifest: the SHA-256 of the rows
// as a reference decoder gives them, or no image for pages beyond the caps.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/jbig2/detail/jbig2_decode_impl.h"
#include "codecs/jbig2/jbig2.h"
#include "testsupport/corpus.h"

namespace jbig2_corpus_test {
namespace {

using ofd::codecs::jbig2::decode_jbig2_within;
using ofd::codecs::jbig2::Jbig2Bitmap;
using ofd::codecs::jbig2::Jbig2DecodeTrace;
using ofd::codecs::jbig2::left_out_coding_name;
using ofd::codecs::jbig2::LeftOutCoding;
using ofd::codecs::jbig2::work_budget_for;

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

// The picture most corpus streams code.
constexpr const char* kTestPicture =
    "3078164fcd0a780514ab3752428767aa519398c007c13ffadc62cd2ef1a6c50d";

// Streams whose page deliberately differs from the reference decoder's,
// with the reason and what this decoder gives instead: a page (its hash),
// or no page because the stream needs a coding this decoder leaves out.
struct Departure {
  const char* stream;
  const char* reason;
  const char* ours;  // hash of our page; null: no page
  LeftOutCoding left_out = LeftOutCoding::kNone;
};

// The reference decoder leaves these refinements without their reference
// (a white result); this decoder refines the stored region, or the page
// under the region, so the page is the picture the stream codes.
constexpr const char* kRefined = "refinement of the stored region or page under it";
constexpr const char* kLeftOut = "a coding this decoder leaves out";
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
    {"bitmap-halftone-skip-grid__5_0_R", kLeftOut, nullptr, LeftOutCoding::kHalftoneSkipping},
    {"bitmap-halftone-skip-grid-template2__5_0_R", kLeftOut, nullptr,
     LeftOutCoding::kHalftoneSkipping},
    {"bitmap-symbol-refine__5_0_R", kLeftOut, nullptr, LeftOutCoding::kIntermediateTextRegion},
    {"bitmap-symbol-symhuffrefineone__5_0_R", kLeftOut, nullptr,
     LeftOutCoding::kHuffmanSymbolRefinement},
    // The reference gives a white 399 x 400 page for these: it does not
    // draw them either, but says nothing.
    {"bitmap-symbol-symhuffrefineseveral__5_0_R", kLeftOut, nullptr,
     LeftOutCoding::kHuffmanSymbolRefinement},
    {"bitmap-symbol-texthuffrefinecustom__5_0_R", kLeftOut, nullptr,
     LeftOutCoding::kHuffmanTextRefinement},
    {"bitmap-symbol-texthuffrefinecustompos__5_0_R", kLeftOut, nullptr,
     LeftOutCoding::kHuffmanTextRefinement},
    {"bitmap-symbol-texthuffrefinecustomposdims__5_0_R", kLeftOut, nullptr,
     LeftOutCoding::kHuffmanTextRefinement},
    {"bitmap-symbol-texthuffrefinecustomsize__5_0_R", kLeftOut, nullptr,
     LeftOutCoding::kHuffmanTextRefinement},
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

// What this decoder gives for one stream, in words.
std::string describe(const std::optional<Jbig2Bitmap>& page, const Jbig2DecodeTrace& trace) {
  if (page) return page_sha256(*page);
  if (trace.left_out != LeftOutCoding::kNone) {
    return std::string("not decoded: ") + left_out_coding_name(trace.left_out);
  }
  return "no page";
}

TEST(Jbig2Corpus, ManifestPagesMatchReferenceHashes) {
  OFD_REQUIRE_CORPUS();
  const auto dir = *testsupport::corpus_dir() / "jbig2";
  const auto manifest = read_manifest(dir / "MANIFEST.tsv");
  ASSERT_FALSE(manifest.empty());
  int passed = 0;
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

    // The time a stream takes is measured in bench/jbig2_bench.cpp; here
    // the decoder must stay inside the work budget that bounds that time.
    Jbig2DecodeTrace trace;
    const std::uint64_t budget = work_budget_for(input.size());
    const auto result = decode_jbig2_within(input, budget, &trace);
    EXPECT_LE(trace.work, budget) << "the decoder worked past its budget";
    const std::string ours = describe(result, trace);
    bool ok = false;
    if (const Departure* d = lookup_departure(e.stream)) {
      const std::string want =
          d->ours != nullptr ? std::string(d->ours)
                             : std::string("not decoded: ") + left_out_coding_name(d->left_out);
      ok = ours == want;
      EXPECT_EQ(ours, want) << d->reason;
      EXPECT_NE(ours, e.expected) << "no longer departs: " << d->reason;
      if (ok) ++departed;
    } else if (e.expected == "over-cap" || e.expected == "no-image") {
      ok = !result && trace.left_out == LeftOutCoding::kNone;
      EXPECT_TRUE(ok) << ours;
      if (ok) ++passed;
    } else {
      ok = ours == e.expected;
      EXPECT_EQ(ours, e.expected);
      if (ok && (std::to_string(result->width) != e.width ||
                 std::to_string(result->height) != e.height)) {
        ok = false;
        ADD_FAILURE() << "page size " << result->width << " x " << result->height;
      }
      if (ok) ++passed;
    }
    if (!ok) failed.push_back(e.stream + ": " + ours);
  }
  std::cout << "JBIG2 corpus: " << passed << " of " << manifest.size()
            << " entries match the reference, " << departed << " depart from it as listed\n";
  for (const auto& s : failed) std::cout << "  differs: " << s << "\n";
  EXPECT_EQ(passed + departed, static_cast<int>(manifest.size()));
}

}  // namespace
}  // namespace jbig2_corpus_test
