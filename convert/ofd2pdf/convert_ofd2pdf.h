// The OFD to PDF conversion: the bytes of one OFD package in, the bytes of
// one PDF file (with its warnings and counters) or a ConvertError out.
//
//   convert_ofd_to_pdf        read_package_to_convert, then write_pdf_document; a
//                             package that does not open is ConvertError's
//                             OfdRead variant ("OFD 读取失败: {}")
//   parse_ofd2pdf_text_mode   the front end's text mode word
//   select_pages              the pages that page ranges select
//
// The conversion runs on the calling thread and holds the package only for
// the call. Nothing is written to disk: the caller stores `pdf`.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "convert/ofd2pdf/document/ofd2pdf_options.h"

namespace ofd::ofd2pdf {

std::expected<Ofd2PdfOutput, ConvertError> convert_ofd_to_pdf(std::span<const std::uint8_t> package,
                                                              const Ofd2PdfOptions& options);

}  // namespace ofd::ofd2pdf
