// The metadata workbook's layout, shared by its export and its import: the
// fixed columns of the sheet "元数据" and the file-name rule that ties a row
// to a listed file.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace ofd::meta {

// One fixed column: its header text and the MetaPatchSpec key that a filled
// cell under it sets (empty for the file-name column).
struct MetaSheetColumn {
  std::string_view header;
  std::string_view member;
};

inline constexpr std::size_t kMetaSheetColumnCount = 9;

// The first nine columns, in this order; every other non-empty header is a
// custom metadata key. cover, creationDate, modDate and autoModDate have
// no column.
inline constexpr std::array<MetaSheetColumn, kMetaSheetColumnCount> META_SHEET_COLUMNS = {{
    {"文件名", ""},
    {"标题", "title"},
    {"作者", "author"},
    {"主题", "subject"},
    {"关键词", "keywords"},
    {"摘要", "abstract"},
    {"创建者", "creator"},
    {"生成器", "producer"},
    {"文档用途", "docUsage"},
}};

inline constexpr std::string_view kFileNameHeader = META_SHEET_COLUMNS[0].header;

// The last component of `path` under Windows path rules, the rules of the
// file lists the workbook is made for: "\" and "/" both separate; a drive
// ("C:") or a UNC share ("\\server\share") is a prefix, not a component;
// empty and "." components are ignored, so a trailing separator or "." is
// too. When no component is left, or the last one is "..", the result is
// the whole path. Ill-formed UTF-8 comes out as U+FFFD.
//   "D:\docs\a.ofd" → "a.ofd"   "/x/docs/" → "docs"   "x/.." → "x/.."
std::string file_name_of(std::string_view path);

}  // namespace ofd::meta
