// Big-endian reads and writes over byte spans.
//
// sfnt, CFF, JBIG2 and JPEG 2000 structures store their integers
// big-endian. Positions are 64-bit, so sums of offsets read from a file
// never wrap before they are checked. Two kinds of reader:
//   read_u16 ... read_uint_n  check the bounds themselves and return
//                             std::nullopt when the field does not lie
//                             wholly inside the bytes;
//   load_be16 ... load_be     read a field the caller has already checked
//                             with fits() (a segment or marker whose length
//                             was tested once), without a second check.
// The writers append to or patch a std::vector; a patch outside the vector
// is a bug of the caller and asserts.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ofd::base {

using Bytes = std::span<const std::uint8_t>;

// True when [pos, pos + n) lies inside a buffer of `size` bytes.
constexpr bool fits(std::uint64_t size, std::uint64_t pos, std::uint64_t n) {
  return pos <= size && n <= size - pos;
}

// The n-byte (1 to 4) unsigned value at pos; fits(b.size(), pos, n) holds.
inline std::uint32_t load_be(Bytes b, std::uint64_t pos, unsigned n) {
  assert(n >= 1 && n <= 4 && fits(b.size(), pos, n));
  std::uint32_t v = 0;
  for (unsigned i = 0; i < n; ++i) v = (v << 8) | b[pos + i];
  return v;
}

inline std::uint32_t load_be16(Bytes b, std::uint64_t pos) {
  return load_be(b, pos, 2);
}

inline std::uint32_t load_be32(Bytes b, std::uint64_t pos) {
  return load_be(b, pos, 4);
}

inline std::optional<std::uint8_t> read_u8(Bytes b, std::uint64_t pos) {
  if (!fits(b.size(), pos, 1)) return std::nullopt;
  return b[pos];
}

inline std::optional<std::uint16_t> read_u16(Bytes b, std::uint64_t pos) {
  if (!fits(b.size(), pos, 2)) return std::nullopt;
  return static_cast<std::uint16_t>(load_be16(b, pos));
}

inline std::optional<std::int16_t> read_i16(Bytes b, std::uint64_t pos) {
  auto v = read_u16(b, pos);
  if (!v) return std::nullopt;
  return static_cast<std::int16_t>(*v);
}

inline std::optional<std::uint32_t> read_u24(Bytes b, std::uint64_t pos) {
  if (!fits(b.size(), pos, 3)) return std::nullopt;
  return load_be(b, pos, 3);
}

inline std::optional<std::uint32_t> read_u32(Bytes b, std::uint64_t pos) {
  if (!fits(b.size(), pos, 4)) return std::nullopt;
  return load_be32(b, pos);
}

inline std::optional<std::int32_t> read_i32(Bytes b, std::uint64_t pos) {
  auto v = read_u32(b, pos);
  if (!v) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

// An unsigned integer of 1 to 4 bytes (CFF offsets and offSize-wide fields).
inline std::optional<std::uint32_t> read_uint_n(Bytes b, std::uint64_t pos, unsigned n) {
  assert(n >= 1 && n <= 4);
  if (!fits(b.size(), pos, n)) return std::nullopt;
  return load_be(b, pos, n);
}

// The sub-span [pos, pos + n), or nullopt when it does not fit.
inline std::optional<Bytes> slice(Bytes b, std::uint64_t pos, std::uint64_t n) {
  if (!fits(b.size(), pos, n)) return std::nullopt;
  return b.subspan(static_cast<std::size_t>(pos), static_cast<std::size_t>(n));
}

inline void put_u8(std::vector<std::uint8_t>& out, std::uint8_t v) {
  out.push_back(v);
}

inline void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void put_bytes(std::vector<std::uint8_t>& out, Bytes b) {
  out.insert(out.end(), b.begin(), b.end());
}

// Overwrites four bytes at pos with v, big-endian.
inline void patch_u32(std::vector<std::uint8_t>& out, std::size_t pos, std::uint32_t v) {
  assert(fits(out.size(), pos, 4));
  for (int i = 0; i < 4; ++i) out[pos + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

inline void patch_u16(std::vector<std::uint8_t>& out, std::size_t pos, std::uint16_t v) {
  assert(fits(out.size(), pos, 2));
  out[pos] = static_cast<std::uint8_t>(v >> 8);
  out[pos + 1] = static_cast<std::uint8_t>(v);
}

}  // namespace ofd::base
