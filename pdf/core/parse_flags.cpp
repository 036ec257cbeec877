// Text form of a ParseFlags set.
#include "pdf/core/parse_flags.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace ofd::pdf {

std::string fmt_parse_flags_bits(ParseFlags flags) {
  // Table order is output order, so equal sets give the same text however they were combined.
  static constexpr std::array<std::pair<std::uint16_t, std::string_view>, 10> kNames{{
      {ParseFlags::INTEGER, "INTEGER"},
      {ParseFlags::STREAM, "STREAM"},
      {ParseFlags::DICT, "DICT"},
      {ParseFlags::NUMBER, "NUMBER"},
      {ParseFlags::NAME, "NAME"},
      {ParseFlags::ARRAY, "ARRAY"},
      {ParseFlags::STRING, "STRING"},
      {ParseFlags::BOOL, "BOOL"},
      {ParseFlags::NULL_, "NULL"},
      {ParseFlags::REF, "REF"},
  }};
  std::string out;
  for (const auto& [bit, name] : kNames) {
    if ((flags.bits & bit) == 0) continue;
    if (!out.empty()) out += " | ";
    out += name;
  }
  // ANY covers exactly the ten bits in the table, so only unnamed bits are left here and none is
  // printed twice. For example, 0x405 gives "INTEGER | DICT | 0x400".
  const unsigned rest = flags.bits & ~static_cast<unsigned>(ParseFlags::ANY);
  if (rest != 0) {
    if (!out.empty()) out += " | ";
    out += fmt::format("0x{:x}", rest);
  }
  return out;
}

}  // namespace ofd::pdf
