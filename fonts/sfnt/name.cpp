// name table records and their UTF-16 text.
#include "fonts/sfnt/name.h"

#include "base/byte_order.h"
#include "base/utf16.h"

namespace ofd::fonts {

using base::read_u16;

std::vector<NameRecord> load_name_records(std::span<const std::uint8_t> table) {
  std::vector<NameRecord> out;
  auto count = read_u16(table, 2);
  auto storage = read_u16(table, 4);
  if (!count || !storage) return out;
  for (std::uint64_t i = 0; i < *count; ++i) {
    // Records follow the 6-byte header at 12 bytes each, so record 2 starts at 6 + 24 = 30.
    const std::uint64_t rec = 6 + 12 * i;
    // Once all 12 bytes are known to fit, the six reads below can be dereferenced without a check
    // of their own.
    if (!base::fits(table.size(), rec, 12)) break;
    NameRecord r;
    r.platform_id = *read_u16(table, rec);
    r.encoding_id = *read_u16(table, rec + 2);
    r.language_id = *read_u16(table, rec + 4);
    r.name_id = *read_u16(table, rec + 6);
    const std::uint64_t length = *read_u16(table, rec + 8);
    const std::uint64_t offset = *read_u16(table, rec + 10);
    if (r.platform_id > 4) break;
    // String offsets count from the storage start, not from the record; the sum is taken in 64
    // bits, so 65535 + 65535 stays 131070 instead of wrapping.
    auto bytes = base::slice(table, std::uint64_t{*storage} + offset, length);
    if (!bytes) break;
    r.bytes = *bytes;
    out.push_back(r);
  }
  return out;
}

std::optional<std::string> decode_name_utf16(const NameRecord& r) {
  const bool utf16 =
      r.platform_id == 0 ||
      (r.platform_id == 3 && (r.encoding_id == 0 || r.encoding_id == 1 || r.encoding_id == 10));
  if (!utf16 || r.bytes.size() % 2 != 0) return std::nullopt;
  return base::utf16_to_utf8_strict(r.bytes, base::Utf16Order::BigEndian);
}

}  // namespace ofd::fonts
