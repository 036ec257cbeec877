// Kernel random bytes, the version 4 UUID text made of them, and the
// SipHash-1-3 of the caches.
#include "base/random_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <set>
#include <string>

#include "base/siphash.h"

namespace ofd::base::random_bytes_test {
namespace {

TEST(UuidV4Text, VersionAndVariantBitsInEitherCase) {
  std::array<std::uint8_t, 16> ff;
  ff.fill(0xFF);
  EXPECT_EQ(uuid_v4_text({}, HexCase::Lower), "00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(uuid_v4_text(ff, HexCase::Lower), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(uuid_v4_text(ff, HexCase::Upper), "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF");
  std::array<std::uint8_t, 16> counting{};
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i * 17);
  EXPECT_EQ(uuid_v4_text(counting, HexCase::Lower), "00112233-4455-4677-8899-aabbccddeeff");
}

TEST(RandomBytes, FillsEveryByteAndDiffersEachTime) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 32; ++i) {
    std::array<std::uint8_t, 16> bytes{};
    ASSERT_TRUE(random_bytes(bytes));
    const std::string id = uuid_v4_text(bytes, HexCase::Lower);
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 32u) << "128 random bits never repeat";
  // Longer than one call of the kernel may give at once.
  std::vector<std::uint8_t> large(1 << 20);
  ASSERT_TRUE(random_bytes(large));
  EXPECT_NE(std::count(large.begin(), large.end(), 0), static_cast<std::ptrdiff_t>(large.size()));
}

TEST(SipHash13, ReferenceValueAndKeys) {
  // Reference value of SipHash-1-3 with zero keys over the empty input.
  EXPECT_EQ(siphash13({}), 0xd1fba762150c532cULL);
  const std::uint8_t abc[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
  EXPECT_NE(siphash13(abc), siphash13(std::span(abc, 8))) << "the length is hashed";
  EXPECT_NE(siphash13(abc, 1, 0), siphash13(abc, 0, 1));
}

}  // namespace
}  // namespace ofd::base::random_bytes_test
