// Table directory reading and TrueType file assembly.
//
// require_truetype mirrors the layout of the sfnt offset table (OpenType
// "Organization of an OpenType Font"): a 12-byte header, then numTables
// records of 16 bytes (tag, checkSum, offset, length). Its error texts name
// the field that does not fit, so the order of the checks is part of the
// contract. The loop over the records is bounded by the file: every record
// either fits or ends the loop with an error, so a numTables of 65535 in a
// tiny file costs at most one iteration past the data.
#include "fonts/sfnt/sfnt_directory.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <optional>

#include <fmt/format.h>

#include "base/byte_order.h"
#include "base/utf8.h"

namespace ofd::fonts {

using base::read_u16;
using base::read_u32;

std::string tag_text(const Tag& tag) {
  return base::utf8_lossy(tag);
}

bool is_collection(std::span<const std::uint8_t> font) {
  return font.size() >= 16 && base::load_be32(font, 0) == kCollectionSignature;
}

std::expected<std::uint64_t, FontError> face_offset_for_index(std::span<const std::uint8_t> font,
                                                              std::uint32_t face_index) {
  if (!is_collection(font)) return 0;
  const std::uint64_t need = 16 + 4 * std::uint64_t{face_index};
  if (font.size() < need) return std::unexpected(FontError::parse("TTC 头损坏"));
  // need <= size guarantees the 4 bytes at 12 + 4i are present.
  return *read_u32(font, 12 + 4 * std::uint64_t{face_index});
}

std::uint64_t first_face_offset(std::span<const std::uint8_t> font) {
  if (!is_collection(font)) return 0;
  return *read_u32(font, 12);
}

namespace {

// The records of the directory at `face_offset`, whose header (version and
// table count) the caller has found present: r > 5.
std::expected<TableDirectory, FontError> directory_records(std::span<const std::uint8_t> font,
                                                           std::uint64_t face_offset) {
  const std::uint64_t size = font.size();
  const std::uint64_t r = size - face_offset;
  const std::uint16_t num_tables = *read_u16(font, face_offset + 4);
  TableDirectory dir;
  for (std::uint64_t i = 0; i < num_tables; ++i) {
    if (r < 16 + 16 * i) return std::unexpected(FontError::parse("表目录越界"));
    if (r < 24 + 16 * i) return std::unexpected(FontError::parse("表偏移缺失"));
    if (r < 28 + 16 * i) return std::unexpected(FontError::parse("表长度缺失"));
    const std::uint64_t rec = face_offset + 12 + 16 * i;
    Tag tag{font[rec], font[rec + 1], font[rec + 2], font[rec + 3]};
    const std::uint64_t offset = *read_u32(font, rec + 8);
    const std::uint64_t length = *read_u32(font, rec + 12);
    if (offset + length > size)
      return std::unexpected(FontError::table(fmt::format("表 {} 范围越界", tag_text(tag))));
    dir[tag] = TableRange{static_cast<std::size_t>(offset), static_cast<std::size_t>(length)};
  }
  return dir;
}

}  // namespace

std::expected<TableDirectory, FontError> require_truetype(std::span<const std::uint8_t> font,
                                                          std::uint64_t face_offset) {
  const std::uint64_t size = font.size();
  // A face offset past the end leaves no bytes: the same as a file too short.
  const std::uint64_t r = face_offset <= size ? size - face_offset : 0;
  if (r < 4) return std::unexpected(FontError::parse("文件过短"));
  const std::uint32_t version = *read_u32(font, face_offset);
  if (version != 0x00010000 && version != 0x74727565 /* "true" */)
    return std::unexpected(FontError::parse("不是 TrueType 字体（可能是 CFF）"));
  if (r <= 5) return std::unexpected(FontError::parse("表数量缺失"));
  return directory_records(font, face_offset);
}

std::expected<std::vector<std::uint8_t>, FontError> collection_face(std::span<const std::uint8_t> font,
                                                                    std::uint32_t face_index) {
  if (!is_collection(font)) return std::unexpected(FontError::parse("不是字体集合"));
  if (face_index >= base::load_be32(font, 8)) return std::unexpected(FontError::parse("TTC 头损坏"));
  auto offset = face_offset_for_index(font, face_index);
  if (!offset) return std::unexpected(std::move(offset.error()));
  const std::uint64_t size = font.size();
  const std::uint64_t r = *offset <= size ? size - *offset : 0;
  if (r < 4) return std::unexpected(FontError::parse("文件过短"));
  const std::uint32_t version = *read_u32(font, *offset);
  if (r <= 5) return std::unexpected(FontError::parse("表数量缺失"));
  auto dir = directory_records(font, *offset);
  if (!dir) return std::unexpected(std::move(dir.error()));
  std::vector<SfntTable> tables;
  tables.reserve(dir->size());
  for (const auto& [tag, range] : *dir) {
    const auto bytes = font.subspan(range.offset, range.length);
    SfntTable table{tag, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
    // assemble_font sets the adjustment of the whole new file.
    if (tag == make_tag("head") && table.bytes.size() >= 12) std::fill_n(table.bytes.begin() + 8, 4, 0);
    tables.push_back(std::move(table));
  }
  return assemble_font(std::move(tables), version);
}

std::expected<std::span<const std::uint8_t>, FontError> find_table(
    std::span<const std::uint8_t> font, const TableDirectory& directory, const Tag& tag) {
  auto it = directory.find(tag);
  if (it == directory.end())
    return std::unexpected(FontError::table(fmt::format("缺少 {} 表", tag_text(tag))));
  auto bytes = base::slice(font, it->second.offset, it->second.length);
  // A directory not made by require_truetype over these bytes may not hold.
  if (!bytes)
    return std::unexpected(FontError::table(fmt::format("表 {} 范围越界", tag_text(tag))));
  return *bytes;
}

std::uint32_t table_checksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) sum += *read_u32(bytes, i);
  if (i < bytes.size()) {
    std::uint32_t last = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      last <<= 8;
      if (i + k < bytes.size()) last |= bytes[i + k];
    }
    sum += last;
  }
  return sum;
}

std::vector<std::uint8_t> assemble_font(std::vector<SfntTable> tables) {
  return assemble_font(std::move(tables), kTrueTypeSfntVersion);
}

std::vector<std::uint8_t> assemble_font(std::vector<SfntTable> tables, std::uint32_t sfnt_version) {
  std::stable_sort(tables.begin(), tables.end(),
                   [](const SfntTable& a, const SfntTable& b) { return a.tag < b.tag; });
  const std::size_t n = tables.size();
  // The directory's numTables is 16-bit; callers pass a handful of tables.
  assert(n <= 0xFFFF);
  const unsigned entry_selector = n == 0 ? 0 : static_cast<unsigned>(std::bit_width(n) - 1);
  const std::uint32_t search_range = 16u << entry_selector;
  const std::uint32_t range_shift = static_cast<std::uint32_t>(16 * n) - search_range;

  std::vector<std::uint8_t> out;
  base::put_u32(out, sfnt_version);
  base::put_u16(out, static_cast<std::uint16_t>(n));
  base::put_u16(out, static_cast<std::uint16_t>(search_range));
  base::put_u16(out, static_cast<std::uint16_t>(entry_selector));
  base::put_u16(out, static_cast<std::uint16_t>(range_shift));

  constexpr Tag kHead = make_tag("head");
  std::uint64_t offset = 12 + 16 * std::uint64_t{n};
  std::optional<std::size_t> head_offset;
  for (const auto& t : tables) {
    // Table offsets are 32-bit in the file format.
    assert(offset + t.bytes.size() <= 0xFFFFFFFFu);
    out.insert(out.end(), t.tag.begin(), t.tag.end());
    base::put_u32(out, t.tag == kHead ? 0 : table_checksum(t.bytes));
    base::put_u32(out, static_cast<std::uint32_t>(offset));
    base::put_u32(out, static_cast<std::uint32_t>(t.bytes.size()));
    if (t.tag == kHead && t.bytes.size() >= 12) head_offset = static_cast<std::size_t>(offset);
    offset += (t.bytes.size() + 3) & ~std::uint64_t{3};
  }
  out.reserve(static_cast<std::size_t>(offset));
  for (const auto& t : tables) {
    base::put_bytes(out, t.bytes);
    out.resize((out.size() + 3) & ~std::size_t{3}, 0);
  }
  if (head_offset) {
    base::patch_u32(out, *head_offset + 8, kSfntChecksumMagic - table_checksum(out));
  }
  return out;
}

}  // namespace ofd::fonts
