// Text helpers of the font index.
#include "fonts/index/detail/text.h"

#include <cstdint>
#include <span>

#include "fonts/detail/utf8_lossy.h"

namespace ofd::fonts::detail {
bool decode_utf8_at(std::string_view s, std::size_t pos, char32_t& c, std::size_t& len) {
  const auto b0 = static_cast<std::uint8_t>(s[pos]);
  if (b0 < 0x80) {
    c = b0;
    len = 1;
    return true;
  }
  std::uint32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (s.size() - pos < len) return false;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<std::uint8_t>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3F);
  }
  return c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

bool is_unicode_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c;
    std::size_t len;
    if (!decode_utf8_at(text, begin, c, len) || !is_unicode_white_space(c)) break;
    begin += len;
  }
  // Scan forward to find where the trailing run of spaces starts: UTF-8 can
  // be decoded backwards too, but not when it may be ill-formed.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    char32_t c;
    std::size_t len;
    if (!decode_utf8_at(text, pos, c, len)) {
      ++pos;
      end = pos;
      continue;
    }
    pos += len;
    if (!is_unicode_white_space(c)) end = pos;
  }
  return text.substr(begin, end - begin);
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c;
    std::size_t len;
    if (!decode_utf8_at(text, pos, c, len)) return false;
    pos += len;
  }
  return true;
}

std::string lossy_text(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string path_text(const std::filesystem::path& path) {
  return lossy_text(path.native());
}

}  // namespace ofd::fonts::detail
