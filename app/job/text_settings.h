// The job's text settings read into conversion options: the page list
// ("pages") of both directions and the font mode word ("textMode") of PDF
// to OFD; the OFD to PDF text mode word is the converter's own
// (ofd2pdf::parse_ofd2pdf_text_mode).
//
// parse_page_ranges: items separated by ","; each, trimmed of white space,
// is "n" or "a-b" (split at the first "-", each side trimmed). A number is
// an optional "+" and one or more decimal digits within 64 bits. Empty
// items are skipped; 0, a start after its end, an empty side, a second "-",
// an inner space or any other character make the whole list invalid, and
// so does a list without any item. Pairs stay in the order written.
//
// The mode words are trimmed of Unicode white space and ASCII-lower-cased,
// then compared whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/job/job_services.h"

namespace ofd::app {

// None when the text is not a valid page list (the reason is not kept).
std::optional<PageRanges> parse_page_ranges(std::string_view text);

// "auto" Auto, "embed" or "embed-only" EmbedOnly, "outline" or
// "outline-only" OutlineOnly; none for any other text.
std::optional<FontMode> parse_pdf2ofd_font_mode(std::string_view text);

}  // namespace ofd::app
