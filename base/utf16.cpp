/*
 * Converts UTF-16 to UTF-8 and splits code points into UTF-16 units. The byte converters build
 * each unit in the given order and feed it to a Utf16Decoder, which holds a high surrogate back
 * until the next unit settles it. finish must follow the last put, or a held surrogate is lost
 * without being counted.
 */
#include "base/utf16.h"

#include "base/utf8.h"

namespace ofd::base {
namespace {

bool is_high_surrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Needs 2 * i + 1 < bytes.size(); callers keep i below size / 2. Bytes 4E 2D give 0x4E2D
// big-endian, 0x2D4E little-endian.
std::uint16_t unit_at(std::span<const std::uint8_t> bytes, std::size_t i, Utf16Order order) {
  const std::uint8_t first = bytes[2 * i];
  const std::uint8_t second = bytes[2 * i + 1];
  return order == Utf16Order::BigEndian ? static_cast<std::uint16_t>(first << 8 | second)
                                        : static_cast<std::uint16_t>(second << 8 | first);
}

}  // namespace

void Utf16Decoder::put(std::string& out, std::uint16_t unit) {
  // Zero can mean "nothing held" because only D800 to DBFF is ever stored.
  if (high_ != 0) {
    const std::uint32_t high = high_;
    high_ = 0;
    if (is_low_surrogate(unit)) {
      // D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      append_utf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00u));
      return;
    }
    ++unpaired_;
    append_utf8(out, kReplacementChar);
  }
  // The unit that broke a pair is still handled here, so D83D 0041 gives U+FFFD and then "A".
  if (is_high_surrogate(unit)) {
    high_ = unit;
  } else if (is_low_surrogate(unit)) {
    ++unpaired_;
    append_utf8(out, kReplacementChar);
  } else {
    append_utf8(out, unit);
  }
}

void Utf16Decoder::finish(std::string& out) {
  if (high_ == 0) return;
  high_ = 0;
  ++unpaired_;
  append_utf8(out, kReplacementChar);
}

std::string utf16_to_utf8(std::span<const std::uint8_t> bytes, Utf16Order order) {
  std::string out;
  out.reserve(bytes.size());
  Utf16Decoder decoder;
  for (std::size_t i = 0; i < bytes.size() / 2; ++i) decoder.put(out, unit_at(bytes, i, order));
  decoder.finish(out);
  return out;
}

std::optional<std::string> utf16_to_utf8_strict(std::span<const std::uint8_t> bytes, Utf16Order order) {
  std::string out;
  out.reserve(bytes.size());
  Utf16Decoder decoder;
  for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
    decoder.put(out, unit_at(bytes, i, order));
    if (decoder.unpaired() > 0) return std::nullopt;
  }
  decoder.finish(out);
  // A high surrogate at the very end is counted only by finish, so the loop's check cannot catch
  // it.
  if (decoder.unpaired() > 0) return std::nullopt;
  return out;
}

std::optional<std::string> utf16_to_utf8_strict(std::span<const std::uint16_t> units) {
  std::string out;
  out.reserve(units.size());
  Utf16Decoder decoder;
  for (const std::uint16_t unit : units) {
    decoder.put(out, unit);
    if (decoder.unpaired() > 0) return std::nullopt;
  }
  decoder.finish(out);
  if (decoder.unpaired() > 0) return std::nullopt;
  return out;
}

Utf16Units utf16_units(char32_t code) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = kReplacementChar;
  if (code < 0x10000) return {{static_cast<std::uint16_t>(code), 0}, 1};
  const std::uint32_t v = static_cast<std::uint32_t>(code) - 0x10000;
  // For U+1F600, v is 0xF600: the top ten bits give D83D, the low ten DE00.
  return {{static_cast<std::uint16_t>(0xD800 + (v >> 10)), static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF))}, 2};
}

void append_utf16be(std::string& out, char32_t code) {
  const Utf16Units units = utf16_units(code);
  for (std::size_t i = 0; i < units.count; ++i) {
    out.push_back(static_cast<char>(units.unit[i] >> 8));
    out.push_back(static_cast<char>(units.unit[i] & 0xFF));
  }
}

}  // namespace ofd::base
