// UTF-8 validation, UTF-16 decoding, and the debug forms of texts that
// error contexts record.
//
// Validation and lenient decoding are the shared UTF-8 rules (base/utf8.h):
// a bad sequence is the longest prefix that could still have become valid,
// and that prefix, not each byte, is one U+FFFD.
#include "pdf/core/text.h"

#include <optional>

#include "base/utf16.h"
#include "pdf/core/error.h"
#include "pdf/core/primitive.h"

namespace ofd::pdf {

std::optional<Utf8Error> check_utf8(std::span<const std::uint8_t> bytes) {
  const auto fault = base::first_utf8_fault(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!fault) return std::nullopt;
  Utf8Error err{fault->valid_up_to, std::nullopt};
  if (!fault->incomplete) err.error_len = static_cast<std::uint8_t>(fault->length);
  return err;
}

std::string utf16be_lossy(std::span<const std::uint8_t> bytes) {
  return base::utf16_to_utf8(bytes, base::Utf16Order::BigEndian);
}

std::string utf16le_lossy(std::span<const std::uint8_t> bytes) {
  return base::utf16_to_utf8(bytes, base::Utf16Order::LittleEndian);
}

PdfResult<std::string> utf16_units_to_text(std::span<const std::uint16_t> units) {
  auto text = base::utf16_to_utf8_strict(units);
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
