// The metadata workbook export: an XLSX workbook with one row per listed
// file, for the user to fill in and bring back through the import.
//
// Sheet 1, "元数据": row 1 holds the nine fixed headers of
// META_SHEET_COLUMNS and then one header per custom key (as given: not
// trimmed, not de-duplicated), all bold; rows 2… hold file_name_of of each
// listed file in column A, in list order; nothing else is written. Sheet 2,
// "填写说明", holds four lines of instructions in A1–A4. The workbook is
// written by libxlsxwriter, which stores the first sheet as
// "xl/worksheets/sheet1.xml" with its texts as shared strings and every
// cell closed by "</c>", as the import reads it.
//
// The workbook is built in a private temporary folder and then moves over
// `out_path` through base::replace_file, keeping the permission bits of a
// file it replaces: a failure at any step leaves whatever stood at
// `out_path` as it was.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace ofd::meta {

// The number of listed files (the file rows written), or the error, with
// the writer's or the system's text:
//   "Excel 建表失败：{}"  a sheet cannot be added
//   "Excel 写入失败：{}"  a cell is refused (beyond row 1,048,576 or
//                        column 16,384, or a text over 32,767 characters)
//   "Excel 保存失败：{}"  the workbook cannot be written or moved into
//                        place (for example its folder does not exist)
std::expected<std::size_t, std::string> export_meta_excel(
    const std::vector<std::string>& files, const std::string& out_path,
    const std::vector<std::string>& custom_keys);

}  // namespace ofd::meta
