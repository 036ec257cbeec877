// convert_pdf_to_ofd: the bytes of one PDF file to the bytes of one OFD
// package with a conversion report, or a ConvertError.
//
// One call is one conversion on the caller's thread. It owns the opened PDF
// with its caches, the resource registry, the report and the package under
// construction, and drops them all when it returns; nothing is written
// anywhere but the returned bytes and the "[PageSkipped]" lines on the
// diagnostics stream (standard error).
//
// In order:
//   1. open the PDF (with repair; the options' password or none);
//   2. a new package (one document in "Doc_0") and a registry whose id
//      counter starts at 1000, with the fallback font (its bytes always,
//      its face when it parses) and the CJK files whose class word is known
//      and whose bytes parse (a later file of a class replaces an earlier);
//   3. walk the pages in order, 1 to the page tree's count, converting the
//      selected ones (an unselected page is not even fetched):
//        - page 1 that cannot be fetched ends the conversion;
//        - a later one writes "[PageSkipped] 第 {n} 页不可达，已跳过: {reason}"
//          and is left out; the fourth such page in a row writes
//          "[PageSkipped] 页树自第 {n} 页起不可达，终止页遍历" and ends the
//          walk, the pages before it kept. A page object met a second time
//          (a page tree that lists one page in several places) counts as
//          unreachable too, so a tree that repeats itself cannot make the
//          walk convert without end;
//   4. document information, the outline (include_outlines) and the
//      attachments (include_attachments);
//   5. the queued link annotations and the annotation parts (written only
//      when some annotation was converted);
//   6. the font passes (substitute subsets, Unicode cmaps of embedded
//      programs);
//   7. PublicRes when a font was registered, DocumentRes when an image was,
//      CommonData MaxUnitID = the last id issued, and the first page's area
//      as the default page area;
//   8. every registered file into the package, then the package written.
//
// Failures, the only ones that stop a conversion:
//   ConvertError::Pdf "打开 PDF 失败: {}"    the PDF does not open, even after
//                                          repair (the reader's message without
//                                          its source locations, which go to
//                                          the diagnostics stream)
//   ConvertError::Pdf "读取第 1 页失败: {}"  page 1 is selected and cannot be
//                                          fetched
//   ConvertError::Pdf "PDF 中没有可读取的页面"
//                                          the document has no page (no page
//                                          tree, a /Count of 0), or none of
//                                          the selected pages could be fetched:
//                                          a package without pages is no
//                                          conversion
//   ConvertError::Pdf "页范围 {} 未选中任何页面（文档共 {} 页）"
//                                          the page ranges (as "1-5,8") select
//                                          no page of the document
//   ConvertError::Ofd                      the package cannot be written
//   ConvertError::Ofd "写出的包无法读取: {}" the package written would be refused
//                                          by the package reader's limits (its
//                                          refusal's text), as a page drawn
//                                          many times over may make it
// A content stream that cannot be decoded does not stop the conversion:
// its page keeps what the other streams give, with a warning.
// Everything else degrades the output, with a warning where it is due.
#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <span>

#include "convert/common/convert_error.h"
#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/state/page_services.h"
#include "convert/pdf2ofd/records/conversion_report.h"
#include "convert/pdf2ofd/records/pdf2ofd_options.h"
#include "core/limits.h"

namespace ofd::pdf2ofd {

using convert::ConvertError;

std::expected<Pdf2OfdOutput, ConvertError> convert_pdf_to_ofd(std::span<const std::uint8_t> pdf,
                                                              const Pdf2OfdOptions& options);

// What a conversion may be given in place of its own parts: the page
// services (null: the conversion's own), the diagnostics stream (null:
// standard error), the read limits the written package must pass (null:
// the package reader's own) and what each page's objects may cost (the
// page build budget; tests lower it, the corpus measurement lifts it).
struct ConversionHooks {
  const PageServices* services = nullptr;
  std::ostream* diagnostics = nullptr;
  const PackageReadLimits* package_limits = nullptr;
  std::uint64_t page_build_budget = kPageBuildBudget;
};

std::expected<Pdf2OfdOutput, ConvertError> convert_pdf_to_ofd(std::span<const std::uint8_t> pdf,
                                                              const Pdf2OfdOptions& options,
                                                              const ConversionHooks& hooks);

}  // namespace ofd::pdf2ofd
