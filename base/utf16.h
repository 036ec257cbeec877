// UTF-16: decoding into UTF-8 and encoding, for every library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ofd::base {

enum class Utf16Order { BigEndian, LittleEndian };

// Decodes UTF-16 code units into UTF-8 one unit at a time, so that units
// may arrive in pieces. A high surrogate followed by a low one is one code
// point; any other surrogate is unpaired, becomes U+FFFD and is counted.
class Utf16Decoder {
 public:
  void put(std::string& out, std::uint16_t unit);
  // The end of the units: a high surrogate still waiting is unpaired.
  void finish(std::string& out);
  std::size_t unpaired() const { return unpaired_; }

 private:
  std::uint16_t high_ = 0;
  std::size_t unpaired_ = 0;
};

// The text of UTF-16 bytes in `order`, each unpaired surrogate U+FFFD; an
// odd trailing byte is ignored.
std::string utf16_to_utf8(std::span<const std::uint8_t> bytes, Utf16Order order);

// The same, but none at the first unpaired surrogate.
std::optional<std::string> utf16_to_utf8_strict(std::span<const std::uint8_t> bytes, Utf16Order order);
std::optional<std::string> utf16_to_utf8_strict(std::span<const std::uint16_t> units);

// The UTF-16 code units of a code point: one, or a surrogate pair above
// U+FFFF. Surrogates and values above U+10FFFF (which have none) give the
// unit of U+FFFD.
struct Utf16Units {
  std::array<std::uint16_t, 2> unit{};
  std::size_t count = 0;
};
Utf16Units utf16_units(char32_t code);

// Appends the UTF-16BE bytes of a code point (utf16_units, high byte first).
void append_utf16be(std::string& out, char32_t code);

}  // namespace ofd::base
