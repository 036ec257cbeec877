// Whether a Document.xml carries an Extensions element.
//
// A raw byte search, no XML parsing, so a tag inside a comment counts too:
//   1. "<Extensions" followed by TAB, LF, CR, space, "/" or ">";
//   2. else ":Extensions" followed by one of those bytes, whose nearest "<"
//      before it is followed by a prefix of one or more ASCII letters,
//      digits, "-", "." and "_" up to the ":".
// The delimiter byte must lie inside the data.
#pragma once

#include <cstdint>
#include <span>

namespace ofd::archive {

bool has_extensions_element(std::span<const std::uint8_t> bytes);

}  // namespace ofd::archive
