// SM3 digests and hex text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/package/sm3.h"

namespace ofd::package_sm3_test {
namespace {

// Checks SM3 digests of known messages as upper-case hex text, then the hex conversion by itself.
// The digest cases pass through hex_upper as well, so a fault there would fail both tests.
std::vector<std::uint8_t> bytes_of(const std::string& s) {
  return {s.begin(), s.end()};
}

// The two examples of GB/T 32905 (appendix A), plus the empty message.
TEST(Sm3Digest, MatchesStandardExamples) {
  struct Case {
    std::string message;
    const char* digest;
  };
  std::string abcd16;
  // Sixteen times four bytes is 64, exactly one SM3 block, so the padding has to go into a second
  // block.
  for (int i = 0; i < 16; ++i) abcd16 += "abcd";
  const Case cases[] = {
      {"abc", "66C7F0F462EEEDD9D1F2D46BDC10E4E24167C4875CF2F7A2297DA02B8F4BA8E0"},
      {abcd16, "DEBE9FF92275B8A138604889C18E5A4D6FDB70E5387E5765293DCBA39C0C5732"},
      {"", "1AB21D8355CFA17F8E61194831E81A8F22BEC8C728FEFB747ED035EB5082AA2B"},
  };
  for (const auto& c : cases) {
    const auto msg = bytes_of(c.message);
    EXPECT_EQ(hex_upper(sm3_digest(msg)), c.digest) << "message '" << c.message << "'";
  }
}

TEST(HexUpper, TwoUppercaseDigitsPerByte) {
  struct Case {
    std::vector<std::uint8_t> in;
    const char* out;
  };
  const Case cases[] = {
      {{}, ""},
      {{0x0A, 0xFF}, "0AFF"},
      {{0x00}, "00"},
      {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, "0123456789ABCDEF"},
  };
  // Leading zeros must stay, as 0x0A gives "0A", and empty input gives empty text.
  for (const auto& c : cases) EXPECT_EQ(hex_upper(c.in), c.out);
}

}  // namespace
}  // namespace ofd::package_sm3_test
