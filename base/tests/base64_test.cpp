// Base64 of the standard alphabet: encoding with padding, strict decoding.
#include "base/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ofd::base::base64_test {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64Encode, PaddedStandardAlphabet) {
  struct Case {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {"\xfb\xff\xbf", "+/+/"}, {std::string("\x00\x00", 2), "AAA="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base64_encode(bytes_of(c.bytes)), c.text) << c.text;
    EXPECT_EQ(base64_decode(c.text), bytes_of(c.bytes)) << c.text;
  }
}

TEST(Base64Decode, StrictStandardAlphabet) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"+/+/", "\xfb\xff\xbf"},
      {"Zg", std::nullopt},     // padding required
      {"Zg=a", std::nullopt},   // stray character after padding
      {"Z===", std::nullopt},   // too much padding
      {"Zg==Zg==", std::nullopt},  // padding inside
      {"-_-_", std::nullopt},   // URL-safe alphabet is not accepted
      {"Zm9v\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = base64_decode(c.text);
    EXPECT_EQ(got, c.bytes ? std::optional(bytes_of(*c.bytes)) : std::nullopt) << c.text;
  }
}

}  // namespace
}  // namespace ofd::base::base64_test
