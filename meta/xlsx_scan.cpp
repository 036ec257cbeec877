#include "meta/xlsx_scan.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "core/xml/xml_reader.h"
#include "meta/limits.h"

namespace ofd::meta {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// A marker searched for again and again in one text as a scan moves
// forward: a position found is kept until the scan passes it, and a marker
// missing once stays missing. Without this, a marker absent from the text
// ("<row>" in a sheet whose rows all have attributes) would be searched to
// the end once per row.
class ForwardFinder {
 public:
  ForwardFinder(std::string_view text, std::string_view marker) : text_(text), marker_(marker) {}

  std::size_t next(std::size_t from) {
    if (found_ == npos) return npos;
    if (!searched_ || found_ < from) {
      found_ = text_.find(marker_, from);
      searched_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_;
  std::string_view marker_;
  std::size_t found_ = 0;
  bool searched_ = false;
};

// The earlier of two markers' next positions ("<row " and "<row>").
class EitherFinder {
 public:
  EitherFinder(std::string_view text, std::string_view a, std::string_view b)
      : a_(text, a), b_(text, b) {}
  std::size_t next(std::size_t from) { return std::min(a_.next(from), b_.next(from)); }

 private:
  ForwardFinder a_, b_;
};

// A decimal integer of up to 64 bits, one leading "+" allowed; none for an
// empty, signed-negative, non-digit or overflowing text.
std::optional<std::uint64_t> decimal_u64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The start tag at `start` (through its ">"), or none when it has no ">".
std::optional<std::string_view> start_tag_at(std::string_view text, std::size_t start) {
  const std::size_t end = text.find('>', start);
  if (end == npos) return std::nullopt;
  return text.substr(start, end + 1 - start);
}

bool is_empty_element(std::string_view start_tag) {
  return start_tag.size() >= 2 && start_tag[start_tag.size() - 2] == '/';
}

// The column index of a reference's leading letters A–Z ("C2" → 2), the
// value saturating past XFD so that no length of letters can overflow;
// 0 when it has no letter.
std::uint32_t column_of_reference(std::string_view ref) {
  std::uint32_t value = 0;
  for (const char c : ref) {
    if (c < 'A' || c > 'Z') break;
    value = std::min<std::uint32_t>(value * 26 + static_cast<std::uint32_t>(c - 'A' + 1),
                                    kSheetMaxColumns + 1);
  }
  return value == 0 ? 0 : std::min(value, kSheetMaxColumns) - 1;
}

std::string cell_text(std::string_view content, bool shared_cell,
                      const std::vector<std::string>& shared) {
  if (auto v = text_between(content, "<v>", "</v>")) {
    if (!shared_cell) return unescape_xml_text(*v);
    const auto index = decimal_u64(base::trim_unicode_space(*v));
    return index && *index < shared.size() ? shared[*index] : std::string();
  }
  if (auto inline_string = text_between(content, "<is>", "</is>")) return run_text(*inline_string);
  return {};
}

// The cells of one row's content (between its start tag and "</row>").
SheetRow row_of(std::string_view body, const std::vector<std::string>& shared) {
  std::vector<std::pair<std::uint32_t, std::string>> cells;
  EitherFinder starts(body, "<c ", "<c>");
  std::uint32_t counter = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t start = starts.next(pos);
    if (start == npos) break;
    const auto tag = start_tag_at(body, start);
    if (!tag) break;
    const auto ref = attribute_value(*tag, "r=");
    const std::uint32_t column = ref ? column_of_reference(*ref) : counter;
    const std::size_t content_start = start + tag->size();
    std::string text;
    if (is_empty_element(*tag)) {
      pos = content_start;
    } else {
      const std::size_t close = body.find("</c>", content_start);
      if (close == npos) break;
      const bool shared_cell = attribute_value(*tag, "t=") == "s";
      text = cell_text(body.substr(content_start, close - content_start), shared_cell, shared);
      pos = close + 4;
    }
    cells.emplace_back(column, std::move(text));
    counter = std::min(column + 1, kSheetMaxColumns - 1);
  }
  // Later cells win: a stable sort keeps document order within a column,
  // and the last of each run of equal columns is kept.
  std::stable_sort(cells.begin(), cells.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  SheetRow row;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i + 1 < cells.size() && cells[i + 1].first == cells[i].first) continue;
    row.cells.push_back(std::move(cells[i]));
  }
  return row;
}

void place_row(std::vector<SheetRow>& rows, SheetRow row, std::optional<std::uint64_t> number) {
  std::uint64_t slot = rows.size();
  if (number) slot = std::clamp<std::uint64_t>(*number, 1, kSheetMaxRows) - 1;
  slot = std::min<std::uint64_t>(slot, kSheetMaxRows - 1);
  if (slot >= rows.size()) rows.resize(slot + 1);
  rows[slot] = std::move(row);
}

}  // namespace

std::string_view SheetRow::cell(std::uint32_t column) const {
  const auto it = std::lower_bound(cells.begin(), cells.end(), column,
                                   [](const auto& c, std::uint32_t col) { return c.first < col; });
  return it != cells.end() && it->first == column ? std::string_view(it->second)
                                                  : std::string_view();
}

std::optional<std::string> text_between(std::string_view text, std::string_view open,
                                        std::string_view close) {
  const std::size_t start = text.find(open);
  if (start == npos) return std::nullopt;
  const std::size_t end = text.find(close, start + open.size());
  if (end == npos) return std::nullopt;
  return std::string(text.substr(start + open.size(), end - start - open.size()));
}

std::optional<std::string> attribute_value(std::string_view text, std::string_view key) {
  const std::size_t at = text.find(key);
  if (at == npos || at + key.size() >= text.size()) return std::nullopt;
  const char quote = text[at + key.size()];
  const std::size_t start = at + key.size() + 1;
  const std::size_t end = text.find(quote, start);
  if (end == npos) return std::nullopt;
  return std::string(text.substr(start, end - start));
}

std::string unescape_xml_text(std::string_view text) {
  if (text.find('&') == npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  ForwardFinder semicolons(text, ";");
  std::size_t pos = 0;
  for (;;) {
    const std::size_t amp = text.find('&', pos);
    if (amp == npos) break;
    out.append(text.substr(pos, amp - pos));
    const std::size_t semi = semicolons.next(amp + 1);
    const std::string_view name =
        semi == npos ? std::string_view() : text.substr(amp + 1, semi - amp - 1);
    const auto ch = semi == npos ? std::nullopt : text_reference_char(name);
    if (ch || (semi != npos && name.starts_with('#'))) {
      // A character reference that names no character reads as U+FFFD.
      base::append_utf8(out, ch.value_or(base::kReplacementChar));
      pos = semi + 1;
    } else {
      out.push_back('&');  // no ";" after it, or a name we do not know: kept
      pos = amp + 1;
    }
  }
  out.append(text.substr(pos));
  return out;
}

std::string run_text(std::string_view item) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t start = item.find("<t", pos);
    if (start == npos) break;
    const auto tag = start_tag_at(item, start);
    if (!tag) break;
    const std::size_t content = start + tag->size();
    if (is_empty_element(*tag)) {
      pos = content;
      continue;
    }
    const std::size_t end = item.find("</t>", content);
    if (end == npos) break;
    out += unescape_xml_text(item.substr(content, end - content));
    pos = end + 4;
  }
  return out;
}

std::vector<std::string> shared_strings_from_xml(std::string_view xml) {
  std::vector<std::string> strings;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t start = xml.find("<si>", pos);
    if (start == npos) break;
    const std::size_t end = xml.find("</si>", start + 4);
    if (end == npos) break;
    strings.push_back(run_text(xml.substr(start + 4, end - start - 4)));
    pos = end + 5;
  }
  return strings;
}

std::optional<std::vector<SheetRow>> sheet_rows_from_xml(std::string_view xml,
                                                         const std::vector<std::string>& shared) {
  constexpr std::string_view kSheetData = "<sheetData>";
  const std::size_t data = xml.find(kSheetData);
  if (data == npos) {
    if (xml.find("<sheetData/>") != npos) return std::vector<SheetRow>();
    return std::nullopt;
  }
  std::vector<SheetRow> rows;
  EitherFinder starts(xml, "<row ", "<row>");
  std::size_t pos = data + kSheetData.size();
  for (;;) {
    const std::size_t start = starts.next(pos);
    if (start == npos) break;
    const auto tag = start_tag_at(xml, start);
    if (!tag) break;
    const auto number_text = attribute_value(*tag, "r=");
    const auto number = number_text ? decimal_u64(*number_text) : std::nullopt;
    const std::size_t body = start + tag->size();
    if (is_empty_element(*tag)) {
      place_row(rows, SheetRow{}, number);
      pos = body;
      continue;
    }
    const std::size_t close = xml.find("</row>", body);
    if (close == npos) break;
    place_row(rows, row_of(xml.substr(body, close - body), shared), number);
    pos = close + 6;
  }
  return rows;
}

}  // namespace ofd::meta
