#include "meta/meta_excel_export.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <xlsxwriter.h>

#include "base/read_file.h"
#include "base/replace_file.h"
#include "meta/meta_edit.h"
#include "meta/meta_sheet.h"

namespace ofd::meta {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMetaSheetName = "元数据";
constexpr const char* kGuideSheetName = "填写说明";

constexpr std::array<const char*, 4> kGuideLines = {
    "1. 「元数据」表每行对应一份文件：文件名列已按导入列表生成，请勿改动（导入按文件名匹配）。",
    "2. 单元格留空 = 不修改该字段；填写内容 = 为该文件设置该字段。",
    "3. 自定义键列为所选模板定义的键（如档号）：填写 = 该文件设置此键，留空 = 该文件不动此键。",
    "4. 同名文件（不同目录）以列表靠前者为准；填写完成后回到工具「导入 Excel」，确认逐行摘要后点「批量编辑」。",
};

// A folder only we can enter (mkdtemp makes it rwx------), removed with
// everything in it when the export ends. The writer puts the workbook and
// its own working files there, where nobody can plant a file or a link.
class PrivateFolder {
 public:
  bool create() {
    std::string tmpl = (fs::temp_directory_path() / "ofd-workbook-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return false;
    path_ = tmpl;
    return true;
  }
  ~PrivateFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The workbook is closed on every path: closing is what frees it, and on
// the way out of a failure it writes only into the private folder.
class Workbook {
 public:
  explicit Workbook(lxw_workbook* workbook) : workbook_(workbook) {}
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;
  ~Workbook() {
    if (workbook_) workbook_close(workbook_);
  }
  lxw_workbook* get() const { return workbook_; }
  lxw_error close() { return workbook_close(std::exchange(workbook_, nullptr)); }

 private:
  lxw_workbook* workbook_;
};

std::string writer_text(lxw_error error) { return lxw_strerror(error); }

std::expected<lxw_worksheet*, std::string> add_sheet(lxw_workbook* workbook, const char* name) {
  if (const lxw_error error = workbook_validate_sheet_name(workbook, name); error != LXW_NO_ERROR)
    return std::unexpected(fmt::format("Excel 建表失败：{}", writer_text(error)));
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, name);
  if (sheet == nullptr)
    return std::unexpected(
        fmt::format("Excel 建表失败：{}", writer_text(LXW_ERROR_MEMORY_MALLOC_FAILED)));
  return sheet;
}

// Rows and columns past the writer's types are handed over as the first
// index beyond the sheet, which the writer refuses with its own text
// (lxw_col_t is 16 bits, so a bare cast of a large count would wrap).
std::expected<void, std::string> write_text(lxw_worksheet* sheet, std::size_t row,
                                            std::size_t column, const std::string& text,
                                            lxw_format* format) {
  const auto r = static_cast<lxw_row_t>(std::min<std::size_t>(row, LXW_ROW_MAX));
  const auto c = static_cast<lxw_col_t>(std::min<std::size_t>(column, LXW_COL_MAX));
  if (const lxw_error error = worksheet_write_string(sheet, r, c, text.c_str(), format);
      error != LXW_NO_ERROR)
    return std::unexpected(fmt::format("Excel 写入失败：{}", writer_text(error)));
  return {};
}

std::unexpected<std::string> save_failure(std::string_view reason) {
  return std::unexpected(fmt::format("Excel 保存失败：{}", reason));
}

}  // namespace

std::expected<std::size_t, std::string> export_meta_excel(
    const std::vector<std::string>& files, const std::string& out_path,
    const std::vector<std::string>& custom_keys) {
  PrivateFolder folder;
  if (!folder.create()) return save_failure(std::strerror(errno));
  const std::string built = (folder.path() / "workbook.xlsx").string();
  std::string tmpdir = folder.path().string();
  lxw_workbook_options options{};
  options.tmpdir = tmpdir.data();
  Workbook workbook(workbook_new_opt(built.c_str(), &options));
  if (workbook.get() == nullptr)
    return std::unexpected(
        fmt::format("Excel 建表失败：{}", writer_text(LXW_ERROR_MEMORY_MALLOC_FAILED)));
  lxw_format* bold = workbook_add_format(workbook.get());
  format_set_bold(bold);

  auto meta_sheet = add_sheet(workbook.get(), kMetaSheetName);
  if (!meta_sheet) return std::unexpected(meta_sheet.error());
  std::size_t column = 0;
  for (const MetaSheetColumn& fixed : META_SHEET_COLUMNS) {
    if (auto written = write_text(*meta_sheet, 0, column++, std::string(fixed.header), bold);
        !written)
      return std::unexpected(written.error());
  }
  for (const std::string& key : custom_keys) {
    if (auto written = write_text(*meta_sheet, 0, column++, key, bold); !written)
      return std::unexpected(written.error());
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (auto written = write_text(*meta_sheet, k + 1, 0, file_name_of(files[k]), nullptr); !written)
      return std::unexpected(written.error());
  }

  auto guide_sheet = add_sheet(workbook.get(), kGuideSheetName);
  if (!guide_sheet) return std::unexpected(guide_sheet.error());
  for (std::size_t row = 0; row < kGuideLines.size(); ++row) {
    if (auto written = write_text(*guide_sheet, row, 0, kGuideLines[row], nullptr); !written)
      return std::unexpected(written.error());
  }

  if (const lxw_error error = workbook.close(); error != LXW_NO_ERROR)
    return save_failure(writer_text(error));
  auto bytes = base::read_file(built);
  if (!bytes) return save_failure(bytes.error());
  const std::string_view content(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // A workbook written over an older one keeps that file's permission bits.
  if (auto replaced = base::replace_file(out_path, content,
                                         base::permissions_of(out_path, base::kDocumentPermissions),
                                         edit_temp_stem(out_path) + ".tmp-export");
      !replaced)
    return save_failure(replaced.error().reason);
  return files.size();
}

}  // namespace ofd::meta
