#include "convert/ofd2pdf/convert_ofd2pdf.h"

#include "convert/ofd2pdf/document/pdf_document.h"
#include "core/document/package_reader.h"

namespace ofd::ofd2pdf {

std::expected<Ofd2PdfOutput, ConvertError> convert_ofd_to_pdf(std::span<const std::uint8_t> bytes,
                                                              const Ofd2PdfOptions& options) {
  // The package is never written back: its compressed entries are not
  // kept, and each page is read as it is drawn.
  auto package = read_package_pages_apart(bytes);
  if (!package) {
    // Read whole, a page of an earlier document may fail first: that is
    // the error to give.
    auto whole = read_package_to_convert(bytes);
    return std::unexpected(
        ConvertError{ConvertError::OfdRead{whole ? std::move(package.error()) : std::move(whole.error())}});
  }
  return write_pdf_document_reading_pages(*package, options);
}

}  // namespace ofd::ofd2pdf
