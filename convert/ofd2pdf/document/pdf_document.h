// write_pdf_document: an opened OFD package as one PDF 1.7 file.
//
// Two phases. Drawing: every selected page is drawn by the drawing walk
// onto a PdfTarget of its own. A short document is drawn on the calling
// thread into one PdfResources registry, each page's content compressed on
// the few threads of a PageDeflater (page_deflater.h) while the next pages
// are drawn. A longer one is cut into one contiguous run of pages per
// loop thread (base/parallel_for.h, at most kMaxLoopThreads with the
// caller), and a thread done with its run takes over the second half of
// the run with most pages left; each run is drawn and compressed into a
// registry of its own, with the caches of the thread drawing it, the
// registries are merged in page order and the pages whose names changed
// are renamed, so the file is the same bytes as the serial drawing writes. The first failing page in page order
// fails the conversion either way. Writing, only once every page has been
// drawn, so a failure leaves no output:
//
//   header; per page its content stream (numbers 10, 11: page, content; ...)
//   fonts, images, transparency states, gradient and tiling patterns,
//     each in registration order
//   page tree (2), the pages, the outline, the attachments, the document
//   information, the catalog (1); one cross-reference table, no /ID.
//
// Numbers 3..9 are never used. A page's Resources hold Font, XObject,
// ExtGState and Pattern, each only when the page uses that kind.
#pragma once

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "convert/ofd2pdf/document/ofd2pdf_options.h"
#include "convert/ofd2pdf/document/shared_page_resources.h"
#include "core/model/ofd_package.h"

namespace ofd::ofd2pdf {

// The warning, once per conversion, about characters of the text that no
// font shows (neither the document's, nor the fallback font, nor an
// installed one), left blank: their count and the first of them, each as
// itself and its code point ("ก U+0E01、ข U+0E02", then "等" when more).
inline constexpr std::string_view kUncoveredCharsMessage = "{} 个字符没有可用字体（文档与系统字体均无其字形），已留空：{}";

// The text kUncoveredCharsMessage names the characters with.
std::string uncovered_chars_list(const std::set<std::uint32_t>& chars);

// The Producer of the document information.
inline constexpr std::string_view kProducer = "kelvarin ofd2pdf";

std::expected<Ofd2PdfOutput, ConvertError> write_pdf_document(const OfdPackage& package,
                                                              const Ofd2PdfOptions& options);

// What write_pdf_document_reading_pages may be given beside its options:
// a call for every page resource file parsed for the drawing
// (shared_page_resources.h; tests count the parses with it).
struct DrawingHooks {
  ResourceFileParsed page_resources_parsed;
};

// write_pdf_document for a package read with its page files apart (core's
// read_package_pages_apart): each selected page's file is read on the
// thread that draws it, just before, and let go once it is drawn, so the
// model of the whole document is never held. A page resource file that
// only one selected page names is read with that page the same way; one
// that several name is parsed once, by the first of them drawn, and shared
// until the last has taken it (shared_page_resources.h); the calling
// thread scans the selected pages' files for the names before drawing. The
// outcome is the one write_pdf_document gives for the same package read
// whole, failures included: the pages not selected are read too, for their
// errors, and a page file that does not read comes before any page the
// walk refuses.
std::expected<Ofd2PdfOutput, ConvertError> write_pdf_document_reading_pages(const OfdPackage& package,
                                                                            const Ofd2PdfOptions& options,
                                                                            const DrawingHooks& hooks = {});

// An OFD date ("2023-07-01", "2023-07-01T08:30:15+08:00") as a PDF date
// "D:YYYYMMDDHHmmSS"; fields clamped to their ranges, fraction and zone
// dropped; none for a text that is not of that shape.
std::optional<std::string> parse_pdf_date(const std::optional<std::string>& text);

}  // namespace ofd::ofd2pdf
