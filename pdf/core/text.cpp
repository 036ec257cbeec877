// UTF-8 validation and lenient decoding, UTF-16 decoding, and the debug
// forms of texts that error contexts record.
//
// Validation follows the well-formed byte sequences of Unicode (Table 3-7):
// the second byte after E0, ED, F0 and F4 has a narrowed range, which is
// what rules out overlong forms, surrogates and values above U+10FFFF. A bad
// sequence is the longest prefix that could still have become valid; that
// prefix, not each byte, is one U+FFFD.
#include "pdf/core/text.h"

#include <optional>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"

namespace ofd::pdf {

namespace {

// Length of the sequence a lead byte opens (0: not a lead byte), and the
// allowed range of the byte after it.
struct LeadInfo {
  int len;
  std::uint8_t lo;
  std::uint8_t hi;
};

LeadInfo lead_info(std::uint8_t b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Examines the sequence at bytes[i]. Returns its length when valid; else
// sets bad_len to the maximal ill-formed subpart (>= 1) and incomplete when
// the input ended inside a sequence that could still have been valid.
int sequence_at(std::span<const std::uint8_t> bytes, std::size_t i, int& bad_len,
                bool& incomplete) {
  incomplete = false;
  const LeadInfo info = lead_info(bytes[i]);
  if (info.len == 1) return 1;
  if (info.len == 0) {
    bad_len = 1;
    return 0;
  }
  int got = 1;
  for (int k = 1; k < info.len; ++k) {
    if (i + k >= bytes.size()) {
      bad_len = got;
      incomplete = true;
      return 0;
    }
    const std::uint8_t c = bytes[i + k];
    const std::uint8_t lo = k == 1 ? info.lo : 0x80;
    const std::uint8_t hi = k == 1 ? info.hi : 0xBF;
    if (c < lo || c > hi) {
      bad_len = got;
      return 0;
    }
    ++got;
  }
  return info.len;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// Walks the bytes sequence by sequence: on_valid(index, length) for each
// well-formed sequence, on_bad(index, bad_length, incomplete) for each
// maximal ill-formed subpart; on_bad returns false to stop the walk.
template <class OnValid, class OnBad>
void walk_utf8(std::span<const std::uint8_t> bytes, OnValid on_valid, OnBad on_bad) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    int bad = 0;
    bool incomplete = false;
    const int n = sequence_at(bytes, i, bad, incomplete);
    if (n == 0) {
      if (!on_bad(i, bad, incomplete)) return;
      i += static_cast<std::size_t>(bad);
      continue;
    }
    on_valid(i, static_cast<std::size_t>(n));
    i += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::optional<Utf8Error> check_utf8(std::span<const std::uint8_t> bytes) {
  std::optional<Utf8Error> err;
  walk_utf8(
      bytes, [](std::size_t, std::size_t) {},
      [&](std::size_t i, int bad, bool incomplete) {
        err = Utf8Error{i, std::nullopt};
        if (!incomplete) err->error_len = static_cast<std::uint8_t>(bad);
        return false;
      });
  return err;
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  walk_utf8(
      bytes,
      [&](std::size_t i, std::size_t n) {
        out.append(reinterpret_cast<const char*>(bytes.data() + i), n);
      },
      [&](std::size_t, int, bool) {
        out += kReplacement;
        return true;
      });
  return out;
}

namespace {

// Decodes units leniently (strict = false) or fails on the first unpaired
// surrogate (strict = true).
template <class UnitAt>
std::optional<std::string> decode_utf16(std::size_t count, UnitAt unit_at, bool strict) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t u = unit_at(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
      const std::uint16_t lo = unit_at(i + 1);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      if (strict) return std::nullopt;
      out += kReplacement;
      continue;
    }
    append_utf8(out, u);
  }
  return out;
}

}  // namespace

std::string utf16be_lossy(std::span<const std::uint8_t> bytes) {
  return *decode_utf16(
      bytes.size() / 2,
      [&](std::size_t i) {
        return static_cast<std::uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
      },
      false);
}

std::string utf16le_lossy(std::span<const std::uint8_t> bytes) {
  return *decode_utf16(
      bytes.size() / 2,
      [&](std::size_t i) {
        return static_cast<std::uint16_t>((bytes[2 * i + 1] << 8) | bytes[2 * i]);
      },
      false);
}

PdfResult<std::string> utf16_units_to_text(std::span<const std::uint16_t> units) {
  auto text = decode_utf16(
      units.size(), [&](std::size_t i) { return units[i]; }, true);
  if (!text) return pdf_fail(PdfReadError::Utf16Decode{});
  return std::move(*text);
}

std::string quoted_debug_text(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string utf8_reading_context_value(std::span<const std::uint8_t> bytes, std::size_t max_bytes) {
  if (auto err = check_utf8(bytes)) {
    // Only the position of the fault is recorded, never the bytes.
    if (err->error_len) {
      return fmt::format("Err(Utf8Error {{ valid_up_to: {}, error_len: Some({}) }})",
                         err->valid_up_to, *err->error_len);
    }
    return fmt::format("Err(Utf8Error {{ valid_up_to: {}, error_len: None }})", err->valid_up_to);
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.size() <= max_bytes) return "Ok(" + quoted_debug_text(text) + ")";
  // Cut on a character boundary so the excerpt stays valid UTF-8.
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string quoted = quoted_debug_text(text.substr(0, cut));
  quoted.insert(quoted.size() - 1, "...");
  return "Ok(" + quoted + ")";
}

}  // namespace ofd::pdf
