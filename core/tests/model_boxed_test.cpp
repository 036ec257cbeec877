// Boxed record fields: they must read, assign, compare and print exactly as
// the std::optional they replace, and copies must not share their value.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/model/boxed.h"
#include "core/model/graphic_props.h"
#include "core/tests/model_xml_fixture.h"

namespace ofd::model_boxed_test {
namespace {

using testing_fixture::xml;

TEST(Boxed, CopiesAreDeepAndAssignmentsFollowOptional) {
  Boxed<std::string> a = std::string("first");
  Boxed<std::string> b = a;
  *b += " changed";
  EXPECT_EQ(*a, "first");
  EXPECT_EQ(*b, "first changed");

  // Assigning over a held value, from an empty optional, from itself.
  b = std::optional<std::string>("second");
  EXPECT_EQ(b, std::optional<std::string>("second"));
  b = std::optional<std::string>();
  EXPECT_FALSE(b.has_value());
  a = a;
  EXPECT_EQ(a, std::string("first"));

  Boxed<std::string> moved = std::move(a);
  EXPECT_EQ(moved, std::string("first"));
  EXPECT_FALSE(a.has_value());  // NOLINT(bugprone-use-after-move): a moved-from box is empty

  moved = std::nullopt;
  EXPECT_EQ(moved, std::nullopt);
  EXPECT_EQ(moved.value_or("fallback"), "fallback");
  EXPECT_THROW((void)moved.value(), std::bad_optional_access);
}

TEST(Boxed, ComparesAsOptionalDoes) {
  const std::optional<std::vector<double>> values[] = {std::nullopt, std::vector<double>{},
                                                       std::vector<double>{1, 2},
                                                       std::vector<double>{1, 2, 3}};
  for (const auto& left : values) {
    const Boxed<std::vector<double>> boxed = left;
    EXPECT_EQ(boxed.has_value(), left.has_value());
    for (const auto& right : values) {
      const Boxed<std::vector<double>> other = right;
      EXPECT_EQ(boxed == other, left == right);
      EXPECT_EQ(boxed == right, left == right);
      if (right) {
        EXPECT_EQ(boxed == *right, left == *right);
      }
    }
    EXPECT_EQ(boxed == std::nullopt, !left.has_value());
    const std::optional<std::vector<double>> back = boxed;
    EXPECT_EQ(back, left);
  }
}

// The boxed fields of a page object's properties read, print and compare as
// before: the debug text is other libraries' content key.
TEST(Boxed, GraphicPropsKeepTheirDebugTextAndEquality) {
  auto props = parse_graphic_props(
      xml("<TextObject Name='title' DashPattern='1 2'>"
          "<FillColor Value='0 0 0' ColorSpace='4' Alpha='128'/></TextObject>"));
  ASSERT_TRUE(props.has_value());
  ASSERT_TRUE(props->name.has_value());
  EXPECT_EQ(*props->name, "title");
  EXPECT_EQ(props->dash_pattern, (std::vector<double>{1, 2}));
  ASSERT_TRUE(props->fill_attrs);
  EXPECT_EQ(props->fill_attrs->color_space, 4u);
  EXPECT_EQ(props->fill_attrs->alpha, 128u);
  EXPECT_FALSE(props->stroke_attrs);
  const std::string text = debug_text(*props);
  EXPECT_NE(text.find("Some(\"title\")"), std::string::npos) << text;

  GraphicProps copy = *props;
  EXPECT_EQ(copy, *props);
  copy.fill_attrs->alpha = 7;
  EXPECT_NE(copy, *props);
  EXPECT_EQ(props->fill_attrs->alpha, 128u);
  copy = *props;
  copy.name = std::nullopt;
  EXPECT_NE(copy, *props);
  EXPECT_NE(debug_text(copy), text);
}

}  // namespace
}  // namespace ofd::model_boxed_test
