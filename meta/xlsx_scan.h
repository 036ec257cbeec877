// The marker scanner of the workbook import: a worksheet and its shared
// strings read as text by searching for fixed markers, byte for byte and
// case-sensitively, with no XML parser and no tree.
//
// What it reads: the items of xl/sharedStrings.xml ("<si>…</si>"), the rows
// of a worksheet's sheetData ("<row …>…</row>") and their cells
// ("<c …>…</c>"): a cell's column from the letters of its r= reference (or
// one after the previous cell), its text from "<v>" (a shared-string index
// when t="s", else the stored text: numbers, date serials, booleans as 0
// and 1, cached formula results) or from an inline string "<is>".
// What it leaves out: styles, number formats, the workbook part and its
// relationships, every other sheet.
//
// Where it goes beyond plain searching, to stay inside one element:
//   - attributes (r=, t=) are looked up in the element's start tag only, so
//     a cell's text can never pose as its reference;
//   - a cell, row or text run written as an empty element ("<c r="B2"
//     s="1"/>", "<row r="7"/>", "<t/>") is empty and ends at its own "/>",
//     never at the closing tag of the element after it;
//   - row numbers above 1,048,576 and column letters past XFD are clamped
//     to that row or column (limits.h).
// Every marker is searched forward only (a missing marker is not searched
// for again), so a scan is linear in the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ofd::meta {

// One sheet row: its cells by ascending column index (0 = column A), at
// most one per column.
struct SheetRow {
  std::vector<std::pair<std::uint32_t, std::string>> cells;

  // The text at `column`; empty when the row has no cell there.
  std::string_view cell(std::uint32_t column) const;

  friend bool operator==(const SheetRow&, const SheetRow&) = default;
};

// What lies between the first `open` and the first `close` after it; none
// when either is missing. No entity decoding.
std::optional<std::string> text_between(std::string_view text, std::string_view open,
                                        std::string_view close);

// The value of the first `key` (with its "=", e.g. "r=") in `text`: the
// character after the key is the quote, the value runs to the next such
// character. None when the key is missing, nothing follows it or the quote
// is not closed. Plain search: callers pass a start tag.
std::optional<std::string> attribute_value(std::string_view text, std::string_view key);

// Character references decoded: the five named entities (lt gt amp quot
// apos) and "&#…;" / "&#x…;" (one leading "+" allowed). A number that is
// empty, malformed, above 32 bits, a surrogate or above U+10FFFF gives
// U+FFFD. Any other "&name;", and an "&" with no ";" after it, is kept as
// written.
std::string unescape_xml_text(std::string_view text);

// The text of a shared-string item or inline string: every "<t …>…</t>"
// inside it, decoded and joined in order without separators (plain, rich
// and phonetic runs alike).
std::string run_text(std::string_view item);

// The items of a shared-strings part, in order; an item without "</si>"
// ends the list.
std::vector<std::string> shared_strings_from_xml(std::string_view xml);

// The rows of a worksheet, slot i holding sheet row i + 1, gaps filled with
// empty rows; of two rows with the same number (or cells with the same
// column) the later wins; a row without a usable r= goes after the last
// slot. An empty list for "<sheetData/>" or no row at all; none when the
// text has neither "<sheetData>" nor "<sheetData/>".
std::optional<std::vector<SheetRow>> sheet_rows_from_xml(std::string_view xml,
                                                         const std::vector<std::string>& shared);

}  // namespace ofd::meta
