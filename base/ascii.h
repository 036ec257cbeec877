// ASCII case folding, independent of the C locale.
//
// File formats spell their keywords in ASCII (ZIP entry extensions, OFD
// event names, font file suffixes), and a user's locale must not change how
// they compare, which is why <cctype> is not used.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ofd::base {

constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with A-Z lowered; every other byte unchanged.
inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// True when a and b are equal once A-Z are lowered in both.
constexpr bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace ofd::base
