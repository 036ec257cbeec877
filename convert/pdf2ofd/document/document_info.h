// The document information of a converted document: the PDF's Info
// dictionary and trailer /ID as OFD DocInfo.
//
//   DocID                  always: from the trailer's /ID (doc_id_of)
//   Title, Author, Subject, Keywords, Creator, Producer
//                          the Info entries as text (UTF-16BE with its
//                          byte-order mark, else UTF-8 with invalid
//                          sequences replaced); absent entries stay absent;
//                          Keywords as one Keyword per keyword of the text
//                          (split at ";", "；", "," and "，"; none from a
//                          text without one)
//   CreationDate, ModDate  "YYYY-MM-DDThh:mm:ss", the time zone dropped;
//                          left out when no real date (date_time_text)
// Abstract, DocUsage and Cover stay absent, there is no custom data, and
// Trapped is not read. Nothing here fails or warns: a file without Info
// gets a DocInfo with only its DocID.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/model/entry_file.h"
#include "pdf/core/primitive.h"
#include "pdf/file/open_pdf.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf2ofd {

DocInfo collect_document_info(const pdf::PdfFile& pdf);

// The DocID of the /ID strings: SipHash-1-3 with keys (0, 0) over their
// bytes back to back (nothing for no /ID), h, written in the shape of a
// version 4 UUID as h >> 32 (8 hex digits), (h >> 16) & 0xFFFF (4), "4"
// and (h & 0xFFFF) >> 4 (3), h & 0xFFFF (4), the low 48 bits of h (12),
// joined by "-", lower case. The same /ID always gives the same DocID.
std::string doc_id_of(std::span<const pdf::PdfString> ids);

// "2024-03-05T07:08:09": a PDF date's day and time, its zone dropped; none
// when they are no real day and time of day (a month 00, a 30 February,
// the year 0, an hour 24), which the document information and annotations
// then leave out rather than write a date no reader takes.
std::optional<std::string> date_time_text(const pdf::Date& date);

}  // namespace ofd::pdf2ofd
