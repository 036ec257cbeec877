// The workbook marker scanner: the first byte of the input splits it into
// a shared-strings part and a worksheet. Whatever the bytes, the row list
// stays within the sheet's 1,048,576 rows, every row's cells stand in
// strictly ascending columns below 16,384, and text decoded from valid
// UTF-8 is valid UTF-8.
#include "base/utf8.h"
#include "fuzz/fuzz_target.h"
#include "meta/limits.h"
#include "meta/xlsx_scan.h"

OFD_FUZZ_TARGET(xlsx) {
  ofd::fuzz::InputSplit split(input);
  const std::size_t shared_size = static_cast<std::size_t>(split.u8()) * 16;
  const std::string_view shared_xml = ofd::fuzz::as_text(split.take(shared_size));
  const std::string_view sheet_xml = ofd::fuzz::as_text(split.rest());

  const std::vector<std::string> shared = ofd::meta::shared_strings_from_xml(shared_xml);
  if (ofd::base::is_valid_utf8(shared_xml)) {
    for (const std::string& text : shared) FUZZ_CHECK(ofd::base::is_valid_utf8(text));
  }
  const auto rows = ofd::meta::sheet_rows_from_xml(sheet_xml, shared);
  if (!rows) return;
  FUZZ_CHECK(rows->size() <= ofd::meta::kSheetMaxRows);
  const bool valid = ofd::base::is_valid_utf8(sheet_xml) && ofd::base::is_valid_utf8(shared_xml);
  for (const ofd::meta::SheetRow& row : *rows) {
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      FUZZ_CHECK(row.cells[i].first < ofd::meta::kSheetMaxColumns);
      FUZZ_CHECK(i == 0 || row.cells[i - 1].first < row.cells[i].first);
      if (valid) FUZZ_CHECK(ofd::base::is_valid_utf8(row.cells[i].second));
    }
  }
}
