// Text of ZIP entry names.
//
// A ZIP entry name is bytes. General-purpose flag bit 11 says they are
// UTF-8; without it the format's historic code page, IBM 437, applies
// (PKWARE APPNOTE, appendix D). The reader decodes accordingly; the writer
// sets bit 11 exactly when a name has bytes outside ASCII, where the two
// readings differ.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ofd {

// UTF-8 text of a name stored in code page 437. ASCII bytes stand for
// themselves; 0x80 to 0xFF map to their IBM PC characters.
std::string utf8_from_cp437(std::span<const unsigned char> name);

// The text of an entry name as its general-purpose flags say: UTF-8 when
// bit 11 is set (the bytes are kept as they are), code page 437 otherwise.
std::string decode_zip_name(std::span<const unsigned char> name, std::uint16_t flags);

// True when every byte of `text` is below 0x80.
bool is_ascii_text(std::string_view text) noexcept;

}  // namespace ofd
