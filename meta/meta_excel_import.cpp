/*
 * Turns a filled-in workbook into patches for listed files without changing any document. The
 * archive is read into memory, the shared strings are loaded first because the worksheet's cells
 * refer to them, and the first row is then resolved into column lookups. Each later row is matched
 * to a file by name and read through those lookups. Problems with the worksheet end the import
 * with an error, while rows that match no file are only counted.
 */
#include "meta/meta_excel_import.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "base/read_file.h"
#include "base/utf8.h"
#include "core/limits.h"
#include "core/package/zip_reader.h"
#include "meta/limits.h"
#include "meta/meta_sheet.h"
#include "meta/xlsx_scan.h"

namespace ofd::meta {
namespace {

constexpr std::string_view kSharedStringsName = "xl/sharedStrings.xml";

using Bytes = std::vector<std::uint8_t>;

// Returns the index rather than the entry because open_entry needs it; the first match in entry
// order wins.
std::optional<std::size_t> find_entry(const ZipReader& zip, auto&& wanted) {
  const auto& entries = zip.entries();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (wanted(entries[i].name)) return i;
  return std::nullopt;
}

// The flag lets load_shared_strings refuse an oversized part while it tolerates other failures,
// which the text alone could not tell apart.
struct PartFailure {
  bool over_limit = false;  // larger than the caller's limit
  std::string text;         // the ZIP reader's, or ours naming the limit
};

// Entry `index` decompressed, at most `max_bytes`.
std::expected<Bytes, PartFailure> read_part(const ZipReader& zip, std::size_t index,
                                            std::uint64_t max_bytes) {
  auto data = zip.open_entry(index);
  if (!data) return std::unexpected(PartFailure{false, data.error().message});
  const ZipEntry& entry = zip.entries()[index];
  // The declared size comes from the archive itself, so it is capped before use: an entry
  // declaring 4 GiB under a 64 MiB limit passes on 64 MiB.
  auto bytes = read_zip_entry(*data, max_bytes, std::min(entry.uncompressed_size, max_bytes));
  if (!bytes) {
    if (bytes.error().code == ZipErrorCode::OutputLimit)
      return std::unexpected(PartFailure{
          true, fmt::format("{} 解压后超过 {} 的上限", entry.name, limit_text(max_bytes))});
    return std::unexpected(PartFailure{false, bytes.error().message});
  }
  return std::move(*bytes);
}

// Borrows the buffer, so `bytes` must outlive the view and everything that points into it.
std::string_view as_text(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The shared strings, or the refusal of a part beyond the limit; any other
// problem with the part leaves the list empty.
std::expected<std::vector<std::string>, std::string> load_shared_strings(const ZipReader& zip,
                                                                         std::uint64_t max_bytes) {
  const auto index = find_entry(zip, [](const std::string& n) { return n == kSharedStringsName; });
  if (!index) return std::vector<std::string>();
  auto bytes = read_part(zip, *index, max_bytes);
  if (!bytes) {
    if (bytes.error().over_limit) return std::unexpected(bytes.error().text);
    return std::vector<std::string>();
  }
  const std::string_view text = as_text(*bytes);
  if (!base::is_valid_utf8(text)) return std::vector<std::string>();
  return shared_strings_from_xml(text);
}

std::string trimmed_cell(std::string_view text) { return std::string(base::trim_unicode_space(text)); }

}  // namespace

std::expected<MetaExcelImport, std::string> import_meta_excel(const std::string& path,
                                                             const std::vector<std::string>& files,
                                                             std::uint64_t max_part_bytes) {
  auto archive = base::read_file(path, kMaxDocumentFileBytes);
  if (!archive) return std::unexpected(fmt::format("Excel 打开失败：{}", archive.error()));
  auto zip = ZipReader::open(*archive);
  if (!zip) return std::unexpected(fmt::format("Excel 解包失败：{}", zip.error().message));

  auto shared = load_shared_strings(*zip, max_part_bytes);
  if (!shared) return std::unexpected(fmt::format("Excel 读取失败：{}", shared.error()));

  const auto sheet = find_entry(*zip, [](const std::string& n) {
    return n == "xl/worksheets/sheet.xml" || n == "xl/worksheets/sheet1.xml";
  });
  if (!sheet) return std::unexpected(std::string("Excel 缺少工作表（sheet1）"));
  auto sheet_bytes = read_part(*zip, *sheet, max_part_bytes);
  if (!sheet_bytes) return std::unexpected(fmt::format("Excel 读取失败：{}", sheet_bytes.error().text));
  const std::string_view sheet_text = as_text(*sheet_bytes);
  // Unlike the shared strings, a worksheet with invalid UTF-8 is an error, reported with the
  // entry's name and the count of valid bytes before the fault.
  if (auto fault = base::first_utf8_fault(sheet_text))
    return std::unexpected(fmt::format("Excel 读取失败：{} 在第 {} 字节处不是有效的 UTF-8",
                                       zip->entries()[*sheet].name, fault->valid_up_to));

  auto rows = sheet_rows_from_xml(sheet_text, *shared);
  if (!rows) return std::unexpected(std::string("Excel 缺少 sheetData"));
  // Later code relies on this check: front() needs a row, and rows->size() - 1 would wrap to a
  // huge number on an empty list.
  if (rows->empty()) return std::unexpected(std::string("Excel 首表为空"));

  std::unordered_map<std::string, std::uint32_t> header;
  std::map<std::uint32_t, std::string> custom_columns;  // ascending column order
  for (const auto& [column, raw] : rows->front().cells) {
    std::string text = trimmed_cell(raw);
    // A repeated header fails the emplace and is skipped entirely, so its column becomes neither a
    // fixed nor a custom one. The emplace copies `text`, which is still needed below and moved
    // only at the end.
    if (text.empty() || !header.emplace(text, column).second) continue;
    const bool fixed = std::any_of(META_SHEET_COLUMNS.begin(), META_SHEET_COLUMNS.end(),
                                   [&](const MetaSheetColumn& c) { return c.header == text; });
    if (!fixed) custom_columns.emplace(column, std::move(text));
  }
  const auto file_column = header.find(std::string(kFileNameHeader));
  if (file_column == header.end())
    return std::unexpected(std::string("Excel 缺少「文件名」列（请使用工具导出的表格填写）"));

  std::unordered_map<std::string, const std::string*> by_name;
  // emplace keeps the first entry, so of "/a/x.ofd" and "/b/x.ofd" the one listed earlier owns
  // "x.ofd". The map holds pointers into `files`, which outlives it.
  for (const std::string& file : files) by_name.emplace(file_name_of(file), &file);

  // The member slot of each fixed column present in the header.
  std::vector<std::pair<std::uint32_t, std::size_t>> member_columns;
  for (const MetaSheetColumn& column : META_SHEET_COLUMNS) {
    const auto at = header.find(std::string(column.header));
    if (column.member.empty() || at == header.end()) continue;
    // Each non-empty member name in META_SHEET_COLUMNS must be a key of kMetaMembers, because the
    // position found here indexes patch.members below.
    const auto member = std::find_if(kMetaMembers.begin(), kMetaMembers.end(),
                                     [&](const MetaMember& m) { return m.key == column.member; });
    member_columns.emplace_back(at->second, static_cast<std::size_t>(member - kMetaMembers.begin()));
  }

  MetaExcelImport result;
  // A patch record is some 500 bytes: sized once for the usual one row per
  // listed file instead of being moved at every doubling.
  result.patches.reserve(std::min(rows->size() - 1, files.size()));
  for (std::size_t slot = 1; slot < rows->size(); ++slot) {
    const SheetRow& row = (*rows)[slot];
    // Counted before the name is looked at, so blank and unmatched rows are part of `rows` but not
    // of `matched`.
    ++result.rows;
    const std::string name = trimmed_cell(row.cell(file_column->second));
    if (name.empty()) continue;
    const auto file = by_name.find(name);
    if (file == by_name.end()) continue;
    // Nothing merges rows: two rows naming the same file count twice and give two patches, in row
    // order.
    ++result.matched;
    // The patch carries the listed path, not the bare name from the cell.
    MetaFilePatch patch{*file->second, {}};
    for (const auto& [column, member] : member_columns) {
      std::string text = trimmed_cell(row.cell(column));
      // A blank cell leaves the member unset, which patch_from_spec does not turn into an edit; a
      // workbook can therefore fill in or overwrite a field but not clear it.
      if (!text.empty()) patch.patch.members[member] = std::move(text);
    }
    CustomPairs pairs;
    for (const auto& [column, key] : custom_columns) {
      std::string text = trimmed_cell(row.cell(column));
      if (!text.empty()) pairs.emplace_back(key, std::move(text));
    }
    // An empty list must not be stored: apply_metadata_patch replaces the document's whole custom
    // list with a list that is present, so an empty one would remove every pair.
    if (!pairs.empty()) patch.patch.custom_datas = std::move(pairs);
    result.patches.push_back(std::move(patch));
  }
  return result;
}

nlohmann::ordered_json meta_excel_import_json(const MetaExcelImport& result) {
  nlohmann::ordered_json patches = nlohmann::ordered_json::array();
  for (const MetaFilePatch& patch : result.patches) patches.push_back(meta_file_patch_json(patch));
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["patches"] = std::move(patches);
  out["rows"] = result.rows;
  out["matched"] = result.matched;
  return out;
}

}  // namespace ofd::meta
