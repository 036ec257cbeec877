// Deflate in the zlib format (RFC 1950/1951), the one compressor of the
// written file: page content, image samples and alpha masks, all under
// /FlateDecode; and its inverse for data the conversion keeps compressed in
// memory.
//
// Two levels. Images and other streams written once take level 6. Page
// content, written for every page, takes level 1: on pages of text in line
// arrays it costs about a third of level 6's time for a stream about a
// third larger, and on the sample files' pages 60 % of level 2's time for
// a stream 5 % larger (on dense text even smaller than level 2's).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ofd::ofd2pdf {

enum class DeflateLevel {
  Default,  // level 6, zlib header 78 9C
  Content,  // level 1, zlib header 78 01
};

// The zlib stream of the bytes, written by libdeflate. It fails only when
// it cannot get memory, which is reported like any other allocation
// failure (std::bad_alloc).
std::vector<std::uint8_t> deflate_zlib(std::span<const std::uint8_t> data,
                                       DeflateLevel level = DeflateLevel::Default);
std::vector<std::uint8_t> deflate_zlib(std::string_view data,
                                       DeflateLevel level = DeflateLevel::Default);

// The bytes of a zlib stream this process made with deflate_zlib (kept
// data compared later, never outside input); none when it does not inflate
// to its end.
std::optional<std::vector<std::uint8_t>> inflate_zlib(std::span<const std::uint8_t> data);

}  // namespace ofd::ofd2pdf
