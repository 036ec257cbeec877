// Limits of the page renderer, each with its reason.
#pragma once

#include <cstdint>

namespace ofd::render {

// The widest pixmap or canvas: a row of width * 4 bytes must fit a signed
// 32-bit count, which is what the rasterizer's stride is.
inline constexpr std::uint32_t kMaxPixmapWidth = 536'870'911;

}  // namespace ofd::render
