// CFF INDEX structures: reading and writing.
//
// An INDEX (Adobe TN5176, "INDEX Data") is count (Card16); for count 0 that
// is all. Otherwise offSize (1..4), count + 1 offsets of offSize bytes, then
// the element data. Offsets count from 1: element i spans data bytes
// offset[i] - 1 to offset[i + 1] - 1.
//
// The reader checks the header and every offset (1 <= offset[i] <=
// offset[i+1], each offset inside the data) but not that the element data
// lies inside the data: each user checks the ranges it uses, or takes them
// through index_element_ranges, which drops the ranges that do not fit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ofd::fonts {

struct CffIndex {
  // Per element, start and end of its bytes relative to data_start.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  // Absolute position of the first data byte: position + 3 + (count + 1) *
  // offSize; position + 2 for an empty INDEX.
  std::uint64_t data_start = 0;
  // Bytes from the INDEX's first byte to its end: 3 + (count + 1) * offSize +
  // last offset - 1; 2 for an empty INDEX. The next structure starts at
  // position + total_size.
  std::uint64_t total_size = 0;

  std::size_t count() const { return ranges.size(); }
  // Absolute end of the INDEX.
  std::uint64_t end(std::uint64_t position) const { return position + total_size; }
  // Absolute byte range of element i, or nullopt when it passes `data_size`.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> element(std::size_t i,
                                                                 std::uint64_t data_size) const;
};

// The INDEX at `position`, or nullopt (fewer than two bytes, offSize outside
// 1..4, an offset missing, 0 or decreasing).
std::optional<CffIndex> read_cff_index(std::span<const std::uint8_t> data, std::uint64_t position);

// Appends the absolute range of every element of the INDEX at `position`
// whose end does not lie before its start nor past the end of the data;
// other elements are skipped. Nothing is appended when the INDEX cannot be
// read.
void index_element_ranges(std::span<const std::uint8_t> data, std::uint64_t position,
                          std::vector<std::pair<std::uint64_t, std::uint64_t>>& out);

// The INDEX holding `items` (at most 65535): count, then for a non-empty
// list offSize (1 when the last offset is below 256, 2 up to 65535, 3 up to
// 16777215, else 4), the offsets from 1, and the items. No items gives the
// two bytes 00 00.
std::vector<std::uint8_t> write_cff_index(const std::vector<std::vector<std::uint8_t>>& items);

}  // namespace ofd::fonts
