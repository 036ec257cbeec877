/*
 * Builds shared immutable buffers from vectors and compares buffers by content.
 */
#include "base/byte_buffer.h"

#include <algorithm>

namespace ofd::base {

bool ByteBuffer::equal_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::ranges::equal(a, b);
}

SharedBuffer share_bytes(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const ByteBuffer>(std::move(bytes));
}

SharedBuffer share_bytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  if (!bytes) return nullptr;
  // The view is taken before the move empties the pointer; the vector itself stays put when only
  // its owner changes.
  const std::span<const std::uint8_t> view(*bytes);
  return std::make_shared<const ByteBuffer>(view, std::move(bytes));
}

}  // namespace ofd::base
