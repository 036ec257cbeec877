#include "convert/ofd2pdf/convert_ofd2pdf.h"

#include <vector>

#include "base/parallel_for.h"

#include "convert/ofd2pdf/document/pdf_document.h"
#include "core/document/package_reader.h"

namespace ofd::ofd2pdf {

namespace {

constexpr std::size_t kMinParallelFreePages = 16;

}  // namespace

std::expected<Ofd2PdfOutput, ConvertError> convert_ofd_to_pdf(std::span<const std::uint8_t> bytes,
                                                              const Ofd2PdfOptions& options) {
  // The package is never written back: its compressed entries are not kept.
  auto package = read_package_to_convert(bytes);
  if (!package) return std::unexpected(ConvertError{std::move(package.error())});
  auto out = write_pdf_document(*package, options);
  // A long document's model takes a while to free: its pages are emptied
  // on the loop threads first.
  for (OfdDocument& doc : package->documents) {
    std::vector<OfdPage>& pages = doc.root.pages;
    base::parallel_for(pages.size(), base::loop_threads(pages.size(), kMinParallelFreePages),
                       [&](std::size_t i) { pages[i] = OfdPage{}; });
  }
  return out;
}

}  // namespace ofd::ofd2pdf
