// Scalar, container and small value readers: kinds accepted, how far
// references are followed, and the exact refusals with their labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_resolver.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/read_value.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf::object_value_test {
namespace {

using E = PdfReadError;
using testing::FakeResolver;
using testing::pdf_value;

// Object 1 is 12, 2 refers to 1, 3 is null, 4 refers to a string through 5.
constexpr const char* kObjects =
    "1 0 obj 12 endobj 2 0 obj 1 0 R endobj 3 0 obj null endobj "
    "4 0 obj 5 0 R endobj 5 0 obj (s) endobj 6 0 obj << /A 1 >> endobj 7 0 obj 6 0 R endobj "
    "8 0 obj [0 0 612 792] endobj";

// Reduces a result to one comparable string. The value itself is dropped, so tables built on this
// show only whether a reader accepts its input; the values are checked separately.
template <class T>
std::string outcome(const PdfResult<T>& r) {
  if (!r) return fmt_pdf_read_error(r.error());
  return "ok";
}

// The value is PDF text. Where an integer is followed by a word, as in "7 x", only the 7 is read
// as the value.
struct ScalarCase {
  const char* reader;
  const char* value;
  const char* result;  // "ok" or the error text
};

// Picks the reader by its name in the table. A name that matches no test falls through to the
// string reader, which is how the "string" rows work, so a new reader needs its own line above the
// last return. The value is moved once, since each branch returns.
std::string run_scalar(std::string_view reader, Primitive v, FakeResolver& r) {
  if (reader == "bool") return outcome(read_bool(std::move(v), r));
  if (reader == "i32") return outcome(read_i32(std::move(v), r));
  if (reader == "u32") return outcome(read_u32(std::move(v), r));
  if (reader == "usize") return outcome(read_usize(std::move(v), r));
  if (reader == "f32") return outcome(read_f32(std::move(v), r));
  if (reader == "dictionary") return outcome(read_dictionary(std::move(v), r));
  if (reader == "stream") return outcome(read_pdf_stream(std::move(v), r));
  return outcome(read_pdf_string(std::move(v), r));
}

// The rows fix how far each reader follows references. Object 2 leads to 1, which is 12, but
// read_i32 takes one step and then meets a Reference. The dictionary reader goes from 7 through 6
// to the dictionary. The string reader accepts 5 directly, yet fails on 4 with an error about
// following references, not about the kind.
TEST(ScalarReaders, KindsAndLabels) {
  const ScalarCase cases[] = {
      {"bool", "true", "ok"},
      {"bool", "1 x", "Expected primitive Boolean, found primitive Integer instead."},
      {"i32", "1 0 R", "ok"},  // resolved once
      {"i32", "2 0 R", "Expected primitive Integer, found primitive Reference instead."},
      {"i32", "3 0 R", "Expected primitive Integer, found primitive Null instead."},
      {"i32", "9 0 R", "Tried to dereference non-existing object nr 9."},
      {"u32", "-1 x", "negative integer"},
      {"u32", "0 x", "ok"},
      {"usize", "3.0", "Expected primitive Integer, found primitive Number instead."},
      {"f32", "7 x", "ok"},
      {"f32", "true", "Expected primitive Number, found primitive Boolean instead."},
      {"dictionary", "7 0 R", "ok"},  // a chain is followed
      {"dictionary", "[1]", "Expected primitive Dictionary, found primitive Array instead."},
      {"stream", "6 0 R", "Expected primitive Stream, found primitive Dictionary instead."},
      {"string", "5 0 R", "ok"},
      {"string", "4 0 R",
       "Cannot follow reference during parsing - no resolve fn given (most likely /Length of "
       "Stream)."},
      {"string", "/s", "Expected primitive String, found primitive Name instead."},
  };
  for (const ScalarCase& c : cases) {
    // Built afresh for each row, so no state in the resolver can carry over from one row to the
    // next.
    FakeResolver resolver(kObjects);
    EXPECT_EQ(run_scalar(c.reader, pdf_value(c.value), resolver), c.result)
        << c.reader << " " << c.value;
  }
}

TEST(ScalarReaders, Values) {
  FakeResolver resolver(kObjects);
  EXPECT_EQ(read_i32(pdf_value("1 0 R"), resolver).value(), 12);
  EXPECT_EQ(read_u32(pdf_value("2147483647 x"), resolver).value(), 2147483647u);
  // 16777217 is 2^24 + 1, the smallest positive integer a 32-bit float cannot hold. It rounds to
  // 16777216, and the reader accepts that loss without an error.
  EXPECT_EQ(read_f32(pdf_value("16777217 x"), resolver).value(), 16777216.0f);
  EXPECT_EQ(primitive_into_number_opt(pdf_value("16777217 x")), 16777216.0f);
  // This conversion has no resolver, so even a reference to a number gives no value.
  EXPECT_EQ(primitive_into_number_opt(pdf_value("1 0 R")), std::nullopt);
  // Object 7 leads to object 6, whose single entry /A makes the size 1.
  EXPECT_EQ(read_dictionary(pdf_value("7 0 R"), resolver)->size(), 1u);
}

// These functions take only the value, so a reference counts as a wrong kind. On a mismatch the
// plain forms return an error naming the expected and the found kind, while those ending in _opt
// or _or_none return nullopt or a null pointer.
TEST(Accessors, NeverResolveAndNeverFailWhenOptional) {
  EXPECT_EQ(primitive_as_bool(pdf_value("1.5")).error(),
            PdfReadError(E::UnexpectedPrimitive{"Boolean", "Number"}));
  EXPECT_EQ(primitive_bool_or_none(pdf_value("1.5")), std::nullopt);
  EXPECT_EQ(primitive_as_integer(pdf_value("1 0 R")).error(),
            PdfReadError(E::UnexpectedPrimitive{"Integer", "Reference"}));
  EXPECT_EQ(primitive_as_array(pdf_value("[1 2]"))->size(), 2u);
  EXPECT_EQ(primitive_as_number(pdf_value("/x")).error(),
            PdfReadError(E::UnexpectedPrimitive{"Number", "Name"}));
  EXPECT_EQ(primitive_name_or_none(pdf_value("/Fit")), "Fit");
  EXPECT_EQ(primitive_string_or_none(pdf_value("/Fit")), nullptr);
  // This one takes a string as well as a name, unlike primitive_string_or_none above, which gives
  // null for a name.
  EXPECT_EQ(primitive_into_name_opt(pdf_value("(text)")), "text");
  EXPECT_EQ(primitive_into_name_opt(pdf_value("5 x")), std::nullopt);
  // An empty dictionary is still a dictionary, so the pointer is not null; null is kept for a
  // wrong kind.
  EXPECT_NE(primitive_as_dictionary_opt(pdf_value("<< >>")), nullptr);
  EXPECT_EQ(primitive_into_array_opt(pdf_value("1 0 R")), std::nullopt);
}

// Inserting under an existing key hands back the old value and replaces it where it stands: Root
// is still listed between Size and Info. Keys are case-sensitive, so "info" is not found.
TEST(Accessors, DictionaryInsertKeepsThePlace) {
  // The dictionary is copied out in this statement because the parsed value that get_if points
  // into is a temporary and dies at its end.
  Dictionary d = *pdf_value("<< /Size 3 /Root 1 0 R /Info 2 0 R >>").get_if<Dictionary>();
  auto old = dictionary_insert(d, "Root", Primitive(PlainRef{9, 0}));
  EXPECT_EQ(old, Primitive(PlainRef{1, 0}));
  EXPECT_EQ(d, *pdf_value("<< /Size 3 /Root 9 0 R /Info 2 0 R >>").get_if<Dictionary>());
  EXPECT_TRUE(dictionary_contains_key(d, "Info"));
  EXPECT_FALSE(dictionary_contains_key(d, "info"));
}

// A row with a date expects success and leaves error null; a row without one must give the error
// text.
struct DateCase {
  const char* value;
  std::optional<Date> date;
  const char* error;
};

// The "D:" prefix and a four-digit year are required. After them a field that is missing, cut
// short or not numeric takes its default: 1 for month and day, 0 for the time. "D:20231" therefore
// gives 1 January 2023. Numbers are not checked against the calendar, so month 13 and day 99 stay.
// Zone hours and minutes hold no sign; Ahead or Behind carries it. In the last row byte ff cannot
// occur in UTF-8, so the encoding error comes before any complaint about the year.
TEST(Dates, StrictPrefixAndYearLenientRest) {
  using Z = ZoneRelation;
  const DateCase cases[] = {
      {"(D:2023)", Date{2023, 1, 1, 0, 0, 0, 0, 0, Z::Utc}, nullptr},
      {"(D:20230102)", Date{2023, 1, 2, 0, 0, 0, 0, 0, Z::Utc}, nullptr},
      {"(D:20230102153045+08'00')", Date{2023, 1, 2, 15, 30, 45, 8, 0, Z::Ahead}, nullptr},
      {"(D:20230102153045-05'30')", Date{2023, 1, 2, 15, 30, 45, 5, 30, Z::Behind}, nullptr},
      {"(D:20230102153045Z)", Date{2023, 1, 2, 15, 30, 45, 0, 0, Z::Utc}, nullptr},
      {"(D:2023AB)", Date{2023, 1, 1, 0, 0, 0, 0, 0, Z::Utc}, nullptr},   // not digits
      {"(D:20231)", Date{2023, 1, 1, 0, 0, 0, 0, 0, Z::Utc}, nullptr},    // slice out of range
      {"(D:20231399)", Date{2023, 13, 99, 0, 0, 0, 0, 0, Z::Utc}, nullptr},  // kept unchecked
      {"(D:20X3)", std::nullopt, "Error parsing from string, caused by\n  invalid digit found in string"},
      {"(D:202)", std::nullopt, "Missing obligatory year in date"},
      {"(2023)", std::nullopt, "Failed parsing date"},
      {"/D:2023", std::nullopt, "Expected primitive String, found primitive Name instead."},
      {"<443aff>", std::nullopt,
       "Invalid encoding, caused by\n  invalid utf-8 sequence of 1 bytes from index 2"},
  };
  FakeResolver resolver;
  for (const DateCase& c : cases) {
    auto d = read_date(pdf_value(c.value), resolver);
    if (c.date) {
      ASSERT_TRUE(d) << c.value << ": " << fmt_pdf_read_error(d.error());
      EXPECT_EQ(*d, *c.date) << c.value;
    } else {
      ASSERT_FALSE(d) << c.value;
      EXPECT_EQ(fmt_pdf_read_error(d.error()), c.error) << c.value;
    }
  }
  // The last argument is the fallback, and 9 differs from the one number that parses here. A
  // leading plus is allowed, so "+7" gives 7. A minus, a value as large as 300 and a plus with no
  // digits all give 9.
  EXPECT_EQ(parse_date_field("+7", 0, 2, 9), 7);
  EXPECT_EQ(parse_date_field("-7", 0, 2, 9), 9);
  EXPECT_EQ(parse_date_field("300", 0, 3, 9), 9);
  EXPECT_EQ(parse_date_field("+", 0, 1, 9), 9);
}

// A matrix uses the first six elements and ignores the rest, so the 99 has no effect, while five
// elements give NoOpArg. A colour is chosen by the array's length: one number is Gray, four are
// Cmyk, and none or two become Other.
TEST(MatrixAndColor, ByLength) {
  FakeResolver resolver(kObjects);
  // The parentheses around Matrix{...} are needed: the preprocessor does not treat braces as
  // grouping and would split the macro's arguments at the commas.
  EXPECT_EQ(read_matrix(pdf_value("[1 0 0 1 10 20 99]"), resolver).value(),
            (Matrix{1, 0, 0, 1, 10, 20}));
  EXPECT_EQ(read_matrix(pdf_value("[1 0 0 1 10]"), resolver).error(), PdfReadError(E::NoOpArg{}));
  EXPECT_EQ(read_matrix(pdf_value("[1 0 0 1 10 /x]"), resolver).error(),
            PdfReadError(E::UnexpectedPrimitive{"Number", "Name"}));
  // Object 3 is null, but the error says Reference: the array itself must be direct, and only its
  // elements are looked up.
  EXPECT_EQ(read_matrix(pdf_value("3 0 R"), resolver).error(),
            PdfReadError(E::UnexpectedPrimitive{"Array", "Reference"}));
  // Numbers may be indirect objects; a reference to a string is no number.
  EXPECT_EQ(read_matrix(pdf_value("[1 0 0 1 1 0 R 20]"), resolver).value(),
            (Matrix{1, 0, 0, 1, 12, 20}));
  EXPECT_EQ(read_matrix(pdf_value("[1 0 0 1 5 0 R 20]"), resolver).error(),
            PdfReadError(E::UnexpectedPrimitive{"Number", "String"}));

  EXPECT_EQ(read_color(pdf_value("[]")).value(), Color{Color::Other{}});
  EXPECT_EQ(std::get<Color::Other>(read_color(pdf_value("[0.5 0.5]"))->value).elements.size(), 2u);
  EXPECT_EQ(read_color(pdf_value("[1]")).value(), Color{Color::Gray{1.0f}});
  EXPECT_EQ(read_color(pdf_value("[0 0 1 0]")).value(), (Color{Color::Cmyk{0, 0, 1, 0}}));
  // The length does not excuse a bad element: one string among the numbers refuses the whole
  // array.
  EXPECT_EQ(read_color(pdf_value("[0 (x) 1]")).error(),
            PdfReadError(E::UnexpectedPrimitive{"Number", "String"}));
}

// Unlike a matrix, a rectangle may itself be a reference, as with object 8, and it needs exactly
// four elements. Elements are read from left to right, so "[0 /X 1 ()]" reports the Name and not
// the String. An element's reference is followed one step: object 1 gives 12, while object 2 ends
// at another Reference.
TEST(Rectangles, FourNumbersAsWritten) {
  FakeResolver resolver(kObjects);
  const std::pair<const char*, const char*> cases[] = {
      {"[0 0 612 792]", "ok"},
      {"8 0 R", "ok"},
      {"[0 0 612]", "len != 4 [Integer(0), Integer(0), Integer(612)]"},
      {"[0 0 612 792 1]",
       "len != 4 [Integer(0), Integer(0), Integer(612), Integer(792), Integer(1)]"},
      {"<< >>", "Expected primitive Array, found primitive Dictionary instead."},
      {"[0 /X 1 ()]", "Expected primitive Number, found primitive Name instead."},
      {"[0 0 1 0 R 792]", "ok"},  // a number by reference
      {"[0 0 612 5 0 R]", "Expected primitive Number, found primitive String instead."},
      {"[0 0 1 2 0 R]", "Expected primitive Number, found primitive Reference instead."},
  };
  for (const auto& [value, result] : cases) {
    EXPECT_EQ(outcome(read_rectangle(pdf_value(value), resolver)), result) << value;
  }
  // The corners are not put in order: 612 and 792 stay first although the second pair is smaller.
  EXPECT_EQ(read_rectangle(pdf_value("[612 792 0 0.5]"), resolver).value(),
            (Rectangle{612, 792, 0, 0.5f}));
  EXPECT_EQ(read_rectangle(pdf_value("[0 0 1 0 R 792]"), resolver).value(),
            (Rectangle{0, 0, 12, 792}));
}

// Matching is by exact spelling and case: /D is Arabic and /r is RomanLower, but /d is an unknown
// variant. A string with the right letters is refused for its kind, and so is a reference, as
// these readers have no resolver.
TEST(NameEnumerations, ExactNamesOnly) {
  EXPECT_EQ(read_rendering_intent(pdf_value("/Perceptual")).value(), RenderingIntent::Perceptual);
  EXPECT_EQ(read_rendering_intent(pdf_value("/perceptual")).error(),
            PdfReadError(E::UnknownVariant{"RenderingIntent", "perceptual"}));
  EXPECT_EQ(read_counter(pdf_value("/D")).value(), Counter::Arabic);
  EXPECT_EQ(read_counter(pdf_value("/r")).value(), Counter::RomanLower);
  EXPECT_EQ(fmt_pdf_read_error(read_counter(pdf_value("/d")).error()),
            "Unknown variant 'd' for enum Counter");
  EXPECT_EQ(read_counter(pdf_value("(D)")).error(),
            PdfReadError(E::UnexpectedPrimitive{"Name", "String"}));
  // Unknown is one of the values a document may write, not a fallback; an unsuitable value such as
  // true is still an error.
  EXPECT_EQ(read_trapped(pdf_value("/Unknown")).value(), Trapped::Unknown);
  EXPECT_EQ(read_trapped(pdf_value("true")).error(),
            PdfReadError(E::UnexpectedPrimitive{"Name", "Boolean"}));
  EXPECT_EQ(read_rendering_intent(pdf_value("1 0 R")).error(),
            PdfReadError(E::UnexpectedPrimitive{"Name", "Reference"}));
  // The lookup by bare name returns nullopt instead of an error, and a prefix such as "Sat" does
  // not match.
  EXPECT_EQ(rendering_intent_from_name("Saturation"), RenderingIntent::Saturation);
  EXPECT_EQ(rendering_intent_from_name("Sat"), std::nullopt);

  // A standard name is stored as its index with no text. Any other name gets kCustom and keeps its
  // spelling, which covers /figure, because case matters, and the empty name. So this reader does
  // not refuse an unfamiliar name.
  const std::pair<const char*, StructType> types[] = {
      {"/H3", StructType{17, {}}},       {"/LI", StructType{22, {}}},
      {"/Figure", StructType{47, {}}},   {"/Form", StructType{49, {}}},
      {"/Chapter", StructType{StructType::kCustom, "Chapter"}},
      {"/figure", StructType{StructType::kCustom, "figure"}},
      {"/", StructType{StructType::kCustom, ""}},
  };
  for (const auto& [value, type] : types) EXPECT_EQ(read_struct_type(pdf_value(value)).value(), type) << value;
  // Ties the number 17 used for /H3 to its place in the name table. Adding or moving a name ahead
  // of an entry would shift its index and break the numbers above.
  EXPECT_EQ(standard_struct_type_names()[17], "H3");
}

}  // namespace
}  // namespace ofd::pdf::object_value_test
