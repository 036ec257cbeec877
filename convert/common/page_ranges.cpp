/*
 * Reads the page text into pairs and tests page numbers against them. The parser cuts one
 * comma-separated item at a time off the front of the text and reads each side of a dash as a
 * number; the first bad item discards everything gathered so far. The membership test takes the
 * pairs as they stand, unsorted and possibly overlapping.
 */
#include "convert/common/page_ranges.h"

#include <charconv>

#include "base/utf8.h"

namespace ofd::convert {
namespace {

// White space around an item or a side; one inside fails the item like
// any other character that is not a digit.
std::string_view trimmed(std::string_view text) { return base::trim_unicode_space(text); }

std::optional<std::uint64_t> page_number(std::string_view text) {
  // Only one sign is dropped, so "++3" still fails the digit check.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // 18446744073709551615 is the largest number accepted; one more is out of range and refused, not
  // wrapped.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;  // overflow
  return value;
}

}  // namespace

std::optional<PageRanges> parse_page_ranges(std::string_view text) {
  PageRanges ranges;
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a comma the position is npos, and the item is all the remaining text.
    const std::string_view item = trimmed(text.substr(0, comma));
    if (!item.empty()) {
      std::optional<std::uint64_t> first;
      std::optional<std::uint64_t> last;
      // "1-2-3" splits into "1" and "2-3", and the second side fails as a number. "-3" leaves an
      // empty first side, which fails too.
      if (const std::size_t dash = item.find('-'); dash != std::string_view::npos) {
        first = page_number(trimmed(item.substr(0, dash)));
        last = page_number(trimmed(item.substr(dash + 1)));
      } else {
        first = last = page_number(item);
      }
      // A first page of at least 1 that is not above the last also keeps the last from being 0.
      if (!first || !last || *first < 1 || *first > *last) return std::nullopt;
      ranges.emplace_back(*first, *last);
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // Reached with no pairs when every item was blank, as in ",,".
  if (ranges.empty()) return std::nullopt;
  return ranges;
}

bool page_in_ranges(const std::optional<PageRanges>& ranges, std::uint64_t n) {
  if (!ranges) return true;
  for (const auto& [first, last] : *ranges) {
    if (first <= n && n <= last) return true;
  }
  return false;
}

}  // namespace ofd::convert
