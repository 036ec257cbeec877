// The region segment information field (T.88 7.4.1): 17 bytes at the start
// of every region segment's data, big-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/byte_order.h"

namespace ofd::codecs::jbig2 {

struct RegionInfo {
  std::uint32_t width = 0;   // bytes 0-3: region width
  std::uint32_t height = 0;  // bytes 4-7: region height
  std::int32_t x = 0;        // bytes 8-11: X location, signed
  std::int32_t y = 0;        // bytes 12-15: Y location, signed
  std::uint8_t op = 0;       // byte 16 bits 0-2: external combination operator
};

inline constexpr std::size_t kRegionInfoSize = 17;

inline std::optional<RegionInfo> read_region_info(std::span<const std::uint8_t> data) {
  if (data.size() < kRegionInfoSize) return std::nullopt;
  RegionInfo r;
  r.width = base::load_be32(data, 0);
  r.height = base::load_be32(data, 4);
  r.x = static_cast<std::int32_t>(base::load_be32(data, 8));
  r.y = static_cast<std::int32_t>(base::load_be32(data, 12));
  r.op = data[16] & 7;
  return r;
}

}  // namespace ofd::codecs::jbig2
