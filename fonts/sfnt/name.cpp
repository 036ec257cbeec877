// name table records and their UTF-16 text.
#include "fonts/sfnt/name.h"

#include "base/byte_order.h"
#include "base/utf8.h"

namespace ofd::fonts {

using base::read_u16;

std::vector<NameRecord> load_name_records(std::span<const std::uint8_t> table) {
  std::vector<NameRecord> out;
  auto count = read_u16(table, 2);
  auto storage = read_u16(table, 4);
  if (!count || !storage) return out;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const std::uint64_t rec = 6 + 12 * i;
    if (!base::fits(table.size(), rec, 12)) break;
    NameRecord r;
    r.platform_id = *read_u16(table, rec);
    r.encoding_id = *read_u16(table, rec + 2);
    r.language_id = *read_u16(table, rec + 4);
    r.name_id = *read_u16(table, rec + 6);
    const std::uint64_t length = *read_u16(table, rec + 8);
    const std::uint64_t offset = *read_u16(table, rec + 10);
    if (r.platform_id > 4) break;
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
  std::string out;
  out.reserve(r.bytes.size());
  for (std::size_t i = 0; i < r.bytes.size(); i += 2) {
    std::uint32_t u = *read_u16(r.bytes, i);
    if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
    if (u >= 0xD800 && u <= 0xDBFF) {
      auto lo = read_u16(r.bytes, i + 2);
      if (!lo || *lo < 0xDC00 || *lo > 0xDFFF) return std::nullopt;
      u = 0x10000 + ((u - 0xD800) << 10) + (*lo - 0xDC00u);
      i += 2;
    }
    base::append_utf8(out, u);
  }
  return out;
}

}  // namespace ofd::fonts
