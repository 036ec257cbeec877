// Attribute readers, child lookups and attribute writers of XmlElement.
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/xml/xml_element.h"

namespace ofd::xml_element_test {
namespace {

// The refusal messages expected further down spell out both the element name Page and the
// attribute name v, so changing either here means changing those strings too.
XmlElement with_value(std::string_view value) {
  return with_attr(XmlElement{"Page"}, "v", value);
}

TEST(XmlElementAttr, TextIsFirstMatchExactAndUntrimmed) {
  // Holds two attributes named ID, " 1 " ahead of "2", so the lookup below shows that the earlier
  // one wins and keeps its blanks.
  XmlElement e =
      with_attr(with_attr(with_attr(XmlElement{"P"}, "ID", " 1 "), "id", "x"), "ID", "2");
  EXPECT_EQ(attr_text(e, "ID"), " 1 ");
  EXPECT_EQ(attr_text(e, "id"), "x");
  // Neither letter case nor a prefix in the requested name is smoothed over: both lookups come
  // back empty although ID is there.
  EXPECT_EQ(attr_text(e, "Id"), std::nullopt);
  EXPECT_EQ(attr_text(e, "ofd:ID"), std::nullopt);
}

TEST(XmlElementAttr, U64) {
  struct Case {
    const char* value;
    std::optional<std::uint64_t> expected;
  };
  // The limit is 2^64 - 1: 18446744073709551615 is read, and one more is refused instead of
  // wrapping to 0. One leading plus and leading zeros pass; blanks, a minus or a fraction do not.
  const Case cases[] = {
      {"7", 7},
      {"+7", 7},
      {"007", 7},
      {"0", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-7", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"7.0", std::nullopt},
      {"++7", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(attr_u64(with_value(c.value), "v"), c.expected) << "'" << c.value << "'";
  }
  // An absent attribute gives the same nullopt as a malformed one, so a caller of attr_u64 cannot
  // tell them apart.
  EXPECT_EQ(attr_u64(XmlElement{"P"}, "v"), std::nullopt);
}

// Unlike attr_u64, the result has two layers: an error for a value that is present but unreadable,
// and a successful nullopt for an absent attribute. Zero is accepted despite the name.
TEST(XmlElementAttr, PositiveInt) {
  struct Case {
    const char* value;
    std::optional<std::uint64_t> expected;  // nullopt: a Parse error
  };
  const Case cases[] = {
      {"0", 0},
      {"+12", 12},
      {"18446744073709551615", 18446744073709551615ull},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {" 1", std::nullopt},
      {"18446744073709551616", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = attr_positive_int(with_value(c.value), "v");
    if (c.expected) {
      ASSERT_TRUE(r.has_value()) << c.value;
      EXPECT_EQ(*r, c.expected) << c.value;
    } else {
      ASSERT_FALSE(r.has_value()) << c.value;
      EXPECT_EQ(display_ofd_error(r.error()),
                std::string("数据解析错误: 元素 <Page> 属性 'v' 不是正整数: '") + c.value + "'");
    }
  }
  auto absent = attr_positive_int(XmlElement{"P"}, "v");
  ASSERT_TRUE(absent.has_value());
  EXPECT_EQ(*absent, std::nullopt);
}

TEST(XmlElementAttr, Number) {
  struct Case {
    const char* value;
    double expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Values beyond the range of a double still succeed: "1e400" becomes infinity and "1e-400"
  // becomes 0, while the subnormal 1e-310 keeps its value. std::from_chars alone would refuse the
  // leading plus and report the first two as out of range.
  const Case good[] = {
      {"1e3", 1000},       {".5", 0.5},
      {"5.", 5},           {"-2.25", -2.25},
      {"+3", 3},           {"1E-2", 0.01},
      {"1e+2", 100},       {"007.50", 7.5},
      {"0.1", 0.1},        {"inf", inf},
      {"-Infinity", -inf}, {"+INF", inf},
      {"1e400", inf},      {"-1e400", -inf},
      {"1e-400", 0},       {"0.000e999999999", 0},
      {"1e-310", 1e-310},  {"123456789012345678901234567890", 123456789012345678901234567890.0},
  };
  for (const auto& c : good) {
    auto r = attr_number(with_value(c.value), "v");
    ASSERT_TRUE(r.has_value() && r->has_value()) << c.value;
    // Compared exactly, without a tolerance, so the parser must produce the same double as the
    // compiler does for the literal.
    EXPECT_EQ(**r, c.expected) << c.value;
  }
  // NaN is unequal to itself, so these spellings cannot sit in the table above and are checked
  // with isnan.
  for (const char* nan_text : {"NaN", "nan", "-nan"}) {
    auto r = attr_number(with_value(nan_text), "v");
    ASSERT_TRUE(r.has_value() && r->has_value()) << nan_text;
    EXPECT_TRUE(std::isnan(**r)) << nan_text;
  }
  // -0.0 == 0.0 holds, so an equality check would miss a lost sign; signbit sees it.
  auto negative_zero = attr_number(with_value("-0"), "v");
  ASSERT_TRUE(negative_zero.has_value() && negative_zero->has_value());
  EXPECT_TRUE(std::signbit(**negative_zero));

  // The whole value has to be a number: "1f", "1e 2" and "1.2.3" begin with a readable one and are
  // still refused.
  const char* bad[] = {"",    " 1",  "1 ",  ".",     "+",      "e5", "1e",           "1e+", "1.2.3",
                       "0x1", "1,5", "--1", "infin", "nan(1)", "1f", "\xE4\xB8\x80", "1e 2"};
  for (const char* b : bad) {
    auto r = attr_number(with_value(b), "v");
    ASSERT_FALSE(r.has_value()) << "'" << b << "'";
    EXPECT_EQ(display_ofd_error(r.error()),
              std::string("数据解析错误: 元素 <Page> 属性 'v' 不是数字: '") + b + "'");
  }
  auto absent = attr_number(XmlElement{"P"}, "v");
  ASSERT_TRUE(absent.has_value());
  EXPECT_EQ(*absent, std::nullopt);
}

// Just the lower-case words true and false count. The forms "1" and "0", which XML Schema also
// allows for a boolean, are errors here.
TEST(XmlElementAttr, Bool) {
  EXPECT_EQ(*attr_bool(with_value("true"), "v"), true);
  EXPECT_EQ(*attr_bool(with_value("false"), "v"), false);
  EXPECT_EQ(*attr_bool(XmlElement{"P"}, "v"), std::nullopt);
  for (const char* b : {"1", "0", "TRUE", "True", " true", "false ", ""}) {
    auto r = attr_bool(with_value(b), "v");
    ASSERT_FALSE(r.has_value()) << b;
    EXPECT_EQ(r.error().kind, OfdErrorKind::Parse);
    // The message field is the bare text; the category prefix seen in the number tests comes from
    // display_ofd_error.
    EXPECT_EQ(r.error().message, std::string("元素 <Page> 属性 'v' 不是布尔值: '") + b + "'");
  }
}

TEST(XmlElementChildren, FirstDirectChildByExactName) {
  XmlElement inner{"Area"};
  // This Box comes first in document order but sits one level down, so a lookup that descended
  // would return "deep".
  inner.children.push_back(XmlElement{"Box", {}, {}, "deep"});
  XmlElement root{"Page"};
  root.children.push_back(inner);
  root.children.push_back(XmlElement{"Box", {}, {}, " \t first\n\xE3\x80\x80"});
  root.children.push_back(XmlElement{"Box", {}, {}, "second"});
  root.children.push_back(XmlElement{"Blank", {}, {}, " \n "});

  const XmlElement* box = find_child(root, "Box");
  ASSERT_NE(box, nullptr);
  // find_child hands back the element with its text untouched; the trimming is done by child_text.
  EXPECT_EQ(box->text, " \t first\n\xE3\x80\x80");
  EXPECT_EQ(find_child(root, "box"), nullptr);
  EXPECT_EQ(find_child(root, "Missing"), nullptr);

  EXPECT_EQ(child_text(root, "Box"), "first");  // U+3000 is trimmed too
  EXPECT_EQ(child_text(root, "Blank"), "");     // present but blank: empty, not none
  EXPECT_EQ(child_text(root, "Missing"), std::nullopt);
  // Area has no text of its own, and the "deep" of its nested Box is not gathered into it.
  EXPECT_EQ(child_text(root, "Area"), "");
}

TEST(XmlElementWrite, AppendAndSetKeepOrder) {
  XmlElement e =
      with_attr_u64(with_attr(XmlElement{"Page"}, "ID", "1"), "Size", 18446744073709551615ull);
  e = with_attr(std::move(e), "ID", "dup");  // with_attr never looks for an existing name
  ASSERT_EQ(e.attributes.size(), 3u);
  EXPECT_EQ(e.attributes[1], (XmlAttribute{"Size", "18446744073709551615"}));
  EXPECT_EQ(e.attributes[2], (XmlAttribute{"ID", "dup"}));

  set_attr(e, "ID", "9");  // replaces the first in place
  EXPECT_EQ(e.attributes[0], (XmlAttribute{"ID", "9"}));
  EXPECT_EQ(e.attributes[2], (XmlAttribute{"ID", "dup"}));

  // Visible and N are new names and are appended at 3 and 4, giving five attributes. The later
  // calls for Size and Visible find their names and overwrite them in place, so no position
  // shifts.
  set_attr_bool(e, "Visible", false);
  set_attr_u32(e, "N", 4294967295u);
  set_attr_u64(e, "Size", 0);
  set_attr_bool(e, "Visible", true);
  ASSERT_EQ(e.attributes.size(), 5u);
  EXPECT_EQ(e.attributes[1], (XmlAttribute{"Size", "0"}));
  EXPECT_EQ(e.attributes[3], (XmlAttribute{"Visible", "true"}));
  EXPECT_EQ(e.attributes[4], (XmlAttribute{"N", "4294967295"}));
}

}  // namespace
}  // namespace ofd::xml_element_test
