// Damaged archives never crash the reader: every truncation and a set of
// byte changes at every position of small valid archives end in a map or a
// Zip/Io error. Run under the sanitizer build, this is the cheap stand-in
// for a fuzzer over the ZIP reader.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/package/zip_package.h"
#include "core/tests/zip_test_archive.h"
#include "testsupport/corpus.h"

namespace ofd::zip_robustness_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes written_archive() {
  PartMap parts;
  put_part(parts, "OFD.xml", ziptest::bytes_of("<ofd:OFD><ofd:DocBody/></ofd:OFD>"));
  put_part(parts, "Doc_0/Res/a.png", Bytes(40, 0x89));
  put_part(parts, "Doc_0/Document.xml", ziptest::bytes_of(std::string(300, 'd')));
  return *write_zip_parts(parts);
}

Bytes hand_built_archive() {
  auto e = ziptest::deflated("a.xml", std::string(200, 'a'));
  e.zip64_cd = true;
  auto f = ziptest::stored("b/c.txt", "stored text");
  f.descriptor = true;
  return ziptest::build_archive({e, f}, {.zip64_end = true});
}

Bytes fixture(const char* name) {
  std::ifstream in(testsupport::source_path(std::string("core/tests/data/zip/") + name),
                   std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Small limits keep a change that inflates a size field cheap to refuse.
constexpr PackageReadLimits kLimits{1 << 20, 4 << 20};

void expect_clean_outcome(const Bytes& archive, const std::string& what) {
  auto parts = open_zip_package(archive, kLimits);
  if (!parts) {
    const auto kind = parts.error().kind;
    EXPECT_TRUE(kind == OfdErrorKind::Zip || kind == OfdErrorKind::Io) << what;
    EXPECT_FALSE(parts.error().message.empty()) << what;
  }
}

class DamagedArchive : public testing::TestWithParam<int> {};

TEST_P(DamagedArchive, NeverCrashes) {
  Bytes base;
  switch (GetParam()) {
    case 0:
      base = written_archive();
      break;
    case 1:
      base = hand_built_archive();
      break;
    case 2:
      base = fixture("python_lzma.zip");
      break;
    case 3:
      base = fixture("infozip_bzip2.zip");
      break;
    case 4:
      base = fixture("zstd.zip");
      break;
    case 5:
      base = fixture("xz.zip");
      break;
  }
  ASSERT_FALSE(base.empty());
  ASSERT_TRUE(open_zip_package(base, kLimits).has_value());
  for (std::size_t len = 0; len < base.size(); ++len) {
    expect_clean_outcome(Bytes(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(len)),
                         "truncated to " + std::to_string(len));
  }
  // The foreign archives exercise other writers' layouts; their decoders'
  // damage handling is covered elsewhere, so one change per byte does there.
  const bool full = GetParam() < 2;
  for (std::size_t at = 0; at < base.size(); ++at) {
    if (!full) {
      Bytes damaged = base;
      damaged[at] ^= 0xFF;
      expect_clean_outcome(damaged, "byte " + std::to_string(at) + " inverted");
      continue;
    }
    for (std::uint8_t v : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x80}}) {
      Bytes damaged = base;
      damaged[at] = v;
      expect_clean_outcome(damaged, "byte " + std::to_string(at) + " set to " + std::to_string(v));
    }
    Bytes flipped = base;
    flipped[at] ^= 0x01;
    expect_clean_outcome(flipped, "low bit flipped at " + std::to_string(at));
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, DamagedArchive, testing::Range(0, 6));

}  // namespace
}  // namespace ofd::zip_robustness_test
