// CFF INDEX reading and writing; see the header for the layout.
//
// The reader's work is bounded by the data: each offset is read from the
// data before the next one, so a count of 65535 over a few bytes stops at
// the first missing offset.
#include "fonts/cff/cff_index.h"

#include <cassert>

#include "base/byte_order.h"

namespace ofd::fonts {

// Converts between INDEX bytes and element ranges. read_cff_index checks the header and offsets
// and keeps each range relative to data_start, without requiring the element data to be present.
// element turns one range into an absolute one and refuses it when it passes the data size;
// index_element_ranges runs both steps over a whole INDEX. write_cff_index goes the other way,
// from a list of items to offsets counted from 1.
std::optional<std::pair<std::uint64_t, std::uint64_t>> CffIndex::element(
    std::size_t i, std::uint64_t data_size) const {
  if (i >= ranges.size()) return std::nullopt;
  const auto [start, end] = ranges[i];
  const std::uint64_t a = data_start + start, b = data_start + end;
  if (b < a || b > data_size) return std::nullopt;
  return std::pair{a, b};
}

std::optional<CffIndex> read_cff_index(std::span<const std::uint8_t> data, std::uint64_t pos) {
  auto count = base::read_u16(data, pos);
  if (!count) return std::nullopt;
  CffIndex idx;
  if (*count == 0) {
    idx.data_start = pos + 2;
    idx.total_size = 2;
    return idx;
  }
  auto off_size = base::read_u8(data, pos + 2);
  if (!off_size || *off_size < 1 || *off_size > 4) return std::nullopt;
  const unsigned os = *off_size;
  const std::uint64_t offsets = pos + 3;
  idx.ranges.reserve(*count);
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto a = base::read_uint_n(data, offsets + i * os, os);
    auto b = base::read_uint_n(data, offsets + (i + 1) * os, os);
    // A zero offset would wrap in the subtraction below. Equal offsets are accepted and give an
    // empty element.
    if (!a || !b || *a < 1 || *a > *b) return std::nullopt;
    idx.ranges.emplace_back(std::uint64_t{*a} - 1, std::uint64_t{*b} - 1);
  }
  auto last = base::read_uint_n(data, offsets + std::uint64_t{*count} * os, os);
  if (!last) return std::nullopt;
  // With pos 10, count 2, offSize 1 and offsets 1, 4, 6, the offsets start at 13, data_start is 16
  // and total_size is 3 + 3 + 5 = 11, so the next structure starts at 21.
  idx.data_start = offsets + (std::uint64_t{*count} + 1) * os;
  idx.total_size = 3 + (std::uint64_t{*count} + 1) * os + *last - 1;
  return idx;
}

void index_element_ranges(std::span<const std::uint8_t> data, std::uint64_t position,
                          std::vector<std::pair<std::uint64_t, std::uint64_t>>& out) {
  auto idx = read_cff_index(data, position);
  if (!idx) return;
  for (std::size_t i = 0; i < idx->count(); ++i)
    if (auto r = idx->element(i, data.size())) out.push_back(*r);
}

std::vector<std::uint8_t> write_cff_index(const std::vector<std::vector<std::uint8_t>>& items) {
  assert(items.size() <= 0xFFFF);
  std::vector<std::uint8_t> out;
  base::put_u16(out, static_cast<std::uint16_t>(items.size()));
  if (items.empty()) return out;
  std::vector<std::uint32_t> offsets{1};
  for (const auto& item : items)
    offsets.push_back(offsets.back() + static_cast<std::uint32_t>(item.size()));
  const std::uint32_t last = offsets.back();
  // The last offset is one more than the summed item sizes: 254 bytes of items still fit 1-byte
  // offsets, 255 bytes need 2.
  const unsigned os = last < 256 ? 1 : last <= 0xFFFF ? 2 : last <= 0xFFFFFF ? 3 : 4;
  out.push_back(static_cast<std::uint8_t>(os));
  // Offsets are big-endian, so the highest of the os bytes goes out first.
  for (std::uint32_t o : offsets)
    for (unsigned k = os; k-- > 0;) out.push_back(static_cast<std::uint8_t>(o >> (8 * k)));
  for (const auto& item : items) base::put_bytes(out, item);
  return out;
}

}  // namespace ofd::fonts
