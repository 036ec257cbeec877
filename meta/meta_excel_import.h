// The metadata workbook import: a filled-in workbook read back into one
// MetaFilePatch per row whose file-name cell names a listed file.
//
// The workbook is opened with our ZIP reader and read with the marker
// scanner of xlsx_scan.h: the shared strings ("xl/sharedStrings.xml") and
// the first entry, in central directory order, named exactly
// "xl/worksheets/sheet.xml" or "xl/worksheets/sheet1.xml" (the sheet
// "元数据" of an exported workbook). The workbook part, relationships and
// styles are not read, and numbers come as stored (a date is its serial).
//
// Row slot 0 is the header: trimmed texts, the first column of a repeated
// text winning; "文件名" must be among them. Every later slot counts in
// `rows`; a slot whose trimmed file-name cell equals (exactly) the
// file_name_of of a listed file (the earlier listed file for a shared
// name) counts in `matched` and gives a patch: each filled fixed column
// sets its member, and the filled cells under the other headers, in column
// order, become customDatas (left out when none is filled). Nothing else is
// set; autoModDate keeps its default.
//
// Both parts are read whole up to kMaxSheetPartBytes; a part beyond that is
// refused ("Excel 读取失败：…"), never cut. A shared-strings part that is
// missing, cannot be read or is not UTF-8 gives an empty list and no error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "meta/limits.h"
#include "meta/meta_patch.h"

namespace ofd::meta {

struct MetaExcelImport {
  std::vector<MetaFilePatch> patches;  // one per matched row, in row order
  std::size_t rows = 0;                // row slots after the header
  std::size_t matched = 0;             // of them, rows naming a listed file

  friend bool operator==(const MetaExcelImport&, const MetaExcelImport&) = default;
};

// The import. Errors (the quoted texts are the system's or the ZIP
// reader's):
//   "Excel 打开失败：{}"  the file cannot be read
//   "Excel 解包失败：{}"  not a ZIP archive the reader accepts
//   "Excel 缺少工作表（sheet1）"
//   "Excel 读取失败：{}"  the worksheet cannot be opened or read, is not
//                        UTF-8, or a part is larger than `max_part_bytes`
//   "Excel 缺少 sheetData"
//   "Excel 首表为空"      no row at all
//   "Excel 缺少「文件名」列（请使用工具导出的表格填写）"
std::expected<MetaExcelImport, std::string> import_meta_excel(
    const std::string& path, const std::vector<std::string>& files,
    std::uint64_t max_part_bytes = kMaxSheetPartBytes);

// {"patches": [{"file", "patch"}...], "rows": n, "matched": n}.
nlohmann::ordered_json meta_excel_import_json(const MetaExcelImport& result);

}  // namespace ofd::meta
