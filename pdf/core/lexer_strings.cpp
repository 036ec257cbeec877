// Byte readers of literal "( ... )" and hexadecimal "< ... >" strings.
//
// The parser switches to these after the opening delimiter; each call
// yields one byte, the end of the string, or an error, and the reader's
// position tells the parser how far to move the lexer afterwards.
#include "pdf/core/lexer.h"

#include "pdf/core/hex_digit.h"

namespace ofd::pdf {

namespace {

constexpr bool is_octal(std::uint8_t b) {
  return b >= '0' && b <= '7';
}

// Hex strings have their own whitespace set: form feed counts, NUL does not.
constexpr bool is_hex_whitespace(std::uint8_t b) {
  return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20;
}

}  // namespace

StringByte literal_string_next_byte(LiteralStringReader& r) {
  const auto d = r.bytes;
  for (;;) {
    if (r.pos >= d.size()) return pdf_fail(PdfReadError::Eof{});
    const std::uint8_t b = d[r.pos++];
    if (b == '(') {
      ++r.depth;
      return std::optional<std::uint8_t>('(');
    }
    if (b == ')') {
      --r.depth;
      if (r.depth < 0) return std::optional<std::uint8_t>();
      return std::optional<std::uint8_t>(')');
    }
    if (b != '\\') return std::optional<std::uint8_t>(b);

    if (r.pos >= d.size()) return pdf_fail(PdfReadError::Eof{});
    const std::uint8_t e = d[r.pos++];
    switch (e) {
      case 'n':
        return std::optional<std::uint8_t>('\n');
      case 'r':
        return std::optional<std::uint8_t>('\r');
      case 't':
        return std::optional<std::uint8_t>('\t');
      case 'b':
        return std::optional<std::uint8_t>(0x08);
      case 'f':
        return std::optional<std::uint8_t>(0x0C);
      case '\r':
        if (r.pos < d.size() && d[r.pos] == '\n') ++r.pos;
        continue;  // an escaped line end joins the lines
      case '\n':
        if (r.pos < d.size() && d[r.pos] == '\r') ++r.pos;
        continue;
      default:
        break;
    }
    if (!is_octal(e)) return std::optional<std::uint8_t>(e);  // "\q" is "q"
    // One to three octal digits; the value wraps at 8 bits (\777 is 0xFF).
    std::uint8_t v = static_cast<std::uint8_t>(e - '0');
    for (int taken = 1; taken < 3; ++taken) {
      if (r.pos >= d.size()) return pdf_fail(PdfReadError::Eof{});
      if (!is_octal(d[r.pos])) break;
      v = static_cast<std::uint8_t>(v * 8 + (d[r.pos++] - '0'));
    }
    return std::optional<std::uint8_t>(v);
  }
}

StringByte hex_string_next_byte(HexStringReader& r) {
  const auto d = r.bytes;
  auto next_non_space = [&]() -> std::optional<std::uint8_t> {
    while (r.pos < d.size() && is_hex_whitespace(d[r.pos])) ++r.pos;
    if (r.pos >= d.size()) return std::nullopt;
    return d[r.pos++];
  };
  // The next digit or ">", bytes that are neither passed over when the
  // reading is lenient (the first one kept as the error strict reading
  // gives there: the bad byte and the one after it for a high half, the
  // high digit and the bad byte for a low half); none at the end of the
  // data. Strict reading returns the bad byte itself.
  auto next_digit = [&](std::optional<std::uint8_t> high_digit) -> std::optional<std::uint8_t> {
    for (;;) {
      const auto b = next_non_space();
      if (!b || *b == '>' || hex_digit_value(*b) >= 0 || !r.skip_non_digits) return b;
      if (!r.first_bad) {
        const std::uint8_t after = r.pos < d.size() ? d[r.pos] : 0;
        r.first_bad = PdfReadError(PdfReadError::HexDecode{
            r.pos, high_digit ? std::array<std::uint8_t, 2>{*high_digit, *b} : std::array<std::uint8_t, 2>{*b, after}});
      }
      ++r.skipped;
    }
  };
  if (r.pos >= d.size()) return pdf_fail(PdfReadError::Eof{});
  const auto first = next_digit(std::nullopt);
  if (!first) return pdf_fail(PdfReadError::Eof{});
  if (*first == '>') return std::optional<std::uint8_t>();
  const int high = hex_digit_value(*first);
  if (high < 0) {
    const std::uint8_t after = r.pos < d.size() ? d[r.pos] : 0;
    return pdf_fail(PdfReadError::HexDecode{r.pos, {*first, after}});
  }
  const auto second = next_digit(*first);
  if (!second) return pdf_fail(PdfReadError::Eof{});
  if (*second == '>') {
    // Odd number of digits: the missing one is 0; the ">" ends the next call.
    --r.pos;
    return std::optional<std::uint8_t>(static_cast<std::uint8_t>(high * 16));
  }
  const int low = hex_digit_value(*second);
  if (low < 0) return pdf_fail(PdfReadError::HexDecode{r.pos, {*first, *second}});
  return std::optional<std::uint8_t>(static_cast<std::uint8_t>(high * 16 + low));
}

}  // namespace ofd::pdf
