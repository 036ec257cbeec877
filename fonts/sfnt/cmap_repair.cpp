// Unicode cmap repair: check, copy the records, append the new table, patch
// the directory, verify.
//
// Old subtables are copied one per record, in record order, without sharing:
// the byte layout stays that of the input records. A record is dropped when
// its subtable starts beyond the file, when not even its format can be read
// there, or when the bytes left cannot hold its own length field (a copy
// that short would make readers take the next subtable's bytes for its
// length). The copies together are bounded by limits::kMaxRepairedCmapBytes,
// since 65535 records may all point at one large subtable.
#include "fonts/sfnt/cmap_repair.h"

#include <algorithm>
#include <cassert>

#include <fmt/format.h>

#include "base/byte_order.h"
#include "fonts/limits.h"
#include "fonts/sfnt/cmap.h"
#include "fonts/sfnt/sfnt_directory.h"
#include "fonts/sfnt/sfnt_face.h"

namespace ofd::fonts {

namespace {

using base::Bytes;
using base::read_u16;
using base::read_u32;

struct Record {
  std::uint16_t platform;
  std::uint16_t encoding;
  std::vector<std::uint8_t> subtable;
};

// Where a format keeps its length field: offset and size in bytes.
std::pair<std::uint64_t, unsigned> length_field(std::uint16_t format) {
  switch (format) {
    case 8:
    case 10:
    case 12:
    case 13:
      return {4, 4};
    case 14:
      return {2, 4};
    default:
      return {2, 2};
  }
}

// A reader taking the first usable Unicode subtable would take this one.
bool unicode_record(std::uint16_t platform, std::uint16_t encoding) {
  return platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
}

bool maps_all(std::span<const CmapSubtable> subtables, const CmapSubtable* only,
              const UnicodeToGlyph& wanted) {
  return std::ranges::all_of(wanted, [&](const auto& e) {
    auto g = only ? lookup_cmap(*only, e.first) : lookup_unicode(subtables, e.first);
    return g == e.second;
  });
}

bool nothing_to_change(const Face& face, const UnicodeToGlyph& wanted) {
  const auto& subs = face.cmap_subtables();
  const bool one_maps_all = std::ranges::any_of(
      subs, [&](const CmapSubtable& s) { return s.is_unicode() && maps_all(subs, &s, wanted); });
  return one_maps_all && maps_all(subs, nullptr, wanted);
}

std::expected<std::vector<Record>, FontError> copy_records(Bytes font, std::uint64_t cmap_offset,
                                                           std::uint16_t count) {
  const std::uint64_t size = font.size();
  std::vector<Record> records;
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t rec = cmap_offset + 4 + 8 * i;
    const std::uint16_t platform = *read_u16(font, rec);
    const std::uint16_t encoding = *read_u16(font, rec + 2);
    const std::uint64_t p = cmap_offset + *read_u32(font, rec + 4);
    auto format = read_u16(font, p);
    if (!format) continue;
    const auto [field_at, field_size] = length_field(*format);
    const std::uint64_t declared = field_size == 2 ? read_u16(font, p + field_at).value_or(0)
                                                   : read_u32(font, p + field_at).value_or(0);
    std::uint64_t take = std::min(declared, size - p);
    if (take < 3) take = 2;
    if (take < field_at + field_size) continue;
    total += take;
    if (total > limits::kMaxRepairedCmapBytes) {
      return std::unexpected(FontError::table(
          fmt::format("新 cmap 表超过 {} 字节上限", limits::kMaxRepairedCmapBytes)));
    }
    const Bytes src = font.subspan(static_cast<std::size_t>(p), static_cast<std::size_t>(take));
    Record r{platform, encoding, std::vector<std::uint8_t>(src.begin(), src.end())};
    if (take < declared) {
      if (field_size == 2) {
        base::patch_u16(r.subtable, static_cast<std::size_t>(field_at),
                        static_cast<std::uint16_t>(take));
      } else {
        base::patch_u32(r.subtable, static_cast<std::size_t>(field_at),
                        static_cast<std::uint32_t>(take));
      }
    }
    records.push_back(std::move(r));
  }
  return records;
}

std::vector<std::uint8_t> cmap_from_records(const std::vector<Record>& records) {
  std::vector<std::uint8_t> out;
  base::put_u16(out, 0);
  base::put_u16(out, static_cast<std::uint16_t>(records.size()));
  std::uint64_t offset = 4 + 8 * std::uint64_t{records.size()};
  for (const Record& r : records) {
    base::put_u16(out, r.platform);
    base::put_u16(out, r.encoding);
    base::put_u32(out, static_cast<std::uint32_t>(offset));
    offset += r.subtable.size();
  }
  for (const Record& r : records) base::put_bytes(out, r.subtable);
  return out;
}

std::string code_point_text(std::uint32_t c) {
  return fmt::format("{:04X}", c);
}

}  // namespace

std::expected<std::optional<std::vector<std::uint8_t>>, FontError> add_unicode_cmap(
    std::span<const std::uint8_t> font, const UnicodeToGlyph& unicode_to_glyph) {
  if (unicode_to_glyph.empty()) return std::nullopt;
  auto face = Face::borrow(font, 0);  // read within this call only
  if (!face) return std::unexpected(font_error_from_face(face.error()));
  UnicodeToGlyph wanted;
  for (const auto& [c, g] : unicode_to_glyph)
    if (g < face->glyph_count()) wanted.emplace_hint(wanted.end(), c, g);
  if (wanted.empty() || nothing_to_change(*face, wanted)) return std::nullopt;

  const std::uint64_t face_offset = first_face_offset(font);
  auto directory = require_truetype(font, face_offset);
  if (!directory) return std::unexpected(directory.error());
  auto cmap_it = directory->find(make_tag("cmap"));
  if (cmap_it == directory->end())
    return std::unexpected(FontError::table("无 cmap 表，无法补 Unicode 映射"));
  const TableRange cmap = cmap_it->second;
  if (cmap.length < 4) return std::unexpected(FontError::table("cmap 表损坏"));
  const std::uint16_t count = *read_u16(font, cmap.offset + std::uint64_t{2});
  if (cmap.offset + 4 + 8 * std::uint64_t{count} > font.size())
    return std::unexpected(FontError::table("cmap 子表记录越界"));

  auto records = copy_records(font, cmap.offset, count);
  if (!records) return std::unexpected(records.error());
  auto sub = build_cmap_subtable(wanted);
  if (!sub) return std::unexpected(sub.error());
  // Last, unless a kept record would be found before it: a Unicode one, or
  // one where the lookup stops because it cannot read it.
  const bool first =
      face->cmap_subtables().size() < count || std::ranges::any_of(*records, [](const Record& r) {
        return unicode_record(r.platform, r.encoding);
      });
  Record added{3, 1, std::move(*sub)};
  if (first) {
    records->insert(records->begin(), std::move(added));
  } else {
    records->push_back(std::move(added));
  }
  if (records->size() > 0xFFFF) return std::unexpected(FontError::table("cmap 子表记录越界"));
  const std::vector<std::uint8_t> new_cmap = cmap_from_records(*records);

  std::vector<std::uint8_t> out(font.begin(), font.end());
  out.resize((out.size() + 3) & ~std::size_t{3}, 0);
  const std::uint64_t c = out.size();
  if (c + new_cmap.size() > 0xFFFFFFFFu) {
    return std::unexpected(
        FontError::table(fmt::format("新 cmap 表超过 {} 字节上限", limits::kMaxRepairedCmapBytes)));
  }
  base::put_bytes(out, new_cmap);
  out.resize((out.size() + 3) & ~std::size_t{3}, 0);

  // The directory record that carries "cmap": the last one, as the
  // directory reading keeps it.
  const std::uint16_t num_tables = *read_u16(font, face_offset + 4);
  std::optional<std::size_t> record;
  for (std::uint64_t i = 0; i < num_tables; ++i) {
    const std::uint64_t at = face_offset + 12 + 16 * i;
    if (std::equal(cmap_it->first.begin(), cmap_it->first.end(),
                   out.begin() + static_cast<std::ptrdiff_t>(at)))
      record = static_cast<std::size_t>(at);
  }
  assert(record);  // require_truetype read it
  base::patch_u32(out, *record + 4, table_checksum(new_cmap));
  base::patch_u32(out, *record + 8, static_cast<std::uint32_t>(c));
  base::patch_u32(out, *record + 12, static_cast<std::uint32_t>(new_cmap.size()));

  if (auto head = directory->find(make_tag("head"));
      head != directory->end() && head->second.offset + std::uint64_t{12} <= out.size()) {
    const std::size_t at = head->second.offset + 8;
    base::patch_u32(out, at, 0);
    base::patch_u32(out, at, kSfntChecksumMagic - table_checksum(out));
  }

  auto repaired = load_face(out, 0);
  if (!repaired) {
    return std::unexpected(FontError::parse(
        fmt::format("补 cmap 后字体不可解析: {}", face_error_name(repaired.error()))));
  }
  if (!repaired->lookup_table(make_tag("cmap")))
    return std::unexpected(FontError::table("补 cmap 后无 cmap 表"));
  for (const auto& [code, glyph] : wanted) {
    if (repaired->glyph_for_char(code) != glyph) {
      return std::unexpected(FontError::table(
          fmt::format("补 cmap 后字符 U+{} 未映射到字形 {}", code_point_text(code), glyph)));
    }
  }
  return out;
}

}  // namespace ofd::fonts
