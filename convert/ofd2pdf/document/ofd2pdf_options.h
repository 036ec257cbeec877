// The options, result and error of one OFD to PDF conversion, the text
// mode word of the front end, and the selection of pages by page ranges.
//
// Page numbers run over the pages of all documents of a package: the pages
// of the first document in order, then those of the second, and so on, so
// numbering continues from one document to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/byte_buffer.h"
#include "convert/common/convert_error.h"
#include "convert/common/page_ranges.h"
#include "core/error/ofd_error.h"
#include "core/model/ofd_package.h"

namespace ofd::ofd2pdf {

// 1-based inclusive (first, last) page numbers (convert/common/page_ranges.h).
using convert::PageRanges;

struct Ofd2PdfOptions {
  // Absent: every page.
  std::optional<PageRanges> page_ranges;
  // For text whose own font is unavailable, or null; shared read-only by
  // every page (and by every file of a batch).
  base::SharedBuffer fallback_font;
  // 0: searchable real text; anything else: every glyph run as outlines.
  std::uint8_t text_mode = 0;
  // Draw signature stamps and annotation appearances.
  bool include_annotations = true;
};

struct Ofd2PdfOutput {
  std::vector<std::uint8_t> pdf;
  // Drawing notices first, then those of the attachments, as they arose.
  std::vector<std::string> warnings;
  std::uint64_t pages = 0;
  std::uint64_t fonts_whole = 0;   // fonts written whole
  std::uint64_t fonts_subset = 0;  // fonts written as a subset (or rebuilt)
  std::uint64_t images = 0;        // image XObjects, masks not counted
  std::uint64_t outlines = 0;      // outline items of every level
  std::uint64_t attachments = 0;   // embedded files
};

// The error of both directions (convert/common/convert_error.h); here the
// Pdf kind is a page the drawing walk could not draw, OfdRead a package or
// page file that does not read and Unsupported a selection such as one
// without pages.
using convert::ConvertError;
using convert::display_convert_error;

// The Unsupported text of a conversion that selects no page.
inline constexpr std::string_view kNoPagesMessage = "文档没有可转换的页面";

// The text mode of a word: "real" or "text" give 0, "outline" gives 1,
// after trimming Unicode white space and folding ASCII case; anything
// else gives none (the caller keeps 0).
std::optional<std::uint8_t> parse_ofd2pdf_text_mode(std::string_view word);

struct PagePair {
  std::size_t document = 0;
  std::size_t page = 0;
  friend bool operator==(const PagePair&, const PagePair&) = default;
};

// Every (document, page) pair, in document order and page order within.
std::vector<PagePair> all_page_pairs(const OfdPackage& package);

// The pairs whose running number (1-based, over `all`) lies in at least one
// range, in the order of `all`; every pair when `ranges` is absent.
std::vector<PagePair> select_pages(const std::vector<PagePair>& all,
                                   const std::optional<PageRanges>& ranges);

}  // namespace ofd::ofd2pdf
