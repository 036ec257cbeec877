/*
 * Interprets the text mode word and flattens a package's documents into one page list. A page's
 * index in that list plus one is the number that page ranges refer to, so selection needs the
 * complete list, not one already filtered.
 */
#include "convert/ofd2pdf/document/ofd2pdf_options.h"

#include "base/ascii.h"
#include "base/utf8.h"

namespace ofd::ofd2pdf {

std::optional<std::uint8_t> parse_ofd2pdf_text_mode(std::string_view word) {
  std::string folded = base::ascii_lower(base::trim_unicode_space(word));
  if (folded == "real" || folded == "text") return 0;
  if (folded == "outline") return 1;
  return std::nullopt;
}

std::vector<PagePair> all_page_pairs(const OfdPackage& package) {
  std::vector<PagePair> out;
  for (std::size_t d = 0; d < package.documents.size(); ++d)
    for (std::size_t p = 0; p < package.documents[d].root.pages.size(); ++p) out.push_back({d, p});
  return out;
}

std::vector<PagePair> select_pages(const std::vector<PagePair>& all,
                                   const std::optional<PageRanges>& ranges) {
  if (!ranges) return all;
  std::vector<PagePair> out;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // With documents of 2 and 3 pages, the range 3-3 picks index 2, which is document 1, page 0.
    if (convert::page_in_ranges(ranges, i + 1)) out.push_back(all[i]);
  }
  return out;
}

}  // namespace ofd::ofd2pdf
