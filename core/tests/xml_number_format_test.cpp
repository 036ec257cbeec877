// Written number forms: shortest round trip, positional notation only.
#include "core/xml/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ofd::xml_number_format_test {
namespace {

struct NumberCase {
  double value;
  const char* text;
};

const NumberCase kNumberCases[] = {
    {0.0, "0"},
    {-0.0, "-0"},
    {3.0, "3"},
    {100.0, "100"},
    {0.5, "0.5"},
    {0.1, "0.1"},
    {0.1 + 0.2, "0.30000000000000004"},
    {-2.25, "-2.25"},
    {1e21, "1000000000000000000000"},
    {1e22, "10000000000000000000000"},
    {1e-7, "0.0000001"},
    {-1e-7, "-0.0000001"},
    {123456789.125, "123456789.125"},
    {210.0, "210"},
    {297.0, "297"},
    {25.4 / 72.0, "0.35277777777777775"},
    {9007199254740993.0, "9007199254740992"},
    {std::numeric_limits<double>::quiet_NaN(), "0"},
    {-std::numeric_limits<double>::quiet_NaN(), "0"},
    {std::numeric_limits<double>::infinity(), "0"},
    {-std::numeric_limits<double>::infinity(), "0"},
};

TEST(XmlNumberFormat, TableOfWrittenForms) {
  for (const auto& c : kNumberCases) {
    EXPECT_EQ(format_number(c.value), c.text) << "value " << c.value;
  }
}

// Extreme magnitudes: never an exponent, and the text reads back exactly.
TEST(XmlNumberFormat, ExtremesStayPositionalAndRoundTrip) {
  const double values[] = {std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::lowest(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min(),
                           1.0 / 3.0,
                           2.0 / 3.0 * 1e-300,
                           6.02214076e23};
  for (double v : values) {
    std::string s = format_number(v);
    EXPECT_EQ(s.find_first_of("eE"), std::string::npos) << s;
    ASSERT_FALSE(s.empty());
    EXPECT_NE(s.back(), '.') << s;
    if (s.find('.') != std::string::npos) {
      EXPECT_NE(s.back(), '0') << s;
    }
    double back = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), back);
    ASSERT_EQ(r.ptr, s.data() + s.size()) << s;
    EXPECT_EQ(back, v) << s;
    EXPECT_EQ(std::signbit(back), std::signbit(v)) << s;
  }
}

// Numbers of up to six decimals take a shorter road than the others; both
// must write exactly what the general shortest form gives, also at the
// edges of that road (the sixth decimal, values near 1e9, negative ones,
// decimals one step off the double and values made by arithmetic).
TEST(XmlNumberFormat, DecimalsOfSixPlacesWriteTheGeneralShortestForm) {
  const auto general = [](double v) {
    char buf[512];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, end);
  };
  std::vector<double> values = {0.000001, -0.000001, 0.000005, 999999999.999999, -999999999.999999,
                                999999999.9999995, 1e9, 1e9 - 0.5, 12.7, 12.699999999999989, 0.176,
                                19.755, 1.0 / 3.0, std::nextafter(12.7, 13.0), std::nextafter(0.001, 0.0)};
  std::uint64_t state = 71;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const auto n = static_cast<std::int64_t>(state >> 20) - (std::int64_t{1} << 43);
    const int places = static_cast<int>(state % 7);
    values.push_back(static_cast<double>(n % 2000000000) / std::pow(10.0, places));
    values.push_back(static_cast<double>(n % 300000) * (25.4 / 72.0) / 1000.0);
  }
  for (double v : values) EXPECT_EQ(format_number(v), general(v)) << "value " << v;
}

// Decimal texts of up to 15 digits without an exponent are read by a
// division of exact doubles; every text must read as the correctly rounded
// value from_chars gives, around that bound too (14 to 17 digits), with
// the point anywhere, leading and trailing zeros and either sign.
TEST(XmlNumberFormat, ShortDecimalsReadAsFromCharsReadsThem) {
  std::uint64_t state = 5;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  std::vector<std::string> texts = {"0", "-0", "0.", ".0", "5.", ".5", "000000000000001", "999999999999999",
                                    "9999999999999999", "0.000000000000001", "123456789012345.", "-.1",
                                    "+0.30000000000000004", "0.1", "210.0000", "25.4"};
  for (int i = 0; i < 200000; ++i) {
    const std::size_t digits = 1 + next() % 17;
    std::string t;
    if (next() % 3 == 0) t += next() % 2 ? '-' : '+';
    const std::size_t point = next() % (digits + 1);
    for (std::size_t d = 0; d < digits; ++d) {
      if (d == point) t += '.';
      t += static_cast<char>('0' + (next() % 4 == 0 ? 0 : next() % 10));
    }
    texts.push_back(std::move(t));
  }
  for (const std::string& t : texts) {
    const std::string_view body = t[0] == '+' || t[0] == '-' ? std::string_view(t).substr(1) : std::string_view(t);
    double want = 0;
    std::from_chars(body.data(), body.data() + body.size(), want);
    if (t[0] == '-') want = -want;
    const auto got = number_from_text(t);
    ASSERT_TRUE(got.has_value()) << t;
    EXPECT_EQ(*got, want) << t;
    EXPECT_EQ(std::signbit(*got), std::signbit(want)) << t;
  }
}

TEST(XmlNumberFormat, BoxMatrixAndArrayJoinWithOneSpace) {
  EXPECT_EQ(format_box(0, 0, 210, 297), "0 0 210 297");
  EXPECT_EQ(format_box(-0.0, 0.5, std::nan(""), 1e21), "-0 0.5 0 1000000000000000000000");
  EXPECT_EQ(format_matrix(1, 0, 0, 1, 0, 0), "1 0 0 1 0 0");
  EXPECT_EQ(format_matrix(0.5, -0.25, 0.1 + 0.2, 2, 10.125, -3),
            "0.5 -0.25 0.30000000000000004 2 10.125 -3");
  const double arr[] = {1.5, 2, 3};
  EXPECT_EQ(format_number_array(arr), "1.5 2 3");
  EXPECT_EQ(format_number_array({}), "");
}

TEST(XmlNumberFormat, UnsignedIntegers) {
  EXPECT_EQ(format_u64(0), "0");
  EXPECT_EQ(format_u64(7), "7");
  EXPECT_EQ(format_u64(18446744073709551615ull), "18446744073709551615");
}

}  // namespace
}  // namespace ofd::xml_number_format_test
