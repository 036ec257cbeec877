// Page ranges: the page selection of both conversion directions, read from
// the front end's page text ("pages", such as "1-5,8").
//
// parse_page_ranges: the text is split at every ","; each item, trimmed of
// Unicode white space, is "n" or "a-b" (split at the first "-", each side
// trimmed). A number is an optional "+" and one or more decimal digits
// within 64 bits. Empty items are skipped ("1,,3" holds two); 0, a start
// after its end, an empty side, a second "-", an inner space or any other
// character make the whole list invalid, and so does a text without any
// item. Pairs stay in the order written, overlaps and repeats included. No
// reason is given for a refusal: the application shows the text itself
// ("页范围格式非法：{}").
//
// A page number larger than the document is valid; such a page is simply
// never met. Every conversion visits its pages in ascending order, whatever
// the order of the pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ofd::convert {

// 1-based inclusive (first, last) pairs.
using PageRanges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// None when the text is not a valid page list.
std::optional<PageRanges> parse_page_ranges(std::string_view text);

// True when the 1-based page `n` lies in at least one pair; always true
// when `ranges` is absent (every page).
bool page_in_ranges(const std::optional<PageRanges>& ranges, std::uint64_t n);

}  // namespace ofd::convert
