// The document information dictionary (the trailer's /Info, ISO 32000-1
// 14.3.3): six texts, two dates and the trapping state.
//
// Nine optional fields, no type check; custom keys (/Company and the like)
// are dropped. The texts stay the string bytes as stored (UTF-16BE with its
// byte-order mark, or PDFDocEncoding); turning them into text is the
// reader's step (pdf_string_to_text). A bad field is none under the
// tolerant open option, and the other fields are still read.
#pragma once

#include <optional>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/read_value.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf {

struct InfoDict {
  std::optional<PdfString> title;     // /Title
  std::optional<PdfString> author;    // /Author
  std::optional<PdfString> subject;   // /Subject
  std::optional<PdfString> keywords;  // /Keywords
  std::optional<PdfString> creator;   // /Creator
  std::optional<PdfString> producer;  // /Producer
  std::optional<Date> creation_date;  // /CreationDate
  std::optional<Date> mod_date;       // /ModDate
  std::optional<Trapped> trapped;     // /Trapped
};

PdfResult<InfoDict> read_info_dict(Primitive value, ObjectResolver& resolver);
inline constexpr ValueReader<std::optional<InfoDict>> read_option_info_dict =
    &read_option<InfoDict, &read_info_dict>;

}  // namespace ofd::pdf
