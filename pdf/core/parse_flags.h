// ParseFlags: the set of value kinds a caller accepts from the object parser.
//
// A plain 16-bit set with named single-kind bits. It lives in its own header
// because both the error kinds (PrimitiveNotAllowed carries two sets) and the
// values use it, and neither should pull in the other just for this.
#pragma once

#include <cstdint>
#include <string>

namespace ofd::pdf {

struct ParseFlags {
  std::uint16_t bits = 0;

  static constexpr std::uint16_t INTEGER = 0x1;
  static constexpr std::uint16_t STREAM = 0x2;
  static constexpr std::uint16_t DICT = 0x4;
  static constexpr std::uint16_t NUMBER = 0x8;
  static constexpr std::uint16_t NAME = 0x10;
  static constexpr std::uint16_t ARRAY = 0x20;
  static constexpr std::uint16_t STRING = 0x40;
  static constexpr std::uint16_t BOOL = 0x80;
  static constexpr std::uint16_t NULL_ = 0x100;  // "NULL" is a macro in C++
  static constexpr std::uint16_t REF = 0x200;
  static constexpr std::uint16_t ANY = 0x3ff;

  constexpr ParseFlags() = default;
  constexpr ParseFlags(std::uint16_t b) : bits(b) {}  // NOLINT: sets are written as bit masks

  // True when every bit of `other` is in this set.
  constexpr bool contains(ParseFlags other) const { return (bits & other.bits) == other.bits; }
  // True when at least one bit of `other` is in this set.
  constexpr bool intersects(ParseFlags other) const { return (bits & other.bits) != 0; }

  friend constexpr ParseFlags operator|(ParseFlags a, ParseFlags b) {
    return ParseFlags(static_cast<std::uint16_t>(a.bits | b.bits));
  }
  friend constexpr bool operator==(ParseFlags, ParseFlags) = default;
};

// The names of the set single flags in table order (INTEGER first), joined
// by " | ". ANY is never named; bits above 0x3ff follow as "0x" and lowercase
// hexadecimal. The empty set gives the empty text.
std::string fmt_parse_flags_bits(ParseFlags flags);

}  // namespace ofd::pdf
