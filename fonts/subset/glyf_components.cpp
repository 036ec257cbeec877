// Component record walking over bounds-checked reads.
#include "fonts/subset/glyf_components.h"

#include "base/byte_order.h"

namespace ofd::fonts::detail {

using base::fits;
using base::read_u16;
using base::read_u32;

// Flags 0x0029 (word arguments, one scale, more components) give 4 + 4 + 2 = 10 bytes.
std::uint64_t component_record_size(std::uint16_t flags) {
  std::uint64_t size = 4 + ((flags & kArg1And2AreWords) ? 4 : 2);
  // The first transform bit set in this order wins, so 0x0048 adds 2 bytes, not 6.
  if (flags & kWeHaveAScale) {
    size += 2;
  } else if (flags & kWeHaveAnXAndYScale) {
    size += 4;
  } else if (flags & kWeHaveATwoByTwo) {
    size += 8;
  }
  return size;
}

void for_each_component(std::span<const std::uint8_t> bytes, std::uint64_t start,
                        std::uint64_t records_end,
                        const std::function<bool(const ComponentRecord&)>& visit) {
  std::uint64_t p = start;
  // Each record advances p by at least 6, so the loop ends within the bytes.
  while (p < records_end && fits(bytes.size(), p, 4)) {
    // The loop condition has checked four bytes at p, so both reads hold a value.
    const ComponentRecord rec{p, *read_u16(bytes, p), *read_u16(bytes, p + 2)};
    if (!visit(rec)) return;
    if (!(rec.flags & kMoreComponents)) return;
    // Arguments and transform are not bounds-checked: a record cut short there is still visited,
    // and the loop condition then ends the walk.
    p += component_record_size(rec.flags);
  }
}

std::optional<std::uint64_t> loca_entry(std::span<const std::uint8_t> loca, std::uint64_t index,
                                        bool long_offsets) {
  if (long_offsets) {
    auto v = read_u32(loca, 4 * index);
    if (!v) return std::nullopt;
    return *v;
  }
  auto v = read_u16(loca, 2 * index);
  if (!v) return std::nullopt;
  // A stored 0x0100 is byte offset 512.
  return 2 * std::uint64_t{*v};
}

}  // namespace ofd::fonts::detail
