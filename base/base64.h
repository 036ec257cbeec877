// Standard Base64 (RFC 4648 alphabet, "=" padding).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ofd::base {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// Strict: the length a multiple of four, padding only at the end and no
// character outside the alphabet (no line breaks, no URL-safe letters);
// none otherwise.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace ofd::base
