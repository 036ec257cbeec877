// The metadata workbook import: the input is the workbook (a ZIP archive,
// mutated part by part), read back against a fixed list of files in which
// two share the name "a.ofd".
//
// Properties: every patch belongs to a row that named a listed file, so
// there are as many patches as matched rows and no more matched rows than
// rows; a name listed twice gives the earlier file; the texts set are
// trimmed, not empty and valid UTF-8, and a custom key is never one of the
// fixed headers; each patch written as the JSON the page receives decodes
// back to itself.
#include <algorithm>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "fuzz/fuzz_scratch.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/package_mutator.h"
#include "meta/meta_excel_import.h"
#include "meta/meta_sheet.h"

namespace meta = ofd::meta;

OFD_FUZZ_PACKAGE_MUTATOR();

namespace {

// A part larger than this is refused (the library's own limit is far
// larger; the refusal past it is tested in the unit tests).
constexpr std::uint64_t kMaxPart = std::uint64_t{4} << 20;

const std::vector<std::string>& listed_files() {
  static const std::vector<std::string> files = {"D:\\docs\\a.ofd", "/x/b.ofd", "c.ofd", "/y/a.ofd"};
  return files;
}

bool is_clean_text(const std::string& text) {
  return !text.empty() && ofd::base::is_valid_utf8(text) && ofd::base::trim_unicode_space(text) == text;
}

void check_patch(const meta::MetaFilePatch& patch) {
  const std::vector<std::string>& files = listed_files();
  FUZZ_CHECK(std::find(files.begin(), files.end(), patch.file) != files.end());
  if (meta::file_name_of(patch.file) == "a.ofd") FUZZ_CHECK(patch.file == files.front());
  for (const auto& member : patch.patch.members) {
    if (member) FUZZ_CHECK(is_clean_text(*member));
  }
  if (patch.patch.custom_datas) {
    FUZZ_CHECK(!patch.patch.custom_datas->empty());
    for (const auto& [key, value] : *patch.patch.custom_datas) {
      FUZZ_CHECK(is_clean_text(key) && is_clean_text(value));
      for (const meta::MetaSheetColumn& column : meta::META_SHEET_COLUMNS) FUZZ_CHECK(column.header != key);
    }
  }
  const auto json = nlohmann::json::parse(meta::meta_file_patch_json(patch).dump());
  const auto again = meta::meta_file_patch_from_json(json);
  FUZZ_CHECK(again.has_value() && *again == patch);
}

}  // namespace

OFD_FUZZ_TARGET(xlsx_import) {
  const auto path = ofd::fuzz::Scratch::get().write("book.xlsx", ofd::fuzz::as_text(input));
  const auto imported = meta::import_meta_excel(path.string(), listed_files(), kMaxPart);
  if (!imported) return;
  FUZZ_CHECK(imported->matched <= imported->rows && imported->patches.size() == imported->matched);
  for (const meta::MetaFilePatch& patch : imported->patches) check_patch(patch);
  (void)meta::meta_excel_import_json(*imported).dump();
}
