// Code words of ITU-T T.4 and T.6 fax coding, shared by the Group 3 and the
// Group 4 decoders, and the lookup tables both decoders read them through.
//
// Run lengths: for each colour the 64 terminating codes (runs 0 to 63), the
// 27 make-up codes (64 to 1728 in steps of 64) and the 13 extended make-up
// codes (1792 to 2560) that both colours share: 104 code words per colour.
// Two-dimensional coding: the eleven mode codes of `CcittMode`.
//
// Decoding peeks a fixed number of bits (zero padded past the end of the
// data) and looks them up in a table of 2^bits entries; an entry holds the
// code word's length (0 where no code word starts with those bits) and its
// value. Because the tables are filled from the prefix-free code lists,
// one lookup gives the same answer as walking the code tree bit by bit.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace ofd::pdf::ccitt {

// One code word: its bits right-aligned in `bits`, most significant first.
struct CodeWord {
  std::uint16_t bits;   // the code word, right-aligned
  std::uint8_t length;  // number of bits, 1 to 13
  std::uint16_t value;  // run length, or a `CcittMode` number
};

// The two-dimensional mode codes, numbered as the decoders switch on them.
enum class CcittMode : std::uint8_t {
  Pass = 0,        // 0001
  Horizontal = 1,  // 001
  Vertical0 = 2,   // 1
  VerticalR1 = 3,  // 011
  VerticalR2 = 4,  // 000011
  VerticalR3 = 5,  // 0000011
  VerticalL1 = 6,  // 010
  VerticalL2 = 7,  // 000010
  VerticalL3 = 8,  // 0000010
  Extension = 9,   // 0000001
  EndOfLine = 10,  // 000000000001
};

// The 104 run-length code words of one colour, terminating codes first.
std::span<const CodeWord> white_run_codes();
std::span<const CodeWord> black_run_codes();
// The 11 mode codes in `CcittMode` order.
std::span<const CodeWord> mode_codes();

// Run codes are at most 13 bits long (black make-up codes), mode codes at
// most 12 (end of line).
inline constexpr int kRunPeekBits = 13;
inline constexpr int kModePeekBits = 12;

struct LookupEntry {
  std::uint16_t value;  // run length or mode number
  std::uint8_t length;  // 0: no code word starts with these bits
};

using RunLookup = std::array<LookupEntry, std::size_t{1} << kRunPeekBits>;
using ModeLookup = std::array<LookupEntry, std::size_t{1} << kModePeekBits>;

// Built once per process on first use; immutable afterwards, so any thread
// may read them.
const RunLookup& white_run_lookup();
const RunLookup& black_run_lookup();
const ModeLookup& mode_lookup();

}  // namespace ofd::pdf::ccitt
