// Lossy UTF-8 decoding by maximal subparts; see the header.
#include "fonts/detail/utf8_lossy.h"

namespace ofd::fonts::detail {

// Encodes code points as UTF-8 and turns arbitrary bytes into valid UTF-8. utf8_lossy walks the
// input once, copying well-formed sequences unchanged and calling append_utf8 to write U+FFFD for
// ill-formed ones. Every path through its loop moves i forward by at least one byte, so it ends on
// any input.
void append_utf8(std::string& out, std::uint32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+FFFD itself takes this branch and becomes EF BF BD.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string utf8_lossy(std::span<const std::uint8_t> b) {
  std::string out;
  // Only a starting size: one bad byte grows to the three bytes of U+FFFD.
  out.reserve(b.size());
  std::size_t i = 0;
  const std::size_t n = b.size();
  while (i < n) {
    const std::uint8_t c = b[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Length of the sequence and the allowed range of its second byte
    // (Table 3-7 of the Unicode standard, well-formed byte sequences).
    unsigned len = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
      // encode a surrogate.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      // After F0, a second byte below 90 would be overlong; after F4, one above 8F would pass
      // U+10FFFF.
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    // Stray continuation bytes, C0, C1 and F5 to FF cannot start a sequence, and each is replaced
    // on its own.
    if (len == 0) {
      append_utf8(out, 0xFFFD);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (unsigned k = 1; k < len; ++k, ++j) {
      const std::uint8_t lower = (k == 1) ? lo : 0x80;
      const std::uint8_t upper = (k == 1) ? hi : 0xBF;
      // j stays on the offending byte, which is then read again as a possible start: E2 82 41
      // gives one U+FFFD followed by "A".
      if (j >= n || b[j] < lower || b[j] > upper) {
        ok = false;
        break;
      }
    }
    if (!ok) {
      // The maximal subpart [i, j) is replaced by one U+FFFD.
      append_utf8(out, 0xFFFD);
      i = j;
      continue;
    }
    out.append(reinterpret_cast<const char*>(b.data() + i), len);
    i += len;
  }
  return out;
}

}  // namespace ofd::fonts::detail
