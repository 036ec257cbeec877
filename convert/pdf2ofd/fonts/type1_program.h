// Reading a Type 1 font program (Adobe Type 1 Font Format): the unwrapping
// of PFB segments, the eexec and charstring decryption, the clear text
// (FontMatrix, built-in encoding) and the Private dictionary (lenIV, the
// binary-string operator, Subrs, CharStrings).
//
// The scanner is deliberately small: it is no PostScript interpreter. It
// finds the few entries the conversion keeps by their keywords and reads
// the binary strings by their declared lengths. Everything else of the
// program (FontInfo, BlueValues and the other alignment zones, UniqueID,
// OtherSubrs, ...) is not read.
//
// Tokens: a number token is a run of digits, "+", "-", ".", "E" and "e",
// read after whitespace (tab, line feed, carriage return, space) and
// comments ("%" to the next line feed) as a 64-bit float. A name runs up
// to whitespace or a PostScript delimiter ( ) < > [ ] { } / %.
//
// Refusals are values (Type1Error): a program that is not Type 1, one
// without usable eexec section, a section cut off inside a binary string,
// a lenIV outside -1..16, a binary string declared longer than 65,535
// bytes, no CharStrings. The caller keeps only the fact and the text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/pdf2ofd/limits.h"

namespace ofd::pdf2ofd {

// Why a Type 1 program was not converted.
enum class Type1Refusal : std::uint8_t {
  NotType1,          // too short, TrueType, OpenType or bare CFF data
  NoEexec,           // no "eexec", or fewer than 16 bytes after it
  TruncatedEexec,    // a Subrs or CharStrings string runs past the end
  BadLenIV,          // lenIV outside -1..16, or charstrings that do not decrypt with it
  StringTooLong,     // a Subrs or CharStrings string declared longer than 65,535 bytes
  NoCharStrings,     // no CharStrings dictionary, or no glyph in it
  CharstringFailed,  // a glyph's charstring cannot be converted (see type1_charstring.h)
};

struct Type1Error {
  Type1Refusal kind = Type1Refusal::NotType1;
  std::string message;  // the refusal in the system's words, with its details
};

template <class T>
using Type1Result = std::expected<T, Type1Error>;

// What the clear text gives.
struct Type1Header {
  double font_matrix_scale = 0.001;  // the first FontMatrix number, when above 0
  // The built-in encoding as (code, glyph name); none for StandardEncoding,
  // no /Encoding, or an empty list.
  std::optional<std::vector<std::pair<std::uint8_t, std::string>>> encoding;
};

// What the Private dictionary gives.
struct Type1Private {
  // Leading random bytes of every charstring, 0..16; -1: the charstrings
  // are not encrypted (the Type 1 format's meaning of lenIV -1).
  int len_iv = 4;
  // Subroutine number -> encrypted charstring (numbers 0..4095).
  std::vector<std::optional<std::vector<std::uint8_t>>> subrs;
  // (glyph name, encrypted charstring) in file order.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> char_strings;
};

// The Type 1 decryption: with r starting at `key`, each cipher byte c gives
// c XOR (r >> 8), then r = (c + r) * 52845 + 22719 mod 65536. The first
// `skip` plain bytes are dropped (empty when there are no more). Key 55665
// with skip 4 decrypts the eexec section, 4330 with lenIV a charstring.
std::vector<std::uint8_t> type1_decrypt(std::span<const std::uint8_t> bytes, std::uint16_t key,
                                        std::size_t skip);

inline constexpr std::uint16_t kEexecKey = 55665;
inline constexpr std::uint16_t kCharstringKey = 4330;

// The number token at `pos` after whitespace and comments; `pos` moves past
// it. None (and `pos` after the whitespace) when no number token is there
// or it does not read as a number.
std::optional<double> read_ps_number(std::string_view text, std::size_t& pos);

// The program's bytes with PFB segments joined: a program starting with
// 0x80 is read as segments (0x80, type 1 or 2, a 32-bit little-endian
// length and the data; type 3 or fewer than two bytes left end the walk).
// A damaged segment, or no data, gives the program unchanged.
std::vector<std::uint8_t> unwrap_pfb(std::span<const std::uint8_t> program);

// The clear text (everything before "eexec").
Type1Header parse_type1_header(std::string_view clear_text);

// The decrypted eexec section.
Type1Result<Type1Private> parse_type1_private(std::span<const std::uint8_t> section);

// The clear text and the decrypted eexec section of a program (PFB
// unwrapped; binary or hexadecimal eexec data, the hexadecimal digits read
// up to the first character that is neither a digit nor whitespace, where
// the section ends).
struct Type1Sections {
  std::string clear_text;
  std::vector<std::uint8_t> private_section;
};
Type1Result<Type1Sections> split_type1_program(std::span<const std::uint8_t> program);

}  // namespace ofd::pdf2ofd
