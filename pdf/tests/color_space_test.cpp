// Colour spaces: every family, the positioned and unpositioned failures,
// the nesting budget and self-referencing spaces.
#include <gtest/gtest.h>

#include <string>

#include "pdf/object/color_space.h"
#include "pdf/tests/fake_resolver.h"

namespace ofd::pdf::color_space_test {
namespace {

using testing::FakeResolver;
using testing::pdf_value;

// Objects the cases refer to: 7 a lookup stream, 8 a number, 9 a type 2
// function, 10 an ICC profile stream.
const char* const kObjects =
    "7 0 obj << /Length 3 >> stream\nabc\nendstream endobj "
    "8 0 obj 12 endobj "
    "9 0 obj << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >> endobj "
    "10 0 obj << /N 3 /Alternate /DeviceRGB /Length 2 >> stream\nxy\nendstream endobj";

// One row of the table. A value is PDF text that pdf_value parses and read_color_space then reads.
// On success, text is compared only for the families with a detail check further down, so a CalRGB
// or Pattern row carries an empty text and is held to its variant index alone.
struct SpaceCase {
  const char* what;
  const char* value;
  std::size_t variant;  // expected variant index, or npos for a failure
  const char* text;     // the error text, or for success a detail checked below
};

// The largest std::size_t, so it cannot be mistaken for the position of an alternative in the
// colour space variant.
constexpr std::size_t kFails = std::string::npos;

// The expected numbers are positions in the variant behind ColorSpace::value, so adding or moving
// an alternative there means renumbering these rows. A failed ASSERT leaves the test function and
// with it the remaining rows, while a failed EXPECT lets the loop go on.
TEST(ColorSpace, Families) {
  const SpaceCase cases[] = {
      {"DeviceRGB", "/DeviceRGB", 1, ""},
      {"Pattern name", "/Pattern", 10, ""},
      {"an unexpanded abbreviation", "/G", 11, "G"},
      {"a resource name", "/CS0", 11, "CS0"},
      {"a device name written as an array", "[/DeviceRGB]", 12, ""},
      {"Lab", "[/Lab << /WhitePoint [0.95 1 1.09] >>]", 12, ""},
      {"Pattern with base", "[/Pattern /DeviceRGB]", 10, ""},
      {"Pattern alone", "[/Pattern]", 10, ""},
      {"CalRGB", "[/CalRGB << /Gamma [2.2 2.2 2.2] >>]", 5, ""},
      {"Indexed with a string", "[/Indexed /DeviceRGB 255 (table)]", 7, "table"},
      {"Indexed with a stream", "[/Indexed /DeviceRGB 1 7 0 R]", 7, "abc"},
      {"Separation from a string colorant", "[/Separation (Spot 1) /DeviceCMYK 9 0 R]", 8,
       "Spot 1"},
      {"DeviceN without attributes", "[/DeviceN [/C /M] /DeviceCMYK 9 0 R]", 3, ""},
      {"DeviceN with attributes", "[/DeviceN [/C /M] /DeviceCMYK 9 0 R << /Subtype /NChannel >>]",
       3, "attributes"},
      {"ICCBased", "[/ICCBased 10 0 R]", 9, ""},
      {"empty array", "[]", kFails,
       "Try at pdf/object/color_space.cpp:*, caused by\n  Out of bounds: index 0, but len is 0"},
      {"family not a name", "[5 /DeviceRGB]", kFails,
       "Try at pdf/object/color_space.cpp:*, caused by\n  Expected primitive Name, found "
       "primitive Integer instead."},
      {"a dictionary", "<< /N 3 >>", kFails,
       "Try at pdf/object/color_space.cpp:*, caused by\n  Expected primitive Array, found "
       "primitive Dictionary instead."},
      {"CalRGB without its dictionary", "[/CalRGB]", kFails,
       "Try at pdf/object/color_space.cpp:*, caused by\n  Out of bounds: index 1, but len is 1"},
      {"Indexed without its base", "[/Indexed]", kFails,
       "Try at pdf/object/color_space.cpp:*, caused by\n  Out of bounds: index 1, but len is 1"},
      {"hival 256", "[/Indexed /DeviceRGB 256 (t)]", kFails,
       "Try at pdf/object/color_space.cpp:*, caused by\n  invalid integer"},
      {"hival -1", "[/Indexed /DeviceRGB -1 (t)]", kFails,
       "Try at pdf/object/color_space.cpp:*, caused by\n  invalid integer"},
      {"hival real", "[/Indexed /DeviceRGB 2.0 (t)]", kFails,
       "Try at pdf/object/color_space.cpp:*, caused by\n  Expected primitive Integer, found "
       "primitive Number instead."},
      {"lookup a number (unpositioned)", "[/Indexed /DeviceRGB 1 8 0 R]", kFails,
       "Expected primitive String or Stream, found primitive Integer instead."},
      {"DeviceN attributes a number (unpositioned)", "[/DeviceN [/C] /DeviceGray 9 0 R 5]",
       kFails, "Expected primitive Dictionary, found primitive Integer instead."},
  };
  for (const SpaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh resolver for each row keeps whatever one row resolved out of the next one.
    FakeResolver resolver(kObjects);
    // A slip in the kObjects text would otherwise show up as a puzzling failure in the rows that
    // refer to objects 7 to 10.
    ASSERT_FALSE(resolver.parse_error());
    auto cs = read_color_space(pdf_value(c.value), resolver, kColorSpaceNesting);
    if (c.variant == kFails) {
      ASSERT_FALSE(cs);
      // "*" stands for the line and column of the reader's own step.
      std::string text = fmt_pdf_read_error(cs.error());
      // A star splits the wanted text in two. For the empty array the part before it is "Try at
      // pdf/object/color_space.cpp:" and the part after it starts at ", caused by", so moving code
      // inside the reader does not break the row.
      const std::string_view want = c.text;
      if (const auto star = want.find('*'); star != std::string_view::npos) {
        ASSERT_TRUE(text.starts_with(want.substr(0, star))) << text;
        // The search finds the first ", caused by", and everything from there must match. A second
        // Try level around the cause would therefore fail the row, which pins the error to one
        // positioned step.
        const std::size_t rest = text.find(", caused by");
        ASSERT_NE(rest, std::string::npos);
        EXPECT_EQ(text.substr(rest), want.substr(star + 1));
      } else {
        // Rows without a star compare the whole text, so a position added to one of these errors
        // is noticed.
        EXPECT_EQ(text, want);
      }
      // A failed result holds no color space, so the checks below must not be reached.
      continue;
    }
    ASSERT_TRUE(cs) << fmt_pdf_read_error(cs.error());
    EXPECT_EQ(cs->value.index(), c.variant);
    const std::string_view detail = c.text;
    // A variant holds one alternative at a time, so at most one of the blocks from here on runs
    // for a row. In this one the name must come back as written: /G stays "G" and is not expanded
    // to DeviceGray.
    if (const auto* n = cs->get_if<ColorSpace::Named>()) {
      EXPECT_EQ(n->name.text(), detail);
    }
    // A string and a stream lookup both end up as plain bytes. The length is not held against
    // hival: with hival 255 and an RGB base a full table has 256 * 3 = 768 bytes, yet the five
    // bytes of "table" are accepted.
    if (const auto* i = cs->get_if<ColorSpace::Indexed>()) {
      EXPECT_EQ(std::string(i->lookup->begin(), i->lookup->end()), detail);
      EXPECT_TRUE(i->base_space->get_if<ColorSpace::DeviceRGB>());
    }
    if (const auto* s = cs->get_if<ColorSpace::Separation>()) {
      EXPECT_EQ(s->colorant.text(), detail);
      EXPECT_TRUE(s->alternate->get_if<ColorSpace::DeviceCMYK>());
    }
    // Both DeviceN rows name /C and /M, hence two colorants. The text "attributes" marks the row
    // whose fifth element is present; the other row must leave the optional empty.
    if (const auto* d = cs->get_if<ColorSpace::DeviceN>()) {
      EXPECT_EQ(d->colorants.size(), 2u);
      EXPECT_EQ(d->attributes.has_value(), detail == "attributes");
    }
    // The 3 comes from /N in the dictionary of object 10, and the alternate from /Alternate in the
    // same place.
    if (const auto* icc = cs->get_if<ColorSpace::IccBased>()) {
      EXPECT_EQ(icc->stream->info.components, 3u);
      EXPECT_TRUE(icc->stream->info.alternate->get_if<ColorSpace::DeviceRGB>());
    }
    // The elements include the family name at the front, so wrapping them in a Primitive must give
    // back the whole parsed array.
    if (const auto* o = cs->get_if<ColorSpace::OtherArray>()) {
      EXPECT_EQ(Primitive(o->elements), pdf_value(c.value));
    }
  }
}

// A name needs no nesting and is read even with nothing left of the budget, while an array is
// refused with the recursion error.
TEST(ColorSpace, BudgetZeroRefusesArraysOnly) {
  FakeResolver resolver;
  EXPECT_TRUE(read_color_space(pdf_value("/DeviceGray"), resolver, 0));
  auto cs = read_color_space(pdf_value("[/CalGray << >>]"), resolver, 0);
  ASSERT_FALSE(cs);
  EXPECT_EQ(cs.error(), color_space_recursion_error());
}

// Each of the five levels wraps the one below at its base or alternate
// step, and the innermost error is the recursion refusal.
TEST(ColorSpace, SelfReferenceEndsAfterFiveLevels) {
  // In each text object 1 names itself as its own base or alternate space, so without a budget the
  // reading would not end.
  const char* const spaces[] = {
      "1 0 obj [/Indexed 1 0 R 255 (t)] endobj",
      "1 0 obj [/Separation /Spot 1 0 R 9 0 R] endobj "
      "9 0 obj << /FunctionType 2 /Domain [0 1] /C0 [0] /N 1 >> endobj",
      "1 0 obj [/DeviceN [/A] 1 0 R 9 0 R] endobj "
      "9 0 obj << /FunctionType 2 /Domain [0 1] /C0 [0] /N 1 >> endobj",
  };
  for (const char* objects : spaces) {
    SCOPED_TRACE(objects);
    FakeResolver resolver(objects);
    auto cs = read_color_space(Primitive(PlainRef{1, 0}), resolver, kColorSpaceNesting);
    ASSERT_FALSE(cs);
    const PdfReadError* e = &cs.error();
    int levels = 0;
    // Follows source inwards until an error that is not a Try. The pointers lead into the error
    // owned by cs, which must outlive the walk.
    while (const auto* t = e->get_if<PdfReadError::Try>()) {
      ++levels;
      e = &*t->source;
    }
    EXPECT_EQ(levels, 5);
    EXPECT_EQ(*e, color_space_recursion_error());
  }
}

// Entries may mix plain names and arrays with references, and one unreadable entry, here an empty
// array, fails the whole map instead of being left out.
TEST(ColorSpace, NameMap) {
  FakeResolver resolver(kObjects);
  auto map = read_name_map_color_space(pdf_value("<< /CS0 /DeviceRGB /CS1 [/ICCBased 10 0 R] >>"),
                                       resolver);
  ASSERT_TRUE(map) << fmt_pdf_read_error(map.error());
  ASSERT_EQ(map->size(), 2u);
  EXPECT_TRUE(map->at("CS1").get_if<ColorSpace::IccBased>());
  auto bad = read_name_map_color_space(pdf_value("<< /CS0 [] >>"), resolver);
  EXPECT_FALSE(bad);
}

}  // namespace
}  // namespace ofd::pdf::color_space_test
