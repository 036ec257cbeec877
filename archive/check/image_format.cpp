/*
 * Names an image's format from its leading bytes, falling back to the extension of its path, and
 * tells whether a format name is admitted. The table is walked in order and the first matching
 * entry decides, so the path is looked at only when no entry matches. The name is lower-case
 * either way, which the exact whitelist comparison relies on.
 */
#include "archive/check/image_format.h"

#include <algorithm>

#include "base/ascii.h"

namespace ofd::archive {
namespace {

// One magic number: pattern bytes, an optional mask ANDed with the leading
// data bytes before comparing (bytes past the mask compare unmasked).
struct Magic {
  std::string_view pattern;
  std::string_view mask;
  std::string_view format;
};

using namespace std::string_view_literals;

// The sv suffix keeps embedded NUL bytes in the length, so "II*\0" has 4 bytes; converted from a
// plain C string it would stop at the NUL.
constexpr Magic kMagics[] = {
    {"\x89PNG\r\n\x1a\n"sv, ""sv, "png"sv},
    {"\xff\xd8\xff"sv, ""sv, "jpg"sv},
    {"GIF89a"sv, ""sv, "gif"sv},
    {"GIF87a"sv, ""sv, "gif"sv},
    {"RIFF\0\0\0\0WEBP"sv, "\xff\xff\xff\xff\0\0\0\0"sv, "webp"sv},
    {"MM\0*"sv, ""sv, "tiff"sv},
    {"II*\0"sv, ""sv, "tiff"sv},
    {"DDS "sv, ""sv, "dds"sv},
    {"BM"sv, ""sv, "bmp"sv},
    {"\0\0\1\0"sv, ""sv, "ico"sv},
    {"#?RADIANCE"sv, ""sv, "hdr"sv},
    {"\0\0\0\0ftypavif"sv, "\xff\xff\0\0"sv, "avif"sv},
    {"v/1\1"sv, ""sv, "exr"sv},
    {"qoif"sv, ""sv, "qoi"sv},
    {"P1"sv, ""sv, "pbm"sv},
    {"P2"sv, ""sv, "pbm"sv},
    {"P3"sv, ""sv, "pbm"sv},
    {"P4"sv, ""sv, "pbm"sv},
    {"P5"sv, ""sv, "pbm"sv},
    {"P6"sv, ""sv, "pbm"sv},
    {"P7"sv, ""sv, "pbm"sv},
    {"farbfeld"sv, ""sv, "ff"sv},
};

bool matches(const Magic& magic, std::span<const std::uint8_t> data) {
  // Data shorter than the pattern cannot match, and the test keeps data[i] in range below.
  if (data.size() < magic.pattern.size()) return false;
  for (std::size_t i = 0; i < magic.pattern.size(); ++i) {
    std::uint8_t byte = data[i];
    // A mask byte of 0xff keeps the data byte, and one of 0 clears it to equal the 0 in the
    // pattern: for webp, bytes 4 to 7 may hold anything.
    if (i < magic.mask.size()) byte &= static_cast<std::uint8_t>(magic.mask[i]);
    if (byte != static_cast<std::uint8_t>(magic.pattern[i])) return false;
  }
  return true;
}

}  // namespace

bool is_whitelisted_image_format(std::string_view format) {
  return std::find(kImageFormatWhitelist.begin(), kImageFormatWhitelist.end(), format) !=
         kImageFormatWhitelist.end();
}

std::optional<std::string> sniff_image_format(std::span<const std::uint8_t> data,
                                              std::string_view path) {
  for (const Magic& magic : kMagics) {
    if (matches(magic, data)) return std::string(magic.format);
  }
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view ext = path.substr(dot + 1);
  if (ext.size() < 2) return std::nullopt;
  return base::ascii_lower(ext);
}

}  // namespace ofd::archive
