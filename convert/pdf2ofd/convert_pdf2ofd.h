// The PDF to OFD conversion: the bytes of one PDF file in, the bytes of one
// OFD package and a conversion report, or a ConvertError, out.
//
//   convert_pdf_to_ofd          the conversion (document/document_driver.h)
//   install_pdf_image_decoders  our JBIG2 and JPEG 2000 decoders into the
//                               PDF reader, once at program start
//   Pdf2OfdOptions, FontMode, parse_pdf2ofd_font_mode   what is asked
//   ConversionReport, ConversionWarning, WarningKind    what happened
//
// Inside, bottom up: records/ (options and report), resources/ (owned font
// faces, the prepared-font records, the resource registry), page/ (the
// page interpreter: geometry, context, the content loop, optional content,
// the painting steps, the page conversion, and the interfaces it calls
// back through), fonts/ (font preparation), document/ (the driver,
// document information, outlines, attachments, links, the font passes,
// image placement, annotations and the raster fallback).
#pragma once

#include "convert/common/convert_error.h"
#include "convert/common/page_ranges.h"
#include "convert/pdf2ofd/document/document_driver.h"
#include "convert/pdf2ofd/document/pdf_decoders.h"
#include "convert/pdf2ofd/records/conversion_report.h"
#include "convert/pdf2ofd/records/pdf2ofd_options.h"
