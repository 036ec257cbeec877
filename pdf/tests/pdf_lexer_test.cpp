// Lexer: token cutting, cursor movement, number tokens, string byte readers
// and cross-reference stream fields.
#include "pdf/core/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ofd::pdf::pdf_lexer_test {
namespace {

using E = PdfReadError;

// All tokens of the data, in order, until the first failure.
std::vector<std::string> tokens_of(std::string_view data) {
  // The error that ends the loop is dropped, so a test built on this helper sees which tokens came
  // out but not why lexing stopped.
  Lexer lx(data);
  std::vector<std::string> out;
  while (auto t = lexer_next(lx)) out.emplace_back(t->as_chars());
  return out;
}

struct TokenCase {
  const char* what;
  std::string data;
  std::vector<std::string> tokens;
};

TEST(LexerTokens, TableOfTokenRules) {
  // A "%" with a line end somewhere after it hides the text up to that line end, and CR alone
  // counts as one. With no line end left, just the "%" is skipped: "%abc def" gives "abc" and
  // "def". The NUL row passes its length explicitly because a plain C string would be cut at the
  // zero byte.
  const std::vector<TokenCase> cases = {
      {"double angle brackets", "<<>>", {"<<", ">>"}},
      {"three opening angle brackets", "<<<", {"<<", "<"}},
      {"angle bracket then hex digit", "<4F>", {"<", "4F", ">"}},
      {"names split at slash", "/Type/Page", {"/Type", "/Page"}},
      {"name keeps its number sign", "/A#20B", {"/A#20B"}},
      {"lone slash", "/ x", {"/", "x"}},
      {"slash before delimiter", "/[", {"/", "["}},
      {"reference", "12 0 R", {"12", "0", "R"}},
      {"exponent text is one token", "1.5e3", {"1.5e3"}},
      {"form feed is a token byte", "1\f2", {"1\f2"}},
      {"comment to LF", "% note\ntrue", {"true"}},
      {"CR ends a comment", "%a\rb\nc", {"b", "c"}},
      {"CR LF ends a comment", "%a\r\nb", {"b"}},
      {"CR-only lines: header, object, end marker, update",
       "%PDF-1.4\r%\xE2\xE3\r1 0 obj\r<< /A 1 % note\r/B 2 >>\r%%EOF\r2 0 obj\n",
       {"1", "0", "obj", "<<", "/A", "1", "/B", "2", ">>", "2", "0", "obj"}},
      {"percent without any line end", "%abc def", {"abc", "def"}},
      {"comments in a row", "%x\n %y\n  z", {"z"}},
      {"delimiters are single", "[(){}]", {"[", "(", ")", "{", "}", "]"}},
      {"NUL is whitespace", std::string("a\0b", 3), {"a", "b"}},
      {"regular run stops at delimiter", "abc(def", {"abc", "(", "def"}},
      {"high bytes are regular", "\xC3\xA9x y", {"\xC3\xA9x", "y"}},
      {"name stops at percent", "/A%c\nB", {"/A", "B"}},
      {"only whitespace", " \t\r\n", {}},
      {"comment running to the end", "x %tail", {"x", "tail"}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_of(c.data), c.tokens) << c.what;
}

TEST(LexerTokens, PeekDoesNotMoveAndTokensCarryFileOffsets) {
  // The second argument is the file offset of the first byte. Positions from pos() count from the
  // start of the data, while file_offset and file_pos() add this base: "12" starts at index 2 and
  // so reports 1002.
  Lexer lx(std::string_view("  12 0 R"), 1000);
  auto peek = lexer_next_token(lx);
  ASSERT_TRUE(peek);
  EXPECT_EQ(peek->first.as_chars(), "12");
  EXPECT_EQ(peek->first.file_offset, 1002u);
  // The second member is the index just after the token: two spaces plus two digits make 4. A
  // caller can store it to accept the token it peeked at.
  EXPECT_EQ(peek->second, 4u);
  EXPECT_EQ(lx.pos(), 0u);
  // This reader peeks as well; the position is still 0 afterwards.
  EXPECT_EQ(lexer_next_or_empty(lx).as_chars(), "12");
  EXPECT_EQ(lx.pos(), 0u);

  ASSERT_TRUE(lexer_next(lx));
  EXPECT_EQ(lx.pos(), 4u);  // whitespace after a token stays unread
  EXPECT_EQ(lx.file_pos(), 1004u);
}

TEST(LexerTokens, EndOfDataIsEofAndLeavesThePosition) {
  Lexer lx(std::string_view("x %c\n  "));
  ASSERT_TRUE(lexer_next(lx));
  // The position is 1, just after "x". Looking for the next token passes over the comment and the
  // spaces, but that progress must be discarded when nothing is found, so a caller can retry or
  // report from the same place.
  const std::size_t at = lx.pos();
  EXPECT_EQ(lexer_next(lx).error(), PdfReadError(E::Eof{}));
  EXPECT_EQ(lx.pos(), at);
  const Substr empty = lexer_next_or_empty(lx);
  EXPECT_TRUE(empty.empty());
  // Even the empty token carries an offset, the current position, so code that reports where a
  // token began needs no special case at the end.
  EXPECT_EQ(empty.file_offset, at);
}

TEST(LexerTokens, ManyCommentsWithoutLineEndsStayLinear) {
  // Every "%" with no line end after it used to rescan to the end.
  std::string data;
  // This makes 600,000 bytes with no line end. Scanning from each "%" to the end would cost about
  // 200,000 times 300,000 steps on average, which is why the lexer has to remember that no line
  // end follows. Each "%a " yields the single token "a".
  for (int i = 0; i < 200000; ++i) data += "%a ";
  Lexer lx(data);
  std::size_t n = 0;
  while (lexer_next(lx)) ++n;
  EXPECT_EQ(n, 200000u);
}

TEST(LexerExpect, MismatchMovesPastTheTokenAndReportsIt) {
  Lexer lx(std::string_view("endobj obj"), 50);
  EXPECT_TRUE(lexer_expect(lx, "endobj"));
  // The mismatching token is consumed: "obj" ends at index 10, and the lexer stays there. A caller
  // that wants to try another keyword must restore the position itself.
  const auto r = lexer_expect(lx, "endstream");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), PdfReadError(E::UnexpectedLexeme{10, "obj", "endstream"}))
      << "the position within the lexed data, not the file";
  EXPECT_EQ(lx.pos(), 10u);
  EXPECT_EQ(lexer_expect(lx, "x").error(), PdfReadError(E::Eof{}));
}

TEST(LexerCursor, BackTokenAndSeekBack) {
  Lexer lx(std::string_view("startxref\n1234\n%%EOF\n"));
  // Backward reading starts from the end, as a reader looking for the last cross-reference offset
  // would. The final newline is skipped, then the token runs back to index 15. "%" does not start
  // a comment in this direction, so "%%EOF" comes out whole.
  lexer_set_pos(lx, lx.data().size());
  EXPECT_EQ(lexer_back_token(lx).as_chars(), "%%EOF");
  EXPECT_EQ(lx.pos(), 15u);
  EXPECT_EQ(lexer_back_token(lx).as_chars(), "1234");

  lexer_set_pos(lx, lx.data().size());
  // The result is the text between the end of the match and the old position, and the lexer moves
  // to the end of the match: "startxref" fills indexes 0 to 8, so the position becomes 9.
  const auto tail = lexer_seek_back(lx, "startxref");
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->as_chars(), "\n1234\n%%EOF\n");
  EXPECT_EQ(lx.pos(), 9u);
  // A failed search leaves the position alone, so several keywords can be tried in turn from the
  // same place.
  EXPECT_EQ(lexer_seek_back(lx, "trailer").error(), PdfReadError(E::NotFound{"trailer"}));
  EXPECT_EQ(lx.pos(), 9u);

  // Delimiters do not end the backward run; only whitespace before: 0.
  Lexer lx2(std::string_view("  a/b<<c"));
  lexer_set_pos(lx2, 8);
  EXPECT_EQ(lexer_back_token(lx2).as_chars(), "a/b<<c");
  EXPECT_EQ(lexer_back_token(lx2).as_chars(), "");
  EXPECT_EQ(lx2.pos(), 0u);

  // The last occurrence ending at or before the position wins.
  Lexer lx3(std::string_view("ab ab ab"));
  // The copies of "ab" end at 2, 5 and 8. From position 7 the last one is cut off, so the match is
  // the one ending at 5.
  lexer_set_pos(lx3, 7);
  ASSERT_TRUE(lexer_seek_back(lx3, "ab"));
  EXPECT_EQ(lx3.pos(), 5u);
}

TEST(LexerCursor, ReadNNeverReachesTheLastByte) {
  struct Case {
    std::size_t start, n;
    std::string bytes;
    std::size_t pos_after;
  };
  // With five bytes the furthest readable end is index 4, so asking for 10 bytes from 0 gives
  // "abcd". From index 4 one byte is left, but it is the last one and the read is empty. For the
  // huge count, 1 plus the largest size_t would wrap to 0, so the end must be bounded without a
  // plain addition.
  const std::vector<Case> cases = {
      {0, 10, "abcd", 4},  // 5-byte buffer: the last byte is never included
      {0, 2, "ab", 2},
      {0, 5, "abcd", 4},
      {3, 1, "d", 4},
      {4, 3, "", 4},
      {5, 3, "", 5},                                // at the end: empty, nothing moves
      {1, static_cast<std::size_t>(-1), "bcd", 4},  // huge n does not wrap
  };
  for (const auto& c : cases) {
    Lexer lx(std::string_view("abcde"), 100);
    lexer_set_pos(lx, c.start);
    const Substr got = lexer_read_n(lx, c.n);
    EXPECT_EQ(got.as_chars(), c.bytes) << c.start << "+" << c.n;
    EXPECT_EQ(lx.pos(), c.pos_after) << c.start << "+" << c.n;
  }
  // A limit of size minus one would wrap around for an empty buffer; the read must give an empty
  // result instead.
  Lexer empty(std::string_view(""));
  EXPECT_TRUE(lexer_read_n(empty, 3).empty());

  Lexer lx(std::string_view("abcde"));
  // A target past the end is clamped to the size. The return value is the text between the old and
  // new positions in either direction: 0 to 5 gives "abcde", and going back from 5 to 2 gives
  // "cde".
  EXPECT_EQ(lexer_set_pos(lx, 99).as_chars(), "abcde");
  EXPECT_EQ(lx.pos(), 5u);
  EXPECT_EQ(lexer_set_pos(lx, 2).as_chars(), "cde");
  // The end index is exclusive, and an end past the data is clamped: 4 to 50 becomes 4 to 5 and
  // gives "e".
  EXPECT_EQ(new_substr(lx, 1, 3).as_chars(), "bc");
  EXPECT_EQ(new_substr(lx, 4, 50).as_chars(), "e");
}

TEST(LexerStreamData, LineEndAfterTheKeyword) {
  struct Case {
    std::string data;
    std::optional<std::size_t> start;
    std::optional<PdfReadError> error;
  };
  // The start is the index of the first data byte. In the second row it is 2 spaces, 6 letters and
  // CR LF, which make 10. A CR as the last byte counts as end of data, because what follows it is
  // not there to read.
  const std::vector<Case> cases = {
      {"stream\nDATA", 7, std::nullopt},
      {"  stream\r\nDATA", 10, std::nullopt},
      {"stream\rD", 7, std::nullopt},  // a lone CR, as some producers write
      {"%c\nstream\nD", 10, std::nullopt},  // a comment before the keyword
      // Spaces and tabs before the line end, as some producers write them.
      {"stream \nD", 8, std::nullopt},
      {"stream\t \r\nD", 10, std::nullopt},
      {"stream  \rD", 9, std::nullopt},
      // Any other byte after the keyword may be the data's first.
      {"streamD\nD", std::nullopt, E::Other{"invalid whitespace"}},
      {"stream x\nD", std::nullopt, E::Other{"invalid whitespace"}},
      {"stream \f\nD", std::nullopt, E::Other{"invalid whitespace"}},
      {"stream  ", std::nullopt, E::Eof{}},
      {"stream \r", std::nullopt, E::Eof{}},
      {"stream\r", std::nullopt, E::Eof{}},
      {"stream", std::nullopt, E::Eof{}},
      {"   ", std::nullopt, E::Eof{}},
      // The keyword itself is not checked.
      {"xxxxxx\nD", 7, std::nullopt},
  };
  for (const auto& c : cases) {
    Lexer lx(c.data);
    const auto r = lexer_enter_stream_data(lx);
    if (c.start) {
      ASSERT_TRUE(r) << c.data;
      EXPECT_EQ(lx.pos(), *c.start);
    } else {
      ASSERT_FALSE(r) << c.data;
      EXPECT_EQ(r.error(), *c.error);
      // After a failure the lexer must be back at the start, even when the keyword itself was
      // read.
      EXPECT_EQ(lx.pos(), 0u);
    }
  }
}

TEST(LexerNumbers, IntegerTokensWrapOrFail) {
  auto i32 = [](std::string_view s) {
    return lexeme_to_i32(
        Substr{std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), 0});
  };
  auto parse = [](NumberParseFailure f) { return pdf_fail(PdfReadError(E::Parse{f})); };
  // Values that fit 64 bits are cut to their low 32: 4294967297 is 2^32 + 1 and gives 1, and
  // 9223372036854775807 has its low 32 bits all set and gives -1. Twenty nines exceed 64 bits and
  // fail. With an "x" after them the overflow is still reported, as it is met first.
  const std::vector<std::pair<std::string, PdfResult<std::int32_t>>> cases = {
      {"-0", 0},
      {"+7", 7},
      {"-2147483648", -2147483648},
      {"2147483647", 2147483647},
      {"2147483648", -2147483648},  // low 32 bits of the 64-bit value
      {"4294967297", 1},
      {"-4294967297", -1},
      {"9223372036854775807", -1},
      {std::string(20, '9'), parse(NumberParseFailure::IntPosOverflow)},
      {"-" + std::string(20, '9'), parse(NumberParseFailure::IntNegOverflow)},
      {"", parse(NumberParseFailure::IntEmpty)},
      {"-", parse(NumberParseFailure::IntInvalidDigit)},
      {"+", parse(NumberParseFailure::IntInvalidDigit)},
      {"1.5", parse(NumberParseFailure::IntInvalidDigit)},
      {"--7", parse(NumberParseFailure::IntInvalidDigit)},
      // The first failure from the left decides.
      {std::string(20, '9') + "x", parse(NumberParseFailure::IntPosOverflow)},
      {"\xFF", pdf_fail(PdfReadError(E::Encoding{Utf8Error{0, 1}}))},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(i32(text), want) << text;
  EXPECT_EQ(fmt_pdf_read_error(i32(std::string(20, '9')).error()),
            "Error parsing from string, caused by\n  number too large to fit in target type");
}

TEST(LexerNumbers, UnsignedTokens) {
  auto u64 = [](std::string_view s) {
    return lexeme_to_u64(
        Substr{std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), 0});
  };
  auto parse = [](NumberParseFailure f) { return pdf_fail(PdfReadError(E::Parse{f})); };
  // Unlike the signed reader, nothing wraps here: 2^64 - 1 is accepted and the next value fails. A
  // leading "+" is allowed, while "-" counts as an invalid digit, so negative numbers never turn
  // into large ones.
  const std::vector<std::pair<std::string, PdfResult<std::uint64_t>>> cases = {
      {"0", 0u},
      {"+12", 12u},
      {"4294967296", 4294967296u},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", parse(NumberParseFailure::IntPosOverflow)},
      {"-1", parse(NumberParseFailure::IntInvalidDigit)},
      {"", parse(NumberParseFailure::IntEmpty)},
      {"+", parse(NumberParseFailure::IntInvalidDigit)},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(u64(text), want) << text;
}

TEST(LexerNames, LenientTextWithoutEscapes) {
  // "#42" stays as four-character name text with its "A", since the lexer leaves escapes alone;
  // the object parser turns "/A#42C" into "ABC". The byte 0xFF is not valid UTF-8 and becomes the
  // replacement character, EF BF BD.
  const std::vector<std::uint8_t> bytes = {'A', '#', '4', '2', 0xFF};
  EXPECT_EQ(name_from_bytes(bytes), Name("A#42\xEF\xBF\xBD"));
  EXPECT_EQ(lexeme_to_string(Substr{bytes, 0}), "A#42\xEF\xBF\xBD");
}

// Runs a string reader to its end; returns the bytes and the count consumed,
// or the error.
template <class Reader, class Next>
std::pair<PdfResult<std::string>, std::size_t> read_all(std::string_view data, Next next) {
  Reader r{std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())};
  std::string out;
  for (;;) {
    // A reader has three outcomes: an error, an empty optional at the closing delimiter, or a
    // byte. The error must be tested before the optional is looked into.
    auto b = next(r);
    if (!b) return {pdf_fail(b.error()), r.pos};
    if (!*b) return {out, r.pos};
    out += static_cast<char>(**b);
  }
}

TEST(LexerStrings, LiteralStringBytes) {
  struct Case {
    std::string after_paren;
    PdfResult<std::string> bytes;
    std::size_t consumed;  // when the string ends
  };
  const PdfResult<std::string> eof = pdf_fail(PdfReadError(E::Eof{}));
  // An octal escape takes at most three digits: "\1010" is octal 101, which is "A", followed by
  // "0". Its value is cut to eight bits, so octal 777, or 511, gives 255 and octal 400, or 256,
  // gives 0. A backslash before a line end removes both, and a pair in either order counts as one
  // line end.
  const std::vector<Case> cases = {
      {"a(b)c)rest", "a(b)c", 6},
      {"\\q)", "q", 3},
      {"\\101)", "A", 5},
      {"\\1010)", "A0", 6},
      {"\\7x)", "\x07x", 4},
      {"\\777)", "\xFF", 5},
      {"\\400)", std::string(1, '\0'), 5},
      {"\\n\\r\\t\\b\\f\\(\\)\\\\)", "\n\r\t\b\f()\\", 17},
      {"a\\\r\nb)", "ab", 6},
      {"a\\\n\rb)", "ab", 6},
      {"a\\\nb)", "ab", 5},
      {"a\r\nb)", "a\r\nb", 5},  // line ends inside are kept
      {"\\1", eof, 0},           // a single octal digit as the last byte
      {"\\12", eof, 0},
      {"abc", eof, 0},
      {"\\", eof, 0},
      {")", "", 1},
  };
  for (const auto& c : cases) {
    const auto [got, used] = read_all<LiteralStringReader>(c.after_paren, literal_string_next_byte);
    EXPECT_EQ(got, c.bytes) << c.after_paren;
    // The count is compared for successful rows alone; in the failing rows the 0 is just a filler.
    if (c.bytes) {
      EXPECT_EQ(used, c.consumed) << c.after_paren;
    }
  }
}

TEST(LexerStrings, HexStringBytes) {
  struct Case {
    std::string after_angle;
    PdfResult<std::string> bytes;
    std::size_t consumed;
  };
  const PdfResult<std::string> eof = pdf_fail(PdfReadError(E::Eof{}));
  // A missing last digit counts as 0, so "ABC" gives AB C0. In a HexDecode error the number counts
  // bytes up to and including the bad one: 2 for "4G", 1 for "G4". A bad digit outranks the end of
  // data, so "G" alone is a HexDecode error while "4" alone is Eof.
  const std::vector<Case> cases = {
      {"48 65 6C>", "\x48\x65\x6C", 9},
      {"ABC>", "\xAB\xC0", 4},
      {"abc>x", "\xAB\xC0", 4},
      {"\f4\t1\r\n>", "A", 7},  // form feed is whitespace here
      {">", "", 1},
      {"4G>", pdf_fail(PdfReadError(E::HexDecode{2, {'4', 'G'}})), 0},
      {"G4>", pdf_fail(PdfReadError(E::HexDecode{1, {'G', '4'}})), 0},
      {"G", pdf_fail(PdfReadError(E::HexDecode{1, {'G', 0}})), 0},
      {std::string("4\0", 2) + ">", pdf_fail(PdfReadError(E::HexDecode{2, {'4', 0}})), 0},
      {"41", eof, 0},
      {"4", eof, 0},
      {"", eof, 0},
      {"  ", eof, 0},
  };
  for (const auto& c : cases) {
    const auto [got, used] = read_all<HexStringReader>(c.after_angle, hex_string_next_byte);
    EXPECT_EQ(got, c.bytes) << c.after_angle;
    if (c.bytes) {
      EXPECT_EQ(used, c.consumed) << c.after_angle;
    }
  }
}

TEST(LexerXrefField, BigEndianFieldsOfARow) {
  const std::vector<std::uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  std::span<const std::uint8_t> row(bytes);
  // A zero-width field reads as 0 and takes no bytes. The next read takes 01 02, which is 1 * 256
  // + 2 = 258.
  EXPECT_EQ(read_xref_field(0, row), 0u);
  EXPECT_EQ(row.size(), 9u);
  EXPECT_EQ(read_xref_field(2, row), 258u);
  EXPECT_EQ(read_xref_field(1, row), 3u);
  // Six bytes are left, yet the message is about the width, so the width limit is checked before
  // the remaining size. The read of six bytes that follows shows that the refusal consumed
  // nothing.
  EXPECT_EQ(read_xref_field(9, row).error(),
            PdfReadError(E::Other{"xref stream entry has invalid width 9"}));
  EXPECT_EQ(read_xref_field(6, row), 0x040506070809u);
  EXPECT_TRUE(row.empty());

  std::span<const std::uint8_t> two(bytes.data(), 2);
  EXPECT_EQ(read_xref_field(3, two).error(),
            PdfReadError(E::Other{"xref stream entry has width 3 but only 2 bytes left to read"}));
  EXPECT_EQ(two.size(), 2u);

  const std::vector<std::uint8_t> ff(8, 0xFF);
  std::span<const std::uint8_t> full(ff);
  EXPECT_EQ(read_xref_field(8, full), 0xFFFFFFFFFFFFFFFFu);
}

}  // namespace
}  // namespace ofd::pdf::pdf_lexer_test

namespace ofd::pdf::pdf_lexer_test {
namespace {

// Damaged input: random bytes drawn mostly from the lexer's special bytes.
// Every reader must end, move forward on success, and stay inside the data.
TEST(LexerRobustness, RandomBytesAlwaysTerminateInsideTheBuffer) {
  const std::string alphabet = std::string("%()/<>[]{}\\\r\n\t \f#0179AFafgz.+-", 31) + '\0';
  // The seed is fixed, so the same inputs come up in each run and a failing round can be repeated.
  std::uint32_t rng = 7;
  auto next = [&] {
    rng = rng * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so they are dropped before the
    // remainder is taken.
    return rng >> 8;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string data(next() % 64, ' ');
    for (auto& c : data) {
      c = next() % 8 == 0 ? static_cast<char>(next() & 0xFF) : alphabet[next() % alphabet.size()];
    }
    const auto* base = reinterpret_cast<const std::uint8_t*>(data.data());
    Lexer lx(data);
    std::size_t steps = 0;
    for (;;) {
      const std::size_t before = lx.pos();
      auto t = lexer_next(lx);
      if (!t) {
        // Failure must not move the lexer, and on success the position has to grow. Together these
        // keep a caller's token loop from spinning in place.
        ASSERT_EQ(lx.pos(), before);
        break;
      }
      ASSERT_GT(lx.pos(), before);
      ASSERT_FALSE(t->empty());
      // Tokens are views into the data, not copies, so both ends must lie within the buffer.
      ASSERT_GE(t->slice.data(), base);
      ASSERT_LE(t->slice.data() + t->size(), base + data.size());
      ASSERT_LE(++steps, data.size());
    }
    // Each offset serves as a string start, the empty tail included, so the readers also meet
    // input that begins in the middle of an escape or a digit pair.
    for (std::size_t start = 0; start <= data.size(); ++start) {
      const auto rest = std::span(base + start, data.size() - start);
      LiteralStringReader lit{rest};
      for (std::size_t n = 0;; ++n) {
        auto b = literal_string_next_byte(lit);
        ASSERT_LE(lit.pos, rest.size());
        if (!b || !*b) break;
        // A produced byte uses up at least one input byte, so a reader that yields more than the
        // remaining size is not advancing.
        ASSERT_LE(n, rest.size());
      }
      HexStringReader hex{rest};
      for (std::size_t n = 0;; ++n) {
        auto b = hex_string_next_byte(hex);
        ASSERT_LE(hex.pos, rest.size());
        if (!b || !*b) break;
        ASSERT_LE(n, rest.size());
      }
    }
    Lexer back(data);
    lexer_set_pos(back, data.size());
    // Each backward step must move by at least one byte until 0 is reached; otherwise the count
    // passes the data size.
    for (std::size_t n = 0; back.pos() > 0; ++n) {
      lexer_back_token(back);
      ASSERT_LE(n, data.size());
    }
  }
}

}  // namespace
}  // namespace ofd::pdf::pdf_lexer_test
