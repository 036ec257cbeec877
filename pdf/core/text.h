// Byte-to-text decoding used throughout the reader.
//
// PDF text arrives as bytes in several encodings. The lenient decoders never
// fail: every invalid UTF-8 sequence (each maximal ill-formed subpart, the
// Unicode recommended practice) and every unpaired UTF-16 surrogate becomes
// U+FFFD, so a damaged name or string still yields readable text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace ofd::pdf {

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
using base::utf8_lossy;

// Bytes read in pairs as UTF-16 (big- or little-endian), a final odd byte
// ignored, each unpaired surrogate replaced by U+FFFD.
std::string utf16be_lossy(std::span<const std::uint8_t> bytes);
std::string utf16le_lossy(std::span<const std::uint8_t> bytes);

// Appends the UTF-8 form of a scalar value to out.
using base::append_utf8;

}  // namespace ofd::pdf
