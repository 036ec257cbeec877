#include "convert/ofd2pdf/convert_ofd2pdf.h"

#include "convert/ofd2pdf/document/pdf_document.h"
#include "core/document/package_reader.h"

namespace ofd::ofd2pdf {

std::expected<Ofd2PdfOutput, ConvertError> convert_ofd_to_pdf(std::span<const std::uint8_t> bytes,
                                                              const Ofd2PdfOptions& options) {
  auto package = read_package(bytes);
  if (!package) return std::unexpected(ConvertError{std::move(package.error())});
  return write_pdf_document(*package, options);
}

}  // namespace ofd::ofd2pdf
