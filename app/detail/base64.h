// Standard Base64 (RFC 4648, "=" padding), for the preview's PNG.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ofd::app::detail {

std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace ofd::app::detail
