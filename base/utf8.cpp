// UTF-8 decoding, validation, encoding and Unicode White_Space trimming.
//
// The decoder follows the "maximal subpart" practice of Unicode: an invalid
// lead byte is one bad unit, and a valid lead followed by a bad continuation
// consumes only the bytes that could still have begun a valid sequence.
// Validation runs on every OFD part and PDF token the readers see, so the
// ASCII case is kept short.
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace ofd::base {

namespace {

constexpr bool is_cont(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

DecodedChar decode_utf8(std::string_view text, std::size_t pos) {
  const auto at = [&](std::size_t i) -> unsigned char {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char c0 = at(pos);
  if (c0 < 0x80) return {c0, 1};
  const std::size_t left = text.size() - pos;
  std::size_t need = 0;
  char32_t code = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    need = 1;
    code = c0 & 0x1F;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    need = 2;
    code = c0 & 0x0F;
    if (c0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (c0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    need = 3;
    code = c0 & 0x07;
    if (c0 == 0xF0) lo = 0x90;
    if (c0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {kBadSequence, 1};
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (i >= left) return {kBadSequence, i};
    const unsigned char c = at(pos + i);
    const bool ok = (i == 1) ? (c >= lo && c <= hi) : is_cont(c);
    if (!ok) return {kBadSequence, i};
    code = (code << 6) | (c & 0x3F);
  }
  return {code, need + 1};
}

std::optional<Utf8Fault> first_utf8_fault(std::string_view text) {
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const auto continuation = [&](std::size_t at) { return (byte(at) & 0xC0) == 0x80; };
  while (i < text.size()) {
    // Markup is ASCII: eight bytes at a time while no byte has its top bit.
    if (text.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The common well-formed sequences without the full decoder: two bytes
    // from C2, three bytes with a lead other than E0 and ED, whose second
    // byte is range-limited (RFC 3629, 4); everything else is decoded.
    if (lead >= 0xC2 && lead <= 0xDF && i + 1 < text.size() && continuation(i + 1)) {
      i += 2;
      continue;
    }
    if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && i + 2 < text.size() && continuation(i + 1) &&
        continuation(i + 2)) {
      i += 3;
      continue;
    }
    const DecodedChar d = decode_utf8(text, i);
    if (d.code == kBadSequence) {
      // A bad continuation byte stops the subpart before the end of the
      // text; reaching the end after a valid lead byte means it was cut.
      const bool incomplete = i + d.size == text.size() && lead >= 0xC2 && lead <= 0xF4;
      return Utf8Fault{i, d.size, incomplete};
    }
    i += d.size;
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view text) {
  return !first_utf8_fault(text).has_value();
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      out += bytes[i++];
      continue;
    }
    const DecodedChar d = decode_utf8(bytes, i);
    if (d.code == kBadSequence) {
      append_utf8(out, kReplacementChar);
    } else {
      out.append(bytes.substr(i, d.size));
    }
    i += d.size;
  }
  return out;
}

void append_utf8(std::string& out, char32_t code) {
  if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = kReplacementChar;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_space_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last character: at most 3 continuation
    // bytes precede a lead byte in well-formed text.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && is_cont(static_cast<unsigned char>(text[start]))) {
      --start;
    }
    const DecodedChar d = decode_utf8(text, start);
    if (start + d.size != end || !is_unicode_space(d.code)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const DecodedChar d = decode_utf8(text, begin);
    if (!is_unicode_space(d.code)) break;
    begin += d.size;
  }
  return trim_unicode_space_end(text.substr(begin));
}

}  // namespace ofd::base
