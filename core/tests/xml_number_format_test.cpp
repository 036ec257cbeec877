// Written number forms: shortest round trip, positional notation only.
#include "core/xml/number_format.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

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
