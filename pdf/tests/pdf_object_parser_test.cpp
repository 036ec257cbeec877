// Object parser: the token rules, tolerant containers, the depth budget,
// stream framing with true, false and missing Lengths, and positions after
// success and failure.
#include "pdf/core/object_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/crypt/security_handler.h"

namespace ofd::pdf::pdf_object_parser_test {
namespace {

using E = PdfReadError;
using K = PdfErrorKind;
constexpr ParseFlags kAny = ParseFlags::ANY;

// No resolver is passed, so a stream whose Length is a reference fails in this helper. Without a
// context, streams are refused altogether; tests that need them pass one.
PdfResult<Primitive> parse(Lexer& lx, ParseFlags flags = kAny, unsigned depth = kParseDepth,
                           const ParseContext* ctx = nullptr) {
  return parse_primitive_plain(lx, {}, ctx, flags, depth);
}

Primitive I(std::int32_t v) {
  return Primitive::integer(v);
}
Primitive N(float v) {
  return Primitive::number(v);
}
Primitive Nm(std::string_view t) {
  return Primitive::name(t);
}

struct ValueCase {
  const char* input;
  ParseFlags flags;
  Primitive expected;
  std::size_t pos_after;  // lexer index after the value
};

TEST(ObjectParser, ValuesAndWhereTheLexerStops) {
  // A number needs a look at the two tokens after it, because "12 0 R" is one reference. When the
  // third token is not "R", the lexer returns to just after the first number: "12 0 obj" gives 12
  // at index 2. A reference number keeps 64 bits, so 4294967296 survives in "4294967296 1 R", but
  // as an integer it is cut to 32 bits and gives 0.
  const std::vector<ValueCase> cases = {
      {"12 0 R", kAny, Primitive(PlainRef{12, 0}), 6},
      {"12 0 obj", kAny, I(12), 2},
      {"1 2 3", kAny, I(1), 1},
      {"-7 x", kAny, I(-7), 2},
      {"4294967296 1 R", kAny, Primitive(PlainRef{4294967296ull, 1}), 14},
      {"4294967296 obj", kAny, I(0), 10},
      {"4294967295 x", kAny, I(-1), 10},
      {"2147483648 x", kAny, I(-2147483647 - 1), 10},
      {"1.5", kAny, N(1.5f), 3},
      {".5", kAny, N(0.5f), 2},
      {"-.5", kAny, N(-0.5f), 3},
      {"5.", kAny, N(5.0f), 2},
      {". x", kAny, N(0.0f), 1},
      {"-.", kAny, N(0.0f), 2},
      {"1.2.3", kAny, N(1.2f), 5},
      {"12abc", kAny, N(12.0f), 5},
      {"1.5e3", kAny, N(1.5f), 5},
      {"/A#42C", kAny, Nm("ABC"), 6},
      {"/A#20B", kAny, Nm("A B"), 6},
      {"/", kAny, Nm(""), 1},
      {"true", kAny, Primitive::boolean(true), 4},
      {"null", kAny, Primitive(), 4},
      {"(a(b)c) x", kAny, Primitive::string("a(b)c"), 7},
      {"<4142> x", kAny, Primitive::string("AB"), 6},
      {"[1 2]", kAny, Primitive(Array{I(1), I(2)}), 5},
      {"[/A /B", kAny, Primitive(Array{Nm("A"), Nm("B")}), 6},
      {"[1 2", kAny, Primitive(Array{}), 0},
      {"[1 ) 2]", kAny, Primitive(Array{I(1), I(2)}), 7},
      {"[1 (abc", kAny, Primitive(Array{I(1)}), 4},  // the "(" is read as the closer
      {"% c\n 7 x", kAny, I(7), 6},
      {"12 0 R", ParseFlags::REF, Primitive(PlainRef{12, 0}), 6},
      {"12 0 obj", ParseFlags::INTEGER, I(12), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Lexer lx{std::string_view(c.input)};
    // Real numbers are read leniently: the longest usable start of the token counts and the whole
    // token is consumed, so "1.2.3" gives 1.2 and ends at index 5.
    auto v = parse(lx, c.flags);
    ASSERT_TRUE(v) << fmt_pdf_read_error(v.error());
    EXPECT_EQ(*v, c.expected) << fmt_primitive(*v);
    // A 0 in the table means that the position is not checked for that row.
    if (c.pos_after != 0) {
      EXPECT_EQ(lx.pos(), c.pos_after);
    }
  }
}

// Errors can be wrapped, so both ends of the chain are pinned: the kind the caller gets and the
// kind at its root. They are equal where the error is not wrapped.
struct ErrorCase {
  const char* input;
  ParseFlags flags;
  unsigned depth;
  K outer;  // kind returned
  K inner;  // innermost kind
};

TEST(ObjectParser, FailuresLeaveTheLexerWhereItWas) {
  // "5" and "5 6" fail with Eof because the check for a reference runs out of tokens, so a bare
  // integer at the very end of the data does not parse. "+7" is an unknown type here, although the
  // lexer's integer reader accepts a plus sign. Numbers in a reference are unsigned, hence the
  // Parse errors for "-12 0 R" and "12 -3 R".
  const std::vector<ErrorCase> cases = {
      {"", kAny, 20, K::Try, K::Eof},
      {"  % only a comment\n", kAny, 20, K::Try, K::Eof},
      {"5", kAny, 20, K::Try, K::Eof},
      {"5 6", kAny, 20, K::Try, K::Eof},
      {"-", kAny, 20, K::UnknownType, K::UnknownType},
      {"+7", kAny, 20, K::UnknownType, K::UnknownType},
      {"--7", kAny, 20, K::UnknownType, K::UnknownType},
      {"5.x", kAny, 20, K::UnknownType, K::UnknownType},
      {"endobj", kAny, 20, K::UnknownType, K::UnknownType},
      {">>", kAny, 20, K::UnknownType, K::UnknownType},
      {"12 -3 R", kAny, 20, K::Try, K::Parse},
      {"-12 0 R", kAny, 20, K::Try, K::Parse},
      {"123456789012345678901 x", kAny, 20, K::Try, K::Parse},
      {"99999999999999999999 0 R", kAny, 20, K::Try, K::Parse},
      {"/A#4", kAny, 20, K::Eof, K::Eof},
      {"/A#4G", kAny, 20, K::HexDecode, K::HexDecode},
      {"(abc", kAny, 20, K::Try, K::Eof},
      {"<41", kAny, 20, K::Try, K::Eof},
      {"<4Z>", kAny, 20, K::Try, K::HexDecode},
      {"12 0 R", ParseFlags::INTEGER, 20, K::PrimitiveNotAllowed, K::PrimitiveNotAllowed},
      {"12 0 obj", ParseFlags::REF, 20, K::PrimitiveNotAllowed, K::PrimitiveNotAllowed},
      {"5 x", ParseFlags::NUMBER, 20, K::PrimitiveNotAllowed, K::PrimitiveNotAllowed},
      {"1.5", ParseFlags::INTEGER | ParseFlags::REF, 20, K::PrimitiveNotAllowed,
       K::PrimitiveNotAllowed},
      {"/N", ParseFlags::STRING, 20, K::PrimitiveNotAllowed, K::PrimitiveNotAllowed},
      {"[1]", kAny, 0, K::MaxDepth, K::MaxDepth},
      {"<< >>", kAny, 0, K::MaxDepth, K::MaxDepth},
      {"<< /Length 3 >> stream\nabc\nendstream", kAny, 20, K::PrimitiveNotAllowed,
       K::PrimitiveNotAllowed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // The two leading spaces put the start at index 2. A parser that reset the lexer to 0 instead
    // of restoring its position would be caught.
    const std::string data = std::string("  ") + c.input;
    Lexer lx{std::string_view(data)};
    lexer_set_pos(lx, 2);
    auto v = parse(lx, c.flags, c.depth);
    ASSERT_FALSE(v) << fmt_primitive(*v);
    EXPECT_EQ(v.error().kind(), c.outer) << fmt_pdf_read_error(v.error());
    EXPECT_EQ(innermost_error(v.error()).kind(), c.inner) << fmt_pdf_read_error(v.error());
    EXPECT_EQ(lx.pos(), 2u);
  }
}

TEST(ObjectParser, ErrorDetails) {
  {
    Lexer lx{std::string_view("12 0 R")};
    auto v = parse(lx, ParseFlags::INTEGER);
    const auto* e = v.error().get_if<E::PrimitiveNotAllowed>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->allowed, ParseFlags(ParseFlags::REF));
    EXPECT_EQ(e->found, ParseFlags(ParseFlags::INTEGER));
  }
  {
    Lexer lx{std::string_view("/x#41#4Z")};
    auto v = parse(lx);
    const auto* e = v.error().get_if<E::HexDecode>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pos, 0u);  // counted from the end of the first escape
    EXPECT_EQ(e->bytes, (std::array<std::uint8_t, 2>{'4', 'Z'}));
  }
  {
    Lexer lx{std::string_view("/A#4G")};
    const auto r = parse(lx);
    // With no escape before it, the position counts from the first byte after the slash: "A" is 0
    // and the "#" is 1.
    EXPECT_EQ(r.error().get_if<E::HexDecode>()->pos, 1u);
  }
  {
    Lexer lx{std::string_view("ab ) rest of it")};
    auto v = parse(lx);
    const auto* e = v.error().get_if<E::UnknownType>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->first_lexeme, "ab");
    EXPECT_EQ(e->pos, 2u);
    // The excerpt never takes the buffer's last byte (the read stops short).
    EXPECT_EQ(e->rest, " ) rest of i");
  }
  {
    Lexer lx{std::string_view("  ")};
    const auto r = parse(lx);
    const auto* t = r.error().get_if<E::Try>();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->context.size(), 1u);
    EXPECT_EQ(t->context[0].value, "Ok(\"  \")");
  }
}

TEST(ObjectParser, DictionariesAreTolerant) {
  struct Case {
    const char* input;
    std::vector<std::pair<std::string, Primitive>> entries;
  };
  // A repeated key takes the later value, a stray token between entries is skipped, and a key
  // whose value cannot be parsed is dropped. "<< /A 1" comes out empty because the 1 is followed
  // by the end of the data, where an integer fails, while "<< /A /B" keeps its entry. Keys are
  // compared after their escapes are decoded.
  const std::vector<Case> cases = {
      {"<< /A 1 /A 2 /B 3 >>", {{"A", I(2)}, {"B", I(3)}}},
      {"<< /A 1 stray /B 2 >>", {{"A", I(1)}, {"B", I(2)}}},
      {"<< 7 /B 1 >>", {{"B", I(1)}}},
      {"<< /A ) /B 1 >>", {{"B", I(1)}}},
      {"<< /A 1", {}},
      {"<< /A /B", {{"A", Nm("B")}}},
      {"<< /A 1 /B (x", {{"A", I(1)}}},
      {"<< /A#42 1 >>", {{"AB", I(1)}}},
      // One name in two spellings is one key.
      {"<< /A#42 1 /AB 2 >>", {{"AB", I(2)}}},
      {"<< /K [1 << /X /Y >>] >>", {{"K", Primitive(Array{I(1), Primitive([] {
                                                            Dictionary d;
                                                            d.insert(Name("X"),
                                                                     Primitive::name("Y"));
                                                            return d;
                                                          }())})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Lexer lx{std::string_view(c.input)};
    auto v = parse(lx);
    ASSERT_TRUE(v) << fmt_pdf_read_error(v.error());
    const auto* d = v->get_if<Dictionary>();
    ASSERT_NE(d, nullptr);
    // The sizes must match before the loop, which indexes the dictionary by the positions of the
    // expected entries. Order is checked as well.
    ASSERT_EQ(d->size(), c.entries.size()) << fmt_primitive(*v);
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(d->entry(i).key.text(), c.entries[i].first);
      EXPECT_EQ(d->entry(i).value, c.entries[i].second);
    }
  }
}

// Wraps the inner text in n levels: with n = 2, brackets and "1" it gives "[[1]]".
std::string nested(unsigned n, std::string_view open, std::string_view close,
                   std::string_view inner) {
  std::string s;
  for (unsigned i = 0; i < n; ++i) s += open;
  s += inner;
  for (unsigned i = 0; i < n; ++i) s += close;
  return s;
}

TEST(ObjectParser, DepthBudgetHoldsForArraysAndDictionaries) {
  {
    // Depth 1 and [[1]]: the inner "[" is skipped, its 1 joins the outer
    // array, and the inner "]" closes it.
    Lexer lx{std::string_view("[[1]]")};
    auto v = parse(lx, kAny, 1);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, Primitive(Array{I(1)}));
    // The outer closing bracket, at index 4, stays unread.
    EXPECT_EQ(lx.pos(), 4u);
  }
  // Twenty levels fit; the 21st does not open.
  for (const auto& [open, close, inner] :
       {std::tuple{"[", "]", "1"}, std::tuple{"<</K ", ">>", "1"}}) {
    SCOPED_TRACE(open);
    const std::string twenty = nested(20, open, close, inner);
    Lexer ok{std::string_view(twenty)};
    auto v = parse(ok);
    ASSERT_TRUE(v);
    EXPECT_EQ(ok.pos(), twenty.size());
    // Walks down through the first array element or the "K" entry and counts the levels, so a
    // container that was silently skipped would show up as a smaller count.
    const Primitive* p = &*v;
    unsigned levels = 0;
    while (p->kind() == PrimitiveKind::Array || p->kind() == PrimitiveKind::Dictionary) {
      ++levels;
      p = p->get_if<Array>() ? &(*p->get_if<Array>())[0] : p->get_if<Dictionary>()->get("K");
    }
    EXPECT_EQ(levels, 20u);
    EXPECT_EQ(*p, I(1));
  }
  // A huge nesting and a huge budget from a careless caller: the clamp
  // keeps recursion bounded, and the parse ends.
  const std::string deep = nested(100000, "[", "]", "1");
  Lexer lx{std::string_view(deep)};
  // One level of recursion for each of 100,000 brackets could exhaust the stack. The result is
  // still an array, because a container with no budget left is tolerated inside its parent rather
  // than failing it.
  auto v = parse(lx, kAny, 1000000);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->kind(), PrimitiveKind::Array);
  const std::string deep_dicts = nested(100000, "<</K ", ">>", "1");
  Lexer ld{std::string_view(deep_dicts)};
  auto d = parse(ld, kAny, 1000000);
  ASSERT_TRUE(d);
}

struct StreamCase {
  const char* what;
  std::string input;  // the dictionary and what follows it
  std::string data;   // the bytes the range must cover
};

TEST(ObjectParser, StreamLengthRules) {
  // A Length is believed when "endstream" follows the bytes it covers; otherwise the data run to
  // the first "endstream". Lengths of 3, 9 and 99999 therefore all end up with the same five
  // bytes. The 11-byte row needs its true Length, since a scan would stop at the start of the
  // data.
  const std::string data5 = "stream\nabcde\nendstream";
  const std::vector<StreamCase> cases = {
      {"true Length", "<< /Length 5 >> " + data5, "abcde"},
      {"short Length", "<< /Length 3 >> " + data5, "abcde"},
      {"long Length", "<< /Length 9 >> " + data5, "abcde"},
      {"Length past the end", "<< /Length 99999 >> " + data5, "abcde"},
      {"no Length", "<< >> " + data5, "abcde"},
      {"CR LF before endstream", "<< >> stream\r\nabcde\r\nendstream", "abcde"},
      {"CR before endstream", "<< >> stream\nabcde\rendstream", "abcde"},
      {"true Length over data holding endstream", "<< /Length 11 >> stream\nendstreamxy\nendstream",
       "endstreamxy"},
      {"empty data", "<< /Length 0 >> stream\nendstream", ""},
      {"lone CR after stream", "<< /Length 5 >> stream\rabcde\nendstream", "abcde"},
      {"comment before stream", "<< /Length 5 >> %c\nstream\nabcde\nendstream", "abcde"},
      {"spaces before the LF after stream", "<< /Length 5 >> stream  \nabcde\nendstream", "abcde"},
      {"a tab and a space before CR LF, no Length", "<< >> stream\t \r\nabcde\nendstream", "abcde"},
  };
  // A nonzero base tells the two kinds of position apart: the stream's range holds file offsets,
  // while the lexer position is an index into the input. The checks below subtract the base to
  // convert.
  constexpr std::uint64_t kOffset = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Lexer lx{std::string_view(c.input), kOffset};
    // The context names the object the stream belongs to, and the id is stored in the stream. The
    // null member means that nothing is decrypted.
    const ParseContext ctx{{7, 0}, nullptr};
    auto v = parse(lx, kAny, kParseDepth, &ctx);
    ASSERT_TRUE(v) << fmt_pdf_read_error(v.error());
    const auto* s = v->get_if<PdfStream>();
    ASSERT_NE(s, nullptr);
    const auto& in_file = std::get<StreamInFile>(s->inner);
    EXPECT_EQ(in_file.id, (PlainRef{7, 0}));
    // The data start after the keyword, any spaces or tabs, and LF or CR LF.
    std::size_t eol = c.input.find("stream") + 6;
    while (c.input[eol] == ' ' || c.input[eol] == '\t') ++eol;
    eol += c.input.compare(eol, 2, "\r\n") == 0 ? 2 : 1;
    EXPECT_EQ(in_file.file_range.start, kOffset + eol);
    // The range must be in order before its length is computed, because the unsigned difference
    // would wrap.
    ASSERT_LE(in_file.file_range.start, in_file.file_range.end);
    EXPECT_EQ(c.input.substr(in_file.file_range.start - kOffset,
                             in_file.file_range.end - in_file.file_range.start),
              c.data);
    // The lexer stands after the "endstream" that ended the data.
    EXPECT_EQ(lx.pos(), in_file.file_range.end - kOffset +
                            c.input.substr(in_file.file_range.end - kOffset).find("endstream") + 9);
  }
}

TEST(ObjectParser, StreamFailures) {
  struct Case {
    const char* what;
    std::string input;
    K outer;
    K inner;
    std::string text;  // of the innermost error, when given
  };
  // A direct Length of the wrong kind fails the whole stream, whereas a wrong integer is repaired
  // by the scan. In the row with data starting with "endstream", a Length of 5 lands inside the
  // data, so the scan runs and stops at once; the token there is "endstreamxy", which is the
  // unexpected lexeme.
  const std::vector<Case> cases = {
      {"negative Length", "<< /Length -1 >> stream\nabc\nendstream", K::Try, K::UnexpectedPrimitive,
       "Expected primitive unsigned Integer or Reference, found primitive Integer instead."},
      {"real Length", "<< /Length 3.0 >> stream\nabc\nendstream", K::Try, K::UnexpectedPrimitive,
       "Expected primitive unsigned Integer or Reference, found primitive Number instead."},
      {"reference Length without resolver", "<< /Length 9 0 R >> stream\nabc\nendstream", K::Try,
       K::Reference, ""},
      {"no endstream", "<< /Length 3 >> stream\nabc\nend", K::Try, K::Eof, ""},
      // The scan stops at the first "endstream" even inside a longer token.
      {"wrong Length, data starting with endstream",
       "<< /Length 5 >> stream\nendstreamxy\nendstream", K::Try, K::UnexpectedLexeme, ""},
      {"data right after stream and a space", "<< >> stream abc\nendstream", K::Try, K::Other,
       "invalid whitespace"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Lexer lx{std::string_view(c.input)};
    const ParseContext ctx{{7, 0}, nullptr};
    auto v = parse(lx, kAny, kParseDepth, &ctx);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().kind(), c.outer);
    EXPECT_EQ(innermost_error(v.error()).kind(), c.inner) << fmt_pdf_read_error(v.error());
    if (!c.text.empty()) {
      EXPECT_EQ(fmt_pdf_read_error(innermost_error(v.error())), c.text);
    }
    // The dictionary had already been read, but the position goes back to before it.
    EXPECT_EQ(lx.pos(), 0u);
  }
}

TEST(ObjectParser, ResolvedLength) {
  const std::string input = "<< /Length 9 0 R >> stream\nabcd\nendstream";
  std::vector<PlainRef> asked;
  // Records the references asked for and checks that nothing but an integer is allowed as the
  // answer.
  const ResolveObjectFn resolve = [&](PlainRef r, ParseFlags f) -> PdfResult<Primitive> {
    asked.push_back(r);
    EXPECT_EQ(f, ParseFlags(ParseFlags::INTEGER));
    return I(4);
  };
  Lexer lx{std::string_view(input)};
  const ParseContext ctx{{3, 0}, nullptr};
  auto v = parse_primitive_plain(lx, resolve, &ctx, kAny, kParseDepth);
  ASSERT_TRUE(v) << fmt_pdf_read_error(v.error());
  // The Length is looked up exactly once, with the reference as written.
  EXPECT_EQ(asked, (std::vector<PlainRef>{{9, 0}}));
  // The dictionary takes 19 bytes, then come a space, "stream" and the LF, so the data start at
  // 27. Four bytes of Length end them at 31.
  EXPECT_EQ(std::get<StreamInFile>(v->get_if<PdfStream>()->inner).file_range,
            (StreamFileRange{27, 31}));
  // A Length object that cannot be read as a non-negative integer is a bad
  // Length: the data run to the first endstream.
  const std::string wrong = "<< /Length 9 0 R >> stream\nab\nendstream";
  // The resolver may return a negative number or fail in different ways, and each leads to the
  // same scan. This differs from a negative Length written directly in the dictionary, which is an
  // error.
  const ResolveObjectFn unreadable[] = {
      [](PlainRef, ParseFlags) -> PdfResult<Primitive> { return I(-4); },
      [](PlainRef, ParseFlags) -> PdfResult<Primitive> {  // "9 0 obj 59endobj"
        return pdf_fail(E::PrimitiveNotAllowed{ParseFlags::INTEGER, ParseFlags::NUMBER});
      },
      [](PlainRef, ParseFlags) -> PdfResult<Primitive> {  // inside an object stream being read
        return pdf_fail(E::Other{"Recursive reference"});
      },
  };
  for (const ResolveObjectFn& r : unreadable) {
    Lexer lx2{std::string_view(wrong)};
    auto fallback = parse_primitive_plain(lx2, r, &ctx, kAny, kParseDepth);
    ASSERT_TRUE(fallback) << fmt_pdf_read_error(fallback.error());
    EXPECT_EQ(std::get<StreamInFile>(fallback->get_if<PdfStream>()->inner).file_range,
              (StreamFileRange{27, 29}));
  }
}

TEST(ObjectParser, StreamCutOffByTheEndEndsEveryContainerAroundIt) {
  // The stream's data has no "endstream": its parse fails at the end of the
  // data. Each container around it used to go on from where the stream
  // began, read its dictionary again and meet the stream again, one level
  // after the other: the Length was resolved 2^depth times. Now it is
  // resolved once, the containers end with the data and no member of the
  // stream's dictionary leaks into them.
  struct Case {
    const char* what;
    std::string wrapper;  // one level, repeated
    std::size_t levels;
  } cases[] = {
      {"arrays in dictionaries", "<< /K [ ", 8},
      {"dictionaries", "<< /K ", 12},
      {"arrays", "[ ", 12},
  };
  const ParseContext ctx{{1, 0}, nullptr};
  for (const Case& c : cases) {
    std::string input;
    for (std::size_t i = 0; i < c.levels; ++i) input += c.wrapper;
    input += "<< /Length 9 0 R /Leak 1 >> stream\nab";
    std::size_t resolved = 0;
    const ResolveObjectFn resolve = [&](PlainRef, ParseFlags) -> PdfResult<Primitive> {
      ++resolved;
      // A Length of 100 reaches past the end of the data, so it cannot be believed and the parser
      // has to scan for an "endstream" that is not there.
      return I(100);
    };
    Lexer lx{std::string_view(input)};
    auto v = parse_primitive_plain(lx, resolve, &ctx, kAny, kParseDepth);
    EXPECT_LE(resolved, 1u) << c.what;
    ASSERT_TRUE(v) << c.what << ": " << fmt_pdf_read_error(v.error());
    // The whole input counts as consumed, so nothing after the cut is parsed a second time by an
    // outer container.
    EXPECT_EQ(lx.pos(), input.size()) << c.what;
    EXPECT_EQ(fmt_primitive(*v).find("Leak"), std::string::npos) << c.what << ": " << fmt_primitive(*v);
  }
}

TEST(ObjectParser, FindEndstream) {
  struct Case {
    const char* data;
    std::optional<std::size_t> length;
  };
  // The result is the data length, with at most one line end before the keyword taken off:
  // "x\n\nendstream" gives 2, since the first LF belongs to the data. The search leaves the lexer
  // in place, so the caller has to move it.
  const std::vector<Case> cases = {
      {"abc\r\nendstream", 3}, {"abc\nendstream", 3}, {"abc\rendstream", 3},
      {"abcendstream", 3},     {"\nendstream", 0},    {"endstream", 0},
      {"endstrea", {}},        {"abc", {}},           {"x\n\nendstream", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    Lexer lx{std::string_view(c.data)};
    auto n = find_endstream(lx);
    EXPECT_EQ(n.has_value(), c.length.has_value());
    if (n && c.length) {
      EXPECT_EQ(*n, *c.length);
    }
    EXPECT_EQ(lx.pos(), 0u);
  }
}

TEST(ObjectParser, StringsAreDecryptedOnlyWithAContext) {
  Decryptor d;
  d.method = CryptMethod::V2;
  d.key = std::vector<std::uint8_t>(16, 9);
  d.key_size = 16;
  // Encrypt "hello" for object 4 0 by decrypting it (RC4 is symmetric).
  std::vector<std::uint8_t> cipher = {'h', 'e', 'l', 'l', 'o'};
  // The cipher bytes replace the plain ones in place. Object number 4 and generation 0 go into the
  // key, so they must match the id in the context below or the text will not come back.
  ASSERT_TRUE(decrypt_object_data(d, 4, 0, cipher));
  // A hex string can hold whatever bytes the cipher produces, while a literal string would need
  // parentheses and backslashes escaped.
  std::string hex = "<";
  for (const auto b : cipher) hex += fmt::format("{:02X}", b);
  hex += ">";
  const ParseContext ctx{{4, 0}, &d};
  Lexer lx{std::string_view(hex)};
  auto v = parse(lx, kAny, kParseDepth, &ctx);
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, Primitive::string("hello"));
  // Without a context the same input yields the encrypted bytes unchanged.
  Lexer plain{std::string_view(hex)};
  auto raw = parse(plain);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->get_if<PdfString>()->to_vec(), cipher);
  // Decryption reaches into arrays and dictionaries of the object.
  const std::string in_dict = "<< /T [" + hex + "] >>";
  // The context reaches nested values, so a caller must not decrypt the strings again after
  // parsing the object.
  Lexer ld{std::string_view(in_dict)};
  auto dv = parse(ld, kAny, kParseDepth, &ctx);
  ASSERT_TRUE(dv);
  EXPECT_EQ((*dv->get_if<Dictionary>()->get("T")->get_if<Array>())[0], Primitive::string("hello"));
}

TEST(ObjectParser, DamagedInputEndsInsideTheBuffer) {
  // Random bytes drawn from PDF syntax, parsed object after object the way
  // a scan would (skipping a token after each failure), with a context so
  // that streams are framed too.
  const std::string alphabet = "<<>>[](){}/#%0123456789.-+Rstreamendobj \n\r\t";
  std::uint32_t seed = 12345;
  const auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  const ParseContext ctx{{1, 0}, nullptr};
  for (int round = 0; round < 300; ++round) {
    std::string data(next() % 400, ' ');
    for (auto& ch : data) ch = alphabet[next() % alphabet.size()];
    Lexer lx{std::string_view(data)};
    for (int steps = 0; steps < 10000; ++steps) {
      const std::size_t before = lx.pos();
      auto v = parse(lx, kAny, kParseDepth, &ctx);
      ASSERT_LE(lx.pos(), data.size());
      // After a failure the lexer has not moved, so one token is skipped by hand; when none is
      // left, the round ends.
      if (!v && !lexer_next(lx)) break;
      // A success that consumed nothing would repeat forever, so it ends the round too.
      if (v && lx.pos() == before) break;
    }
  }
  // Many streams whose data scan ends at the same damaged "endstream": each
  // one fails after the scan, so the scan result must be reused.
  std::string many;
  // Each of the 20,000 streams has no Length and scans to the one "endstreamx" at the end. Over
  // 240,000 bytes, separate scans would read some 2.4 billion bytes in total, while a remembered
  // result needs a single pass.
  for (int i = 0; i < 20000; ++i) many += "[<<>>stream\n";
  many += "endstreamx";
  Lexer lx{std::string_view(many)};
  auto v = parse(lx, kAny, kParseDepth, &ctx);
  // The failed streams do not fail the arrays around them, so the outermost array is still
  // returned.
  ASSERT_TRUE(v);
  EXPECT_EQ(v->kind(), PrimitiveKind::Array);
}

}  // namespace
}  // namespace ofd::pdf::pdf_object_parser_test
