// Lexer: cuts PDF bytes into tokens, plus the small readers that work next
// to it (number tokens, literal and hexadecimal string bytes, and the
// fixed-width fields of cross-reference stream rows).
//
// The object parser drives the lexer for every object; the file layer
// drives it directly for startxref, classic cross-reference sections,
// trailers, object headers, object streams and content streams.
//
// Token rules (these are the reader's own and decide how damaged files
// read; they differ from ISO 32000 in places):
//   whitespace  NUL, TAB, LF, CR, SPACE. Form feed is NOT whitespace here:
//               it is an ordinary token byte.
//   delimiters  % ( ) / < > [ ] { }
//   comments    "%" up to the next line end, CR or LF. A "%" with no line
//               end anywhere after it is skipped alone and the rest is read
//               as tokens.
//   tokens      "<<" and ">>" are two-byte tokens, other delimiters one
//               byte; "/" starts a name token that keeps its "/" and runs
//               to whitespace or a delimiter; any other token is the run of
//               regular bytes.
//
// Positions: the lexer's position is an index into its buffer. Tokens and
// reported positions in errors carry file positions: the lexer's file offset
// (where the buffer starts in the file) plus the index.
//
// Tokens are views into the buffer: reading a token allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "pdf/core/error.h"
#include "pdf/core/name.h"

namespace ofd::pdf {

// A token: its bytes (a view into the lexer's buffer) and the absolute file
// offset of its first byte.
struct Substr {
  std::span<const std::uint8_t> slice;
  std::uint64_t file_offset = 0;

  std::string_view as_chars() const {
    return {reinterpret_cast<const char*>(slice.data()), slice.size()};
  }
  bool equals(std::string_view text) const { return as_chars() == text; }
  bool empty() const { return slice.empty(); }
  std::size_t size() const { return slice.size(); }
};

// A cursor over an immutable byte buffer (borrowed, never copied).
class Lexer {
 public:
  explicit Lexer(std::span<const std::uint8_t> data, std::uint64_t file_offset = 0)
      : data_(data), file_offset_(file_offset) {}
  explicit Lexer(std::string_view data, std::uint64_t file_offset = 0)
      : Lexer(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
              file_offset) {}

  std::span<const std::uint8_t> data() const { return data_; }
  // Index of the next unread byte, 0 to data().size().
  std::size_t pos() const { return pos_; }
  // File offset of data()[0].
  std::uint64_t file_offset() const { return file_offset_; }
  // File position of the next unread byte.
  std::uint64_t file_pos() const { return file_offset_ + pos_; }
  // The bytes from the position to the end.
  std::span<const std::uint8_t> remaining() const { return data_.subspan(pos_); }

  // Hexadecimal strings read by the object parser through this lexer skip
  // bytes that are no hex digit instead of failing (a content stream's
  // string operands, as other viewers read them); a string that then runs
  // into the end of the data fails as it would have. Off by default: an
  // object's own strings keep their decoding error.
  void set_lenient_hex_strings(bool on) { lenient_hex_strings_ = on; }
  bool lenient_hex_strings() const { return lenient_hex_strings_; }
  // The strings read so far that had such bytes skipped.
  std::size_t repaired_hex_strings() const { return repaired_hex_strings_; }
  void note_repaired_hex_string() { ++repaired_hex_strings_; }

 private:
  friend Substr lexer_set_pos(Lexer& lexer, std::size_t p);
  friend bool lexer_line_end_after(const Lexer& lexer, std::size_t i, std::size_t& end_at);
  friend PdfResult<std::size_t> find_endstream(const Lexer& lexer);

  std::span<const std::uint8_t> data_;
  std::uint64_t file_offset_ = 0;
  std::size_t pos_ = 0;
  // No CR or LF at or after this index (the largest size_t when not known
  // yet). A comment without a line end would otherwise rescan the rest of
  // the buffer on every "%" after it.
  mutable std::size_t no_line_end_from_ = static_cast<std::size_t>(-1);
  // No "endstream" begins in [endstream_from_, endstream_at_); one begins
  // at endstream_at_ (the buffer size when none follows). A damaged object
  // that keeps failing after its stream scan would otherwise rescan the
  // same stretch once per skipped token.
  mutable std::size_t endstream_from_ = static_cast<std::size_t>(-1);
  mutable std::size_t endstream_at_ = 0;
  bool lenient_hex_strings_ = false;
  std::size_t repaired_hex_strings_ = 0;
};

// ---- Token reading ---------------------------------------------------------

// The next token and the index just after it, without moving. Eof when only
// whitespace and comments remain.
PdfResult<std::pair<Substr, std::size_t>> lexer_next_token(const Lexer& lexer);
// The next token, moving past it; Eof (position unchanged) at the end.
PdfResult<Substr> lexer_next(Lexer& lexer);
// The next token without moving; at the end an empty token at the position.
Substr lexer_next_or_empty(const Lexer& lexer);
// Reads the next token and moves past it even when it does not match; a
// mismatch is UnexpectedLexeme {the position after the token within the
// lexed data, the token as lenient text, keyword}. Eof is returned unchanged.
PdfResult<void> lexer_expect(Lexer& lexer, std::string_view keyword);
// Steps back over whitespace, then over the run of non-whitespace bytes
// before it (delimiters do not end it); the position becomes the run's
// start and the run is returned. Only whitespace before: position 0, empty.
Substr lexer_back_token(Lexer& lexer);
// Finds the last occurrence of the non-empty word ending at or before the
// position; the position moves just after it and the bytes from there to
// the old position are returned. Absent: NotFound {word}.
PdfResult<Substr> lexer_seek_back(Lexer& lexer, std::string_view word);
// Moves forward n bytes but never onto or past the end: a position that
// would reach the length is set to length - 1. Returns the bytes passed;
// at or past the end already, an empty token at index 0.
Substr lexer_read_n(Lexer& lexer, std::size_t n);
// The position becomes p clamped to the length; returns the bytes between
// the old and the new position (lower index first).
Substr lexer_set_pos(Lexer& lexer, std::size_t p);
// The token for bytes [start, end) of the buffer (clamped to it).
Substr new_substr(const Lexer& lexer, std::size_t start, std::size_t end);
// After the keyword "stream" ahead: skips whitespace and comments, steps
// over the six keyword bytes unchecked and any spaces and tabs after them,
// then takes LF, CR LF or a lone CR; the position becomes the first data
// byte. Other "invalid whitespace" for any other byte, Eof when the data
// ends first.
PdfResult<void> lexer_enter_stream_data(Lexer& lexer);

// True when a CR or LF exists at index i or later; end_at gets the index
// of the first.
bool lexer_line_end_after(const Lexer& lexer, std::size_t i, std::size_t& end_at);

// Byte classes of the lexer.
constexpr bool is_lexer_whitespace(std::uint8_t b) {
  return b == 0x00 || b == 0x09 || b == 0x0A || b == 0x0D || b == 0x20;
}
constexpr bool is_lexer_delimiter(std::uint8_t b) {
  return b == '%' || b == '(' || b == ')' || b == '/' || b == '<' || b == '>' || b == '[' ||
         b == ']' || b == '{' || b == '}';
}

// ---- Token conversions -----------------------------------------------------

// The token's bytes as lenient UTF-8.
std::string lexeme_to_string(const Substr& token);
// The bytes as a Name (lenient UTF-8, no "#" escape processing).
Name name_from_bytes(std::span<const std::uint8_t> bytes);
// A decimal signed 32-bit integer. A text out of the 32-bit range but within
// 64 bits gives the low 32 bits (two's complement): 2147483648 gives
// -2147483648. Otherwise the Parse error of the 64-bit reading; Encoding
// when the bytes are not UTF-8.
PdfResult<std::int32_t> lexeme_to_i32(const Substr& token);
// Decimal digits with an optional leading "+"; failures are Parse errors.
PdfResult<std::uint64_t> lexeme_to_u64(const Substr& token);

// ---- String byte readers -----------------------------------------------------
// Each works on the bytes after the opening delimiter; `pos` afterwards is the
// number of bytes consumed, closing delimiter included.

// A step of a string reader: a byte, or none at the end of the string.
using StringByte = PdfResult<std::optional<std::uint8_t>>;

struct LiteralStringReader {
  std::span<const std::uint8_t> bytes;  // the bytes after "("
  std::size_t pos = 0;
  std::int64_t depth = 0;  // open parentheses inside the string
};
// Escapes \n \r \t \b \f \( \) \\, octal \d \dd \ddd (mod 256), an escaped
// line end yields nothing, any other escaped byte stands for itself.
// Balanced parentheses need no escape; line ends are kept as they are.
StringByte literal_string_next_byte(LiteralStringReader& reader);

struct HexStringReader {
  std::span<const std::uint8_t> bytes;  // the bytes after "<"
  std::size_t pos = 0;
  // Lenient reading: a byte that is no digit (nor white space nor ">") is
  // passed over and counted in `skipped`; the first one is kept in
  // `first_bad` as the HexDecode error strict reading gives there.
  bool skip_non_digits = false;
  std::size_t skipped = 0;
  std::optional<PdfReadError> first_bad;
};
// Skips TAB, LF, FF, CR, SPACE (FF counts here, NUL does not). An odd last
// digit gets 0 as its low half. A non-digit is HexDecode {index just after
// it, [the bad byte, the byte after] or [the first digit, the bad byte]},
// or, with skip_non_digits, skipped.
StringByte hex_string_next_byte(HexStringReader& reader);

// ---- Cross-reference stream fields -------------------------------------------

// The next `width` bytes of the row, big-endian (width 0 gives 0); the row
// moves past them. Width above 8: Other "xref stream entry has invalid width
// {}"; above the bytes left: Other "xref stream entry has width {} but only
// {} bytes left to read".
PdfResult<std::uint64_t> read_xref_field(std::size_t width, std::span<const std::uint8_t>& row);

}  // namespace ofd::pdf
