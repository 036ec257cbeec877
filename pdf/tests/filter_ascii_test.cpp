// ASCIIHexDecode and ASCII85Decode: decoded bytes for well-formed text and
// the exact error for each kind of damage.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "pdf/filters/filters.h"

namespace ofd::pdf::filter_ascii_test {
namespace {

// Feeds two tables of named inputs to the ASCIIHex and ASCII85 decoders and compares either the
// decoded bytes or the exact error. Both tables share one row type and one checking function, and
// each row becomes its own test. A last test encodes generated data itself and decodes it again,
// which covers group lengths and values the tables don't list.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
Bytes text_bytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// A row fills either expected or error. When expected is nullopt, check dereferences error without
// testing it, so a failing row must supply one.
struct Case {
  const char* name;
  std::string input;
  std::optional<Bytes> expected;  // nullopt: the filter fails
  std::optional<PdfReadError> error;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// A lone last digit counts as the high half of a byte, so A gives 0xA0. The error position is that
// of the pair's first digit: 4x reports 0 although the x is at 1.
const Case kHexCases[] = {
    {"hello", "48 65 6C6C 6f>", text_bytes("Hello"), {}},
    {"lone_digit_before_end", "A>", Bytes{0xA0}, {}},
    {"lone_digit_at_end_of_data", "A", Bytes{0xA0}, {}},
    {"white_space_inside_pair", "4\n8\t6\f5\r\0 >", text_bytes("He"), {}},
    {"text_after_end_ignored", "41>zz", text_bytes("A"), {}},
    {"empty", "", Bytes{}, {}},
    {"bad_digit_reports_position", "4142G1", std::nullopt, PdfReadError::HexDecode{4, {'G', '1'}}},
    {"bad_second_digit", "4x", std::nullopt, PdfReadError::HexDecode{0, {'4', 'x'}}},
};

const PdfReadError kTail = PdfReadError::Ascii85TailError{};

// Five digits form a base-85 number that must fit 32 bits: s8W-! is exactly 0xFFFFFFFF, so raising
// its last digit by one overflows. A short group of n + 1 characters yields n bytes, hence nothing
// for a single one.
const Case k85Cases[] = {
    {"z_group", "z~>", Bytes(4, 0), {}},
    {"five_zero_digits", "!!!!!~>", Bytes(4, 0), {}},
    {"hello_world_short_last_group", "87cURD]j7BEbo7~>", text_bytes("Hello world"), {}},
    {"white_space_everywhere", " 87cU RD]j\n7BEb\to7 ~ > \r\n", text_bytes("Hello world"), {}},
    {"single_char_before_end_yields_nothing", "87cURD]j7B!~>", text_bytes("Hello wo"), {}},
    {"max_group", "s8W-!~>", Bytes{0xFF, 0xFF, 0xFF, 0xFF}, {}},
    {"missing_end_mark", "87cURD]j7BEbo7", std::nullopt, kTail},
    {"missing_close_angle", "z~", std::nullopt, kTail},
    {"text_after_end", "z~>x", std::nullopt, kTail},
    {"z_inside_group", "87czURD~>", std::nullopt, kTail},
    {"form_feed", "z\f~>", std::nullopt, kTail},
    {"group_overflows_32_bits", "s8W-\"~>", std::nullopt, kTail},
    {"short_group_overflows", "uuu~>", std::nullopt, kTail},
    {"character_beyond_u", "v~>", std::nullopt, kTail},
    {"empty", "", std::nullopt, kTail},
};

class HexFilter : public ::testing::TestWithParam<Case> {};
class Ascii85Filter : public ::testing::TestWithParam<Case> {};

// A failed ASSERT returns from this function at once, so the dereference after it is not reached
// with the wrong kind of result.
void check(const Case& c, const PdfResult<Bytes>& out) {
  if (c.expected) {
    ASSERT_TRUE(out.has_value()) << fmt_pdf_read_error(out.error());
    EXPECT_EQ(*out, *c.expected);
  } else {
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), *c.error) << fmt_pdf_read_error(out.error());
  }
}

TEST_P(HexFilter, Decodes) {
  check(GetParam(), decode_ascii_hex_filter(bytes_of(GetParam().input)));
}
TEST_P(Ascii85Filter, Decodes) {
  check(GetParam(), decode_ascii85_filter(bytes_of(GetParam().input)));
}

// GoogleTest requires these names to be unique within a suite and made of letters, digits and
// underscores, which limits what Case::name may hold.
auto case_name = [](const auto& param_info) { return std::string(param_info.param.name); };
INSTANTIATE_TEST_SUITE_P(Cases, HexFilter, ::testing::ValuesIn(kHexCases), case_name);
INSTANTIATE_TEST_SUITE_P(Cases, Ascii85Filter, ::testing::ValuesIn(k85Cases), case_name);

// Every 4-byte value survives an ASCII85 round trip through an encoder
// written from the definition (sampled values, all group lengths).
TEST(Ascii85Filter, RoundTripsEncodedGroups) {
  Bytes data;
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<std::uint8_t>(i * 37 + (i >> 3)));
  // The lengths leave last groups of 1, 2 and 3 bytes as well as full ones; 0 sends only the end
  // mark, which must decode to no bytes.
  for (std::size_t len : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                          std::size_t{999}, std::size_t{1000}}) {
    std::string text;
    for (std::size_t i = 0; i < len; i += 4) {
      const std::size_t n = std::min<std::size_t>(4, len - i);
      std::uint32_t v = 0;
      // Bytes go in high end first and missing ones count as zero: for len 2 the bytes 0 and 37
      // give 0x00250000.
      for (std::size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? data[i + k] : 0);
      char digits[5];
      for (int k = 4; k >= 0; --k) {
        digits[k] = static_cast<char>('!' + v % 85);
        v /= 85;
      }
      // Only the n + 1 leading digits are written; 0x00250000 with n = 2 becomes !$q.
      text.append(digits, n + 1);
    }
    text += "~>";
    const PdfResult<Bytes> out = decode_ascii85_filter(bytes_of(text));
    ASSERT_TRUE(out.has_value()) << len;
    EXPECT_EQ(*out, Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(len)));
  }
}

}  // namespace
}  // namespace ofd::pdf::filter_ascii_test
