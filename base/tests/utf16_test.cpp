// UTF-16 to UTF-8 and back: pairs joined, every unpaired surrogate found,
// in either byte order and in pieces.
#include "base/utf16.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ofd::base::utf16_test {
namespace {

// The big-endian bytes of some code units.
std::vector<std::uint8_t> be(std::initializer_list<std::uint16_t> units) {
  std::vector<std::uint8_t> out;
  for (const std::uint16_t u : units) {
    // High byte first, so the unit 0xD83D becomes the bytes D8 3D.
    out.push_back(static_cast<std::uint8_t>(u >> 8));
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
  }
  return out;
}

TEST(Utf16Decoding, PairsJoinedUnpairedSurrogatesReplacedOrRefused) {
  struct Row {
    const char* what;
    std::vector<std::uint8_t> bytes;  // big-endian
    // Expected output of the lossy decoder, and of the strict one too wherever `strict_ok` is
    // true.
    std::string lossy;
    bool strict_ok;
  };
  // EF BF BD is U+FFFD in UTF-8, one for each unpaired surrogate. Literals such as "\xBD" "b" are
  // split because a hex escape takes in every hex digit after it, and b and c are hex digits.
  const Row rows[] = {
      {"plain BMP text", be({'A', 0x6587}), "A文", true},
      {"a surrogate pair", be({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80", true},
      {"a high surrogate at the end", be({'a', 0xD83D}), "a\xEF\xBF\xBD", false},
      {"a high surrogate before a plain unit", be({0xD83D, 'b'}), "\xEF\xBF\xBD" "b", false},
      {"two high surrogates, then the low one", be({0xD83D, 0xD83D, 0xDE00}), "\xEF\xBF\xBD\xF0\x9F\x98\x80", false},
      {"a lone low surrogate", be({0xDE00, 'c'}), "\xEF\xBF\xBD" "c", false},
      {"an odd trailing byte is ignored", {0x00, 'A', 0x00}, "A", true},
      {"nothing", {}, "", true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(utf16_to_utf8(row.bytes, Utf16Order::BigEndian), row.lossy) << row.what;
    const auto strict = utf16_to_utf8_strict(row.bytes, Utf16Order::BigEndian);
    EXPECT_EQ(strict.has_value(), row.strict_ok) << row.what;
    if (strict) {
      EXPECT_EQ(*strict, row.lossy) << row.what;
    }
    // The same units little-endian, and as units.
    std::vector<std::uint8_t> le = row.bytes;
    std::vector<std::uint16_t> units;
    // Testing i + 1 against the size keeps empty input out without a wrapping subtraction. It also
    // leaves an odd last byte where it is: 00 41 00 becomes 41 00 00 and yields the single unit
    // 0x0041.
    for (std::size_t i = 0; i + 1 < le.size(); i += 2) {
      std::swap(le[i], le[i + 1]);
      // Built from `row.bytes`, since the bytes in `le` have just been swapped.
      units.push_back(static_cast<std::uint16_t>(row.bytes[i] << 8 | row.bytes[i + 1]));
    }
    EXPECT_EQ(utf16_to_utf8(le, Utf16Order::LittleEndian), row.lossy) << row.what;
    EXPECT_EQ(utf16_to_utf8_strict(units).has_value(), row.strict_ok) << row.what;
  }
}

// A pair split across two pieces of input is still one character.
TEST(Utf16Decoding, UnitsMayArriveInPieces) {
  std::string out;
  Utf16Decoder decoder;
  // A high surrogate alone yields no output yet, as the next unit decides whether it is half of a
  // pair.
  decoder.put(out, 0xD83D);
  EXPECT_EQ(out, "");
  decoder.put(out, 0xDE00);
  // This one has no partner, which only `finish` can tell: it writes the U+FFFD and the count
  // becomes 1.
  decoder.put(out, 0xD83D);
  decoder.finish(out);
  EXPECT_EQ(out, "\xF0\x9F\x98\x80\xEF\xBF\xBD");
  EXPECT_EQ(decoder.unpaired(), 1u);
}

TEST(Utf16Encoding, UnitsOfEachCodePoint) {
  struct Row {
    char32_t code;
    std::string be_bytes;
  };
  // Rows holding a zero byte give their length, or the string would end there. For 0x1F600,
  // subtracting 0x10000 leaves 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
  // 0x200, give DE00.
  const Row rows[] = {
      {U'A', std::string("\x00\x41", 2)},
      {0xFFFF, "\xFF\xFF"},
      {0x10000, std::string("\xD8\x00\xDC\x00", 4)},
      {0x1F600, std::string("\xD8\x3D\xDE\x00", 4)},
      {0x10FFFF, "\xDB\xFF\xDF\xFF"},
      {0xD800, "\xFF\xFD"},    // a surrogate has no encoding
      {0x110000, "\xFF\xFD"},  // nor has anything above U+10FFFF
  };
  for (const Row& row : rows) {
    std::string out;
    append_utf16be(out, row.code);
    EXPECT_EQ(out, row.be_bytes) << std::hex << static_cast<std::uint32_t>(row.code);
    const Utf16Units units = utf16_units(row.code);
    EXPECT_EQ(units.count, row.be_bytes.size() / 2);
    // And back.
    const std::vector<std::uint8_t> bytes(out.begin(), out.end());
    // Holds for the last two rows as well, because FFFD is an ordinary unit and not a surrogate.
    EXPECT_TRUE(utf16_to_utf8_strict(bytes, Utf16Order::BigEndian).has_value());
  }
}

}  // namespace
}  // namespace ofd::base::utf16_test
