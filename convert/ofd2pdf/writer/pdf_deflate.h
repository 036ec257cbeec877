// Deflate in the zlib format (RFC 1950/1951) at compression level 6, the
// one compressor of the written file: page content, image samples and
// alpha masks, all under /FlateDecode; and its inverse for data the
// conversion keeps compressed in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ofd::ofd2pdf {

// The zlib stream of the bytes, written by libdeflate. It fails only when
// it cannot get memory, which is reported like any other allocation
// failure (std::bad_alloc).
std::vector<std::uint8_t> deflate_zlib(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> deflate_zlib(std::string_view data);

// The bytes of a zlib stream this process made with deflate_zlib (kept
// data compared later, never outside input); none when it does not inflate
// to its end.
std::optional<std::vector<std::uint8_t>> inflate_zlib(std::span<const std::uint8_t> data);

}  // namespace ofd::ofd2pdf
