// Tokens of the text value forms (boxes, matrices, number arrays, points,
// delta lists, path data) and the two token grammars they share.
//
// A value text is cut at Unicode white space (U+0009..U+000D, U+0020, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000);
// empty pieces are dropped. A comma is an ordinary character, so "1,2" is a
// single token. Tokens are views into the caller's text; nothing is copied.
// The white-space set is the XML layer's (Unicode White_Space), so a value
// trimmed by child_text and a value cut here agree on what is space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ofd::detail {

// The byte length of the white-space character that starts at text[pos], or
// 0 when the character there is not white space (or pos is past the end).
std::size_t whitespace_length_at(std::string_view text, std::size_t pos);

// Walks the tokens of a text from left to right.
//   TokenCursor c(" 1  2\t3 ");  c.next() -> "1", "2", "3", then none.
class TokenCursor {
 public:
  explicit TokenCursor(std::string_view text) : text_(text) {}

  // The next token, or none at the end of the text.
  std::optional<std::string_view> next();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A whole token read as a decimal floating-point literal: optional sign, then
// digits with an optional "." (digits may be missing on one side only) and an
// optional exponent (e/E, optional sign, at least one digit), or one of inf,
// infinity, nan in any letter case. The value is the nearest double (an
// overflowing literal gives an infinity, an underflowing one a zero). Hex
// forms, digit separators and decimal commas are not numbers.
std::optional<double> number_from_token(std::string_view token);

// A whole token read as an unsigned 64-bit decimal: optional "+", then one or
// more digits whose value fits 64 bits. A "-", any other character or an
// overflow gives none.
std::optional<std::uint64_t> unsigned_from_token(std::string_view token);

}  // namespace ofd::detail
