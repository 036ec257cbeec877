// Decoding of legacy text encodings to UTF-8.
//
// One entry point for every library that meets text in an encoding other
// than UTF-8 (XML parts without a UTF-8 form, GBK strings from PDF files,
// UTF-16 text). Decoding never fails: every byte sequence that cannot be
// decoded becomes U+FFFD, and the result is always well-formed UTF-8. No
// byte order mark is consumed; callers strip it when it is not content.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ofd {

enum class TextEncoding {
  Utf8,     // malformed sequences replaced
  Utf16Le,  // unpaired surrogates and an odd trailing byte replaced
  Utf16Be,
  // GBK as the WHATWG Encoding Standard decodes it: the GB18030 decoder
  // (one-, two- and four-byte sequences; 0x80 alone is the euro sign).
  Gbk,
  // Shift-JIS with the Windows (code page 932) extensions, and EUC-JP
  // (JIS X 0208, half-width katakana after 0x8E, JIS X 0212 after 0x8F).
  ShiftJis,
  EucJp,
};

// The text of `bytes` in `encoding`, as UTF-8.
std::string utf8_from_encoded(std::span<const std::uint8_t> bytes, TextEncoding encoding);

// The same, or none when some sequence of `bytes` does not decode in
// `encoding` (the lone GBK byte 0x80 decodes, as the euro sign).
std::optional<std::string> utf8_from_encoded_exactly(std::span<const std::uint8_t> bytes,
                                                     TextEncoding encoding);

}  // namespace ofd
