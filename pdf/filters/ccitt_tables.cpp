// The T.4 code lists, written as bit strings so they can be read against the
// recommendation's tables, and the lookup tables filled from them.
//
// The lookup for a code of length L fills the 2^(peek - L) entries whose top
// L bits are the code. A second code landing on a filled entry would mean
// the list is not prefix free; that is a bug in this file and asserted.
#include "pdf/filters/ccitt_tables.h"

#include <cassert>

namespace ofd::pdf::ccitt {
namespace {

// Evaluated only at compile time, so no pattern text is parsed at run time. Each character shifts
// one bit in from the right: "0111" gives bits 7 and length 4. The length is stored because
// leading zeros vanish from the number: "11" and "0011" both give 3. Any character but '1' counts
// as 0, so patterns must hold only the two digits, and at most 16 of them to fit the field.
consteval CodeWord cw(const char* pattern, std::uint16_t value) {
  std::uint16_t bits = 0;
  std::uint8_t length = 0;
  for (const char* p = pattern; *p; ++p) {
    bits = static_cast<std::uint16_t>((bits << 1) | (*p == '1' ? 1 : 0));
    ++length;
  }
  return CodeWord{bits, length, value};
}

// A run of 64 or more takes make-up codes and then a terminating code: 200 white pixels are 192
// ("010111") followed by 8 ("10011"). An exact multiple such as 64 still needs the terminating
// code for 0, since read_run stops only at a value below 64.
constexpr CodeWord kWhiteOwn[] = {
    // Terminating codes 0 to 63.
    cw("00110101", 0),
    cw("000111", 1),
    cw("0111", 2),
    cw("1000", 3),
    cw("1011", 4),
    cw("1100", 5),
    cw("1110", 6),
    cw("1111", 7),
    cw("10011", 8),
    cw("10100", 9),
    cw("00111", 10),
    cw("01000", 11),
    cw("001000", 12),
    cw("000011", 13),
    cw("110100", 14),
    cw("110101", 15),
    cw("101010", 16),
    cw("101011", 17),
    cw("0100111", 18),
    cw("0001100", 19),
    cw("0001000", 20),
    cw("0010111", 21),
    cw("0000011", 22),
    cw("0000100", 23),
    cw("0101000", 24),
    cw("0101011", 25),
    cw("0010011", 26),
    cw("0100100", 27),
    cw("0011000", 28),
    cw("00000010", 29),
    cw("00000011", 30),
    cw("00011010", 31),
    cw("00011011", 32),
    cw("00010010", 33),
    cw("00010011", 34),
    cw("00010100", 35),
    cw("00010101", 36),
    cw("00010110", 37),
    cw("00010111", 38),
    cw("00101000", 39),
    cw("00101001", 40),
    cw("00101010", 41),
    cw("00101011", 42),
    cw("00101100", 43),
    cw("00101101", 44),
    cw("00000100", 45),
    cw("00000101", 46),
    cw("00001010", 47),
    cw("00001011", 48),
    cw("01010010", 49),
    cw("01010011", 50),
    cw("01010100", 51),
    cw("01010101", 52),
    cw("00100100", 53),
    cw("00100101", 54),
    cw("01011000", 55),
    cw("01011001", 56),
    cw("01011010", 57),
    cw("01011011", 58),
    cw("01001010", 59),
    cw("01001011", 60),
    cw("00110010", 61),
    cw("00110011", 62),
    cw("00110100", 63),
    // Make-up codes 64 to 1728.
    cw("11011", 64),
    cw("10010", 128),
    cw("010111", 192),
    cw("0110111", 256),
    cw("00110110", 320),
    cw("00110111", 384),
    cw("01100100", 448),
    cw("01100101", 512),
    cw("01101000", 576),
    cw("01100111", 640),
    cw("011001100", 704),
    cw("011001101", 768),
    cw("011010010", 832),
    cw("011010011", 896),
    cw("011010100", 960),
    cw("011010101", 1024),
    cw("011010110", 1088),
    cw("011010111", 1152),
    cw("011011000", 1216),
    cw("011011001", 1280),
    cw("011011010", 1344),
    cw("011011011", 1408),
    cw("010011000", 1472),
    cw("010011001", 1536),
    cw("010011010", 1600),
    cw("011000", 1664),
    cw("010011011", 1728),
};

// Lengths here go from 2 to 13 bits, and the 13-bit words are what kRunPeekBits must cover. In the
// lookup, "11" takes 2048 of the 8192 entries, a 13-bit word just one.
constexpr CodeWord kBlackOwn[] = {
    // Terminating codes 0 to 63.
    cw("0000110111", 0),
    cw("010", 1),
    cw("11", 2),
    cw("10", 3),
    cw("011", 4),
    cw("0011", 5),
    cw("0010", 6),
    cw("00011", 7),
    cw("000101", 8),
    cw("000100", 9),
    cw("0000100", 10),
    cw("0000101", 11),
    cw("0000111", 12),
    cw("00000100", 13),
    cw("00000111", 14),
    cw("000011000", 15),
    cw("0000010111", 16),
    cw("0000011000", 17),
    cw("0000001000", 18),
    cw("00001100111", 19),
    cw("00001101000", 20),
    cw("00001101100", 21),
    cw("00000110111", 22),
    cw("00000101000", 23),
    cw("00000010111", 24),
    cw("00000011000", 25),
    cw("000011001010", 26),
    cw("000011001011", 27),
    cw("000011001100", 28),
    cw("000011001101", 29),
    cw("000001101000", 30),
    cw("000001101001", 31),
    cw("000001101010", 32),
    cw("000001101011", 33),
    cw("000011010010", 34),
    cw("000011010011", 35),
    cw("000011010100", 36),
    cw("000011010101", 37),
    cw("000011010110", 38),
    cw("000011010111", 39),
    cw("000001101100", 40),
    cw("000001101101", 41),
    cw("000011011010", 42),
    cw("000011011011", 43),
    cw("000001010100", 44),
    cw("000001010101", 45),
    cw("000001010110", 46),
    cw("000001010111", 47),
    cw("000001100100", 48),
    cw("000001100101", 49),
    cw("000001010010", 50),
    cw("000001010011", 51),
    cw("000000100100", 52),
    cw("000000110111", 53),
    cw("000000111000", 54),
    cw("000000100111", 55),
    cw("000000101000", 56),
    cw("000001011000", 57),
    cw("000001011001", 58),
    cw("000000101011", 59),
    cw("000000101100", 60),
    cw("000001011010", 61),
    cw("000001100110", 62),
    cw("000001100111", 63),
    // Make-up codes 64 to 1728.
    cw("0000001111", 64),
    cw("000011001000", 128),
    cw("000011001001", 192),
    cw("000001011011", 256),
    cw("000000110011", 320),
    cw("000000110100", 384),
    cw("000000110101", 448),
    cw("0000001101100", 512),
    cw("0000001101101", 576),
    cw("0000001001010", 640),
    cw("0000001001011", 704),
    cw("0000001001100", 768),
    cw("0000001001101", 832),
    cw("0000001110010", 896),
    cw("0000001110011", 960),
    cw("0000001110100", 1024),
    cw("0000001110101", 1088),
    cw("0000001110110", 1152),
    cw("0000001110111", 1216),
    cw("0000001010010", 1280),
    cw("0000001010011", 1344),
    cw("0000001010100", 1408),
    cw("0000001010101", 1472),
    cw("0000001011010", 1536),
    cw("0000001011011", 1600),
    cw("0000001100100", 1664),
    cw("0000001100101", 1728),
};

// Extended make-up codes 1792 to 2560, the same for both colours.
constexpr CodeWord kExtendedMakeUp[] = {
    cw("00000001000", 1792),  cw("00000001100", 1856),  cw("00000001101", 1920),
    cw("000000010010", 1984), cw("000000010011", 2048), cw("000000010100", 2112),
    cw("000000010101", 2176), cw("000000010110", 2240), cw("000000010111", 2304),
    cw("000000011100", 2368), cw("000000011101", 2432), cw("000000011110", 2496),
    cw("000000011111", 2560),
};

// Taking the arrays by reference lets the compiler deduce both sizes, so the result grows with the
// lists. Their order is kept, which leaves the terminating codes at the front.
template <std::size_t A, std::size_t B>
consteval std::array<CodeWord, A + B> join(const CodeWord (&a)[A], const CodeWord (&b)[B]) {
  std::array<CodeWord, A + B> out{};
  for (std::size_t i = 0; i < A; ++i) out[i] = a[i];
  for (std::size_t i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}

// Each colour's list: its own 91 codes, then the shared extended ones.
constexpr auto kWhite = join(kWhiteOwn, kExtendedMakeUp);
// The shared codes can join either list without a clash: they all start with seven zeros, and no
// code in the two colour lists starts with more than six.
constexpr auto kBlack = join(kBlackOwn, kExtendedMakeUp);

// The values must match the CcittMode numbers: decode_2d_row casts them to that enum and also uses
// their distance from Vertical0 as an index into its offsets.
constexpr CodeWord kModes[] = {
    cw("0001", 0),          cw("001", 1), cw("1", 2),      cw("011", 3),     cw("000011", 4),
    cw("0000011", 5),       cw("010", 6), cw("000010", 7), cw("0000010", 8), cw("0000001", 9),
    cw("000000000001", 10),
};

// 64 terminating, 27 make-up and 13 extended codes. This catches a dropped or doubled line, but
// not a mistyped bit.
static_assert(kWhite.size() == 104 && kBlack.size() == 104);
static_assert(std::size(kModes) == 11);

// N must be 2^peek_bits, or the computed indices would not fit the table. The callers take both
// from the same constant.
template <std::size_t N>
std::array<LookupEntry, N> lookup_from_codes(std::span<const CodeWord> codes, int peek_bits) {
  // Zero-filled, so entries no code reaches keep length 0, which read_run and read_mode report as
  // damaged data.
  std::array<LookupEntry, N> table{};
  for (const CodeWord& code : codes) {
    // The bits after the code that a peek also picks up; they may have any value, so each
    // combination needs its own entry.
    const int free_bits = peek_bits - code.length;
    assert(free_bits >= 0);
    // With 13 peeked bits, white "0111" (run 2) leaves 9 free: first is 7 << 9 = 3584 and count is
    // 512, filling entries 3584 to 4095.
    const std::size_t first = std::size_t{code.bits} << free_bits;
    const std::size_t count = std::size_t{1} << free_bits;
    for (std::size_t i = first; i < first + count; ++i) {
      assert(table[i].length == 0 && "code list is not prefix free");
      // LookupEntry puts the value before the length, the reverse of CodeWord.
      table[i] = LookupEntry{code.value, code.length};
    }
  }
  return table;
}

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run of the
// program.
std::span<const CodeWord> white_run_codes() {
  return kWhite;
}
std::span<const CodeWord> black_run_codes() {
  return kBlack;
}
std::span<const CodeWord> mode_codes() {
  return kModes;
}

// The static local is initialised once even when several threads call first, and its address never
// changes, so CodeTables can hold plain references.
const RunLookup& white_run_lookup() {
  static const RunLookup table =
      lookup_from_codes<std::tuple_size_v<RunLookup>>(kWhite, kRunPeekBits);
  return table;
}

// Black needs its own table because the same bits mean different runs: "11" is a complete black
// code for 2, but only the start of white codes such as "1100" for 5.
const RunLookup& black_run_lookup() {
  static const RunLookup table =
      lookup_from_codes<std::tuple_size_v<RunLookup>>(kBlack, kRunPeekBits);
  return table;
}

// Vertical0, the single bit 1, fills the upper half, entries 2048 to 4095. Entry 1 is EndOfLine
// and entry 0 stays empty, so twelve zero bits, as peeked past the end of the data, are no mode.
const ModeLookup& mode_lookup() {
  static const ModeLookup table =
      lookup_from_codes<std::tuple_size_v<ModeLookup>>(kModes, kModePeekBits);
  return table;
}

}  // namespace ofd::pdf::ccitt
