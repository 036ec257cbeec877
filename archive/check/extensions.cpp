/*
 * Decides by substring search alone whether the bytes hold an Extensions start tag. The unprefixed
 * spelling is tried first and the prefixed one second, both through one search helper that leaves
 * the last word on each match to a callback. No state outlives a call.
 */
#include "archive/check/extensions.h"

#include <string_view>

namespace ofd::archive {
namespace {

bool is_delimiter(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

bool is_prefix_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// Every match of `needle` followed by a delimiter, passed to `accept` by
// its position; true at the first match `accept` takes.
template <typename Accept>
bool find_tag(std::string_view text, std::string_view needle, Accept accept) {
  // Resuming one byte after a rejected match lets a later tag still be found: in
  // "<ExtensionsX><Extensions>" the first hit fails on "X" and the second passes.
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + 1)) {
    const std::size_t after = at + needle.size();
    if (after < text.size() && is_delimiter(text[after]) && accept(at)) return true;
  }
  return false;
}

}  // namespace

bool has_extensions_element(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (find_tag(text, "<Extensions", [](std::size_t) { return true; })) return true;
  return find_tag(text, ":Extensions", [&](std::size_t colon) {
    const std::size_t open = text.rfind('<', colon);
    // An empty prefix, as in "<:Extensions>", is refused here; a closing tag such as
    // "</ofd:Extensions>" fails below on its "/".
    if (open == std::string_view::npos || open + 1 == colon) return false;
    for (std::size_t i = open + 1; i < colon; ++i) {
      if (!is_prefix_char(text[i])) return false;
    }
    return true;
  });
}

}  // namespace ofd::archive
