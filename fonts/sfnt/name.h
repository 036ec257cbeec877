// Name records (the name table).
//
// load_name_records walks the records in table order and ends at the first
// record that does not lie inside the table, whose platform ID is above 4,
// or whose string does not lie inside the string storage; the records before
// it are the face's names. Strings are views into the font bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ofd::fonts {

struct NameRecord {
  std::uint16_t platform_id = 0;
  std::uint16_t encoding_id = 0;
  std::uint16_t language_id = 0;
  std::uint16_t name_id = 0;  // 1 family, 4 full name, 6 PostScript, 16 typographic family...
  std::span<const std::uint8_t> bytes;  // the raw string
};

std::vector<NameRecord> load_name_records(std::span<const std::uint8_t> name_table);

// The text of a record that stores UTF-16 big-endian (platform 0, any
// encoding; platform 3 with encoding 0, 1 or 10), as UTF-8; nullopt for
// other platforms and encodings, an odd byte length, or an unpaired
// surrogate. Callers that accept fewer encodings check the record first.
std::optional<std::string> decode_name_utf16(const NameRecord& record);

}  // namespace ofd::fonts
