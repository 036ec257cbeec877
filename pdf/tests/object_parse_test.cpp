// The resolving object parser: the object-parser table run through the
// resolver entry points, the two points where the resolving and the
// non-resolving instance differ (indirect /Length, a missing "endobj"),
// indirect-object framing, the token conversions and the forward search.
#include "pdf/object/parse_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_resolver.h"

namespace ofd::pdf::object_parse_test {
namespace {

using E = PdfReadError;
using K = PdfErrorKind;
using testing::FakeResolver;

Primitive I(std::int32_t v) {
  return Primitive::integer(v);
}

struct TableCase {
  const char* input;
  ParseFlags flags;
  // Either the value, or the kind of the innermost error.
  std::optional<Primitive> value;
  // Read only when value is empty. Rows that expect a value still have to fill this slot to reach
  // what, and the K::Eof written there is not checked.
  K error = K::Eof;
  const char* what;
};

Primitive dict(std::vector<std::pair<const char*, Primitive>> entries) {
  Dictionary d;
  for (auto& [k, v] : entries) d.insert(Name(k), std::move(v));
  return d;
}

class ResolvingTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(ResolvingTable, ParsesLikeTheCoreGrammar) {
  const TableCase& c = GetParam();
  FakeResolver resolver;
  Lexer lexer(std::string_view(c.input));
  // The null third argument gives the parser no stream context; the last row of the table relies
  // on that to see a stream refused.
  auto got = parse_primitive(lexer, resolver, nullptr, c.flags);
  if (c.value) {
    ASSERT_TRUE(got) << c.what << ": " << fmt_pdf_read_error(got.error());
    EXPECT_EQ(*got, *c.value) << c.what;
  } else {
    ASSERT_FALSE(got) << c.what;
    // Errors can arrive wrapped by outer layers, so the table names the kind of the innermost one
    // and does not depend on how deep the wrapping goes.
    EXPECT_EQ(innermost_error(got.error()).kind(), c.error) << c.what;
    EXPECT_EQ(lexer.pos(), 0u) << c.what << ": a failed parse puts the lexer back";
  }
}

// An integer may be the start of a reference, so the parser looks ahead: "5" and "5 6" run out of
// tokens and end in Eof, while a following x settles the matter after one token. Integers wrap to
// 32 bits: 4294967295 is 2^32 - 1 and becomes -1; 2147483648 is 2^31 and becomes the smallest
// int32, written as -2147483647 - 1 because its positive literal does not fit an int.
const TableCase kTable[] = {
    {"12 0 R", ParseFlags::ANY, Primitive(PlainRef{12, 0}), K::Eof, "reference"},
    {"12 0 obj", ParseFlags::ANY, I(12), K::Eof, "integer before obj"},
    {"12 -3 R", ParseFlags::ANY, std::nullopt, K::Parse, "negative generation"},
    {"-12 0 R", ParseFlags::ANY, std::nullopt, K::Parse, "negative object number"},
    {"5", ParseFlags::ANY, std::nullopt, K::Eof, "look-ahead finds nothing"},
    {"5 6", ParseFlags::ANY, std::nullopt, K::Eof, "look-ahead finds one token"},
    {"[5]", ParseFlags::ANY, Primitive(Array{I(5)}), K::Eof, "array"},
    {"4294967295 x", ParseFlags::ANY, I(-1), K::Eof, "32-bit wrap"},
    {"2147483648 x", ParseFlags::ANY, I(-2147483647 - 1), K::Eof, "32-bit wrap, sign"},
    {"12345678901234567890123 x", ParseFlags::ANY, std::nullopt, K::Parse, "20+ digits"},
    {"+5", ParseFlags::ANY, std::nullopt, K::UnknownType, "plus sign"},
    {"12abc", ParseFlags::ANY, Primitive::number(12.0f), K::Eof, "number prefix"},
    {".5", ParseFlags::ANY, Primitive::number(0.5f), K::Eof, "leading point"},
    {"5.", ParseFlags::ANY, Primitive::number(5.0f), K::Eof, "trailing point"},
    {"1.5", ParseFlags(ParseFlags::INTEGER | ParseFlags::REF), std::nullopt,
     K::PrimitiveNotAllowed, "real refused"},
    {"5 x", ParseFlags::NUMBER, std::nullopt, K::PrimitiveNotAllowed, "integer is no Number"},
    {"/A#20B", ParseFlags::ANY, Primitive::name("A B"), K::Eof, "name escape"},
    {"/A#2", ParseFlags::ANY, std::nullopt, K::Eof, "cut escape"},
    {"/A#G0", ParseFlags::ANY, std::nullopt, K::HexDecode, "bad escape digit"},
    {"/", ParseFlags::ANY, Primitive::name(""), K::Eof, "empty name"},
    {"<< /A#20B 1 >>", ParseFlags::ANY, dict({{"A B", I(1)}}), K::Eof, "key escape decoded"},
    {"<< /A#G0 1 >>", ParseFlags::ANY, dict({{"A#G0", I(1)}}), K::Eof,
     "key whose escape does not decode kept as written"},
    {"<< /A 1 /A 2 /B 3 >>", ParseFlags::ANY, dict({{"A", I(2)}, {"B", I(3)}}), K::Eof,
     "last value wins, first place kept"},
    {"<< /A ) /B 1 >>", ParseFlags::ANY, dict({{"B", I(1)}}), K::Eof, "bad value skipped"},
    {"<< 7 /B 1 >>", ParseFlags::ANY, dict({{"B", I(1)}}), K::Eof, "stray token skipped"},
    {"[1 2 ) 3]", ParseFlags::ANY, Primitive(Array{I(1), I(2), I(3)}), K::Eof,
     "bad element skipped"},
    {"[1 (abc", ParseFlags::ANY, Primitive(Array{I(1)}), K::Eof, "array cut by the end"},
    {"<< /A 1 /B (x", ParseFlags::ANY, dict({{"A", I(1)}}), K::Eof, "dictionary cut by the end"},
    {"<< /Length 3 >> stream\nabc\nendstream", ParseFlags::ANY, std::nullopt,
     K::PrimitiveNotAllowed, "stream without a context"},
};

INSTANTIATE_TEST_SUITE_P(Object, ResolvingTable, ::testing::ValuesIn(kTable));

// Object 1 holds the length of stream 2.
constexpr std::string_view kIndirectLength =
    "2 0 obj << /Length 1 0 R >> stream\nabcendstream-x\nendstream\nendobj";

// The data "abcendstream-x" is 3 + 9 + 2 = 14 bytes long and contains the word endstream. A search
// for the keyword would stop after 3 bytes; the length read from object 1 carries the parser past
// it to the real end.
TEST(ResolvingParser, IndirectLengthComesFromTheResolver) {
  FakeResolver resolver("1 0 obj 14 endobj");
  Lexer lexer(kIndirectLength);
  auto obj = parse_indirect_object(lexer, resolver, nullptr, ParseFlags::ANY);
  ASSERT_TRUE(obj) << fmt_pdf_read_error(obj.error());
  const auto* s = obj->second.get_if<PdfStream>();
  ASSERT_NE(s, nullptr);
  const auto& range = std::get<PdfStream::InFile>(s->inner).file_range;
  EXPECT_EQ(range.end - range.start, 14u) << "the Length wins over the first endstream";
}

// Same input as above, but this entry point takes no resolver and cannot follow 1 0 R to a number.
// The whole innermost error is compared here, not just its kind.
TEST(ResolvingParser, NonResolvingInstanceRefusesIndirectLength) {
  Lexer lexer(kIndirectLength);
  auto obj = parse_indirect_object_no_resolve(lexer, nullptr, ParseFlags::ANY);
  ASSERT_FALSE(obj);
  EXPECT_EQ(innermost_error(obj.error()), PdfReadError(E::Reference{}));
}

// accept_missing_endobj goes into the resolver's options, no_resolve picks the entry point, and ok
// says whether the object should read.
struct EndobjCase {
  bool accept_missing_endobj;
  bool no_resolve;
  bool ok;
  const char* what;
};

class MissingEndobj : public ::testing::TestWithParam<EndobjCase> {};

TEST_P(MissingEndobj, ToleratedOnlyByTheResolvingParserWithTheOption) {
  const EndobjCase& c = GetParam();
  // Object 4 has no endobj, so the token after its body is the 5 that opens the next object.
  const std::string_view text = "4 0 obj << /A 1 >>\n5 0 obj 2 endobj";
  // The option travels inside the resolver. parse_indirect_object_no_resolve is not given one, so
  // the row with both flags true must still fail.
  FakeResolver resolver("", ReaderOptions{.accept_missing_endobj = c.accept_missing_endobj});
  Lexer lexer(text);
  auto obj = c.no_resolve ? parse_indirect_object_no_resolve(lexer, nullptr, ParseFlags::ANY)
                          : parse_indirect_object(lexer, resolver, nullptr, ParseFlags::ANY);
  ASSERT_EQ(obj.has_value(), c.ok) << c.what;
  if (c.ok) {
    EXPECT_EQ(obj->first, (PlainRef{4, 0}));
    // ">>" starts at byte 16, so the expected position is 18. The token read while looking for
    // endobj has been given back, which leaves object 5 readable from here.
    EXPECT_EQ(lexer.pos(), text.find(">>") + 2) << "the lexer stands right after the body";
  } else {
    EXPECT_TRUE(obj.error().is<E::Try>()) << c.what;
    EXPECT_TRUE(innermost_error(obj.error()).is<E::UnexpectedLexeme>()) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Object, MissingEndobj,
                         ::testing::Values(EndobjCase{true, false, true, "option set"},
                                           EndobjCase{false, false, false, "option clear"},
                                           EndobjCase{true, true, false, "non-resolving"}));

struct IndirectCase {
  const char* input;
  ParseFlags flags;
  std::optional<std::pair<PlainRef, Primitive>> expected;
  K error;
  const char* what;
};

class IndirectObject : public ::testing::TestWithParam<IndirectCase> {};

TEST_P(IndirectObject, FramesTheBody) {
  const IndirectCase& c = GetParam();
  FakeResolver resolver;
  Lexer lexer(std::string_view(c.input));
  auto got = parse_indirect_object(lexer, resolver, nullptr, c.flags);
  if (c.expected) {
    ASSERT_TRUE(got) << c.what << ": " << fmt_pdf_read_error(got.error());
    EXPECT_EQ(*got, *c.expected) << c.what;
  } else {
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(innermost_error(got.error()).kind(), c.error) << c.what;
  }
}

// An empty body becomes a null primitive and is then held against the flags: ANY accepts it, DICT
// refuses it with PrimitiveNotAllowed. In the first row the integer's look-ahead meets endobj,
// which must remain available as the closing keyword.
const IndirectCase kIndirect[] = {
    {"4 0 obj 1 endobj", ParseFlags::ANY, std::pair{PlainRef{4, 0}, I(1)}, K::Eof,
     "numbers from the header"},
    {"7 3 obj endobj", ParseFlags::ANY, std::pair{PlainRef{7, 3}, Primitive()}, K::Eof,
     "empty body reads as null"},
    {"7 0 obj endobj", ParseFlags::DICT, std::nullopt, K::PrimitiveNotAllowed,
     "empty body where a dictionary is wanted"},
    {"4 0 ob 1 endobj", ParseFlags::ANY, std::nullopt, K::UnexpectedLexeme, "no obj keyword"},
    {"x 0 obj 1 endobj", ParseFlags::ANY, std::nullopt, K::Parse, "bad object number"},
    {"4 0 obj 1", ParseFlags::ANY, std::nullopt, K::Eof, "cut before endobj"},
};

INSTANTIATE_TEST_SUITE_P(Object, IndirectObject, ::testing::ValuesIn(kIndirect));

// The stream form returns the header's reference with a PdfStream instead of a general Primitive,
// so a body of another kind is an error even when it is well formed.
TEST(ResolvingParser, IndirectStreamNeedsAStream) {
  FakeResolver resolver;
  {
    Lexer lexer(std::string_view("9 0 obj << /Length 2 >> stream\nab\nendstream endobj"));
    auto got = parse_indirect_stream(lexer, resolver, nullptr);
    ASSERT_TRUE(got) << fmt_pdf_read_error(got.error());
    EXPECT_EQ(std::get<PdfStream::InFile>(got->second.inner).id, (PlainRef{9, 0}));
  }
  {
    Lexer lexer(std::string_view("9 0 obj << /Length 2 >> endobj"));
    auto got = parse_indirect_stream(lexer, resolver, nullptr);
    ASSERT_FALSE(got);
    // A dictionary is named as such in the error; the array further down is reported as "something
    // else".
    EXPECT_EQ(innermost_error(got.error()),
              PdfReadError(E::UnexpectedPrimitive{"Stream", "Dictionary"}));
  }
  {
    Lexer lexer(std::string_view("9 0 obj [1] endobj"));
    auto got = parse_indirect_stream(lexer, resolver, nullptr);
    ASSERT_FALSE(got);
    EXPECT_EQ(innermost_error(got.error()),
              PdfReadError(E::UnexpectedPrimitive{"Stream", "something else"}));
  }
}

// An empty usize or u32 means that the conversion must fail. failure covers parse_usize only; the
// text of a failed parse_u32 is not compared.
struct NumberCase {
  const char* token;
  std::optional<std::uint64_t> usize;
  std::optional<std::uint32_t> u32;
  const char* failure;  // the conversion's text when usize fails
};

TEST(TokenConversions, UnsignedIntegers) {
  // 4294967295 is the largest u32, and one more fits usize only; 18446744073709551616 is 2^64, one
  // past the largest 64-bit value. A leading plus is accepted here, though the object parser
  // refuses "+5", and a minus counts as an invalid digit.
  const NumberCase cases[] = {
      {"0", 0, 0, nullptr},
      {"+17", 17, 17, nullptr},
      {"4294967295", 4294967295ULL, 4294967295U, nullptr},
      {"4294967296", 4294967296ULL, std::nullopt, nullptr},  // too large for u32 only
      {"18446744073709551616", std::nullopt, std::nullopt, "number too large to fit in target type"},
      {"", std::nullopt, std::nullopt, "cannot parse integer from empty string"},
      {"+", std::nullopt, std::nullopt, "invalid digit found in string"},
      {"-1", std::nullopt, std::nullopt, "invalid digit found in string"},
      {"1x", std::nullopt, std::nullopt, "invalid digit found in string"},
  };
  for (const NumberCase& c : cases) {
    const std::string_view text(c.token);
    const Substr token{std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                       0};
    auto u = parse_usize(token);
    ASSERT_EQ(u.has_value(), c.usize.has_value()) << c.token;
    if (c.usize) {
      EXPECT_EQ(*u, *c.usize) << c.token;
    }
    if (c.failure) {
      // The expected text has the wrapper's line first and the cause below it, indented by two
      // spaces.
      EXPECT_EQ(fmt_pdf_read_error(u.error()),
                std::string("Error parsing from string, caused by\n  ") + c.failure)
          << c.token;
    }
    auto v = parse_u32(token);
    ASSERT_EQ(v.has_value(), c.u32.has_value()) << c.token;
    if (c.u32) {
      EXPECT_EQ(*v, *c.u32) << c.token;
    }
  }
}

// The whole token has to be a number: "1.5x" fails here, while the object parser reads the prefix
// of "12abc" as 12. The expected values are exact in binary, so they can be compared with ==.
TEST(TokenConversions, Floats) {
  const std::pair<const char*, std::optional<float>> cases[] = {
      {"1.5", 1.5f}, {"-.25", -0.25f}, {"5.", 5.0f}, {"0", 0.0f},
      {"", std::nullopt}, {"abc", std::nullopt}, {"1.5x", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const std::string_view t(text);
    const Substr token{std::span(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()), 0};
    auto got = parse_f32(token);
    ASSERT_EQ(got.has_value(), expected.has_value()) << text;
    if (expected) {
      EXPECT_EQ(*got, *expected) << text;
    }
  }
}

// The newline at index 2 starts a match that breaks at index 3, where the real one begins. The
// text before it is "ab\n", 3 bytes, and the position becomes 3 + 3 = 6. Positions count from the
// start of the buffer, file offsets from the base 100.
TEST(LexerSeekForward, FindsThePatternAndMovesPastIt) {
  const std::uint8_t bytes[] = {'a', 'b', '\n', '\n', 'E', 'I'};
  const std::uint8_t pattern[] = {'\n', 'E', 'I'};
  Lexer lexer(std::span<const std::uint8_t>(bytes), 100);
  auto found = lexer_seek_forward(lexer, pattern);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->as_chars(), "ab\n");
  EXPECT_EQ(found->file_offset, 100u);
  EXPECT_EQ(lexer.pos(), 6u);
  EXPECT_FALSE(lexer_seek_forward(lexer, pattern)) << "at the end: none, position unchanged";
  EXPECT_EQ(lexer.pos(), 6u);

  // Only "ab\n" is visible, so the pattern's first byte matches and then the input ends; a partial
  // match must not count.
  Lexer other(std::span<const std::uint8_t>(bytes, 3));
  EXPECT_FALSE(lexer_seek_forward(other, pattern));
  EXPECT_EQ(other.pos(), 3u) << "not found: the lexer stands at the end";
}

}  // namespace
}  // namespace ofd::pdf::object_parse_test
