// Component records of composite glyphs, and loca entries: the glyf-level
// reading that the subsetter and the composite repair share.
//
// A composite glyph (negative numberOfContours) lists its components after
// the 10-byte glyph header. Each record is flags (16-bit), glyphIndex
// (16-bit), two arguments of 1 byte each (2 bytes each with
// ARG_1_AND_2_ARE_WORDS), then an optional transform: one F2Dot14 with
// WE_HAVE_A_SCALE, else two with WE_HAVE_AN_X_AND_Y_SCALE, else four with
// WE_HAVE_A_TWO_BY_TWO. MORE_COMPONENTS says another record follows. Only
// these five bits are looked at; instructions after the last record are
// never read here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace ofd::fonts::detail {

inline constexpr std::uint16_t kArg1And2AreWords = 0x0001;
inline constexpr std::uint16_t kWeHaveAScale = 0x0008;
inline constexpr std::uint16_t kMoreComponents = 0x0020;
inline constexpr std::uint16_t kWeHaveAnXAndYScale = 0x0040;
inline constexpr std::uint16_t kWeHaveATwoByTwo = 0x0080;

// Where the first component record of a composite glyph starts.
inline constexpr std::uint64_t kFirstComponentOffset = 10;

// Bytes of one component record with these flags: 4 + arguments + transform.
std::uint64_t component_record_size(std::uint16_t flags);

// One component record as read.
struct ComponentRecord {
  std::uint64_t position;  // of its flags, in the bytes walked
  std::uint16_t flags;
  std::uint16_t glyph;  // glyphIndex
};

// Walks the component records in `bytes` from `start`. A record is read only
// while it starts before `records_end` and its flags and glyph index lie
// inside `bytes`; the walk stops after a record without MORE_COMPONENTS, or
// when `visit` returns false. Every position stays below bytes.size().
void for_each_component(std::span<const std::uint8_t> bytes, std::uint64_t start,
                        std::uint64_t records_end,
                        const std::function<bool(const ComponentRecord&)>& visit);

// Offset entry `index` of a loca table (or of bytes starting where loca
// starts): a 32-bit value at 4 * index with long offsets, a 16-bit value at
// 2 * index doubled with short ones; nullopt when it does not fit.
std::optional<std::uint64_t> loca_entry(std::span<const std::uint8_t> loca, std::uint64_t index,
                                        bool long_offsets);

}  // namespace ofd::fonts::detail
