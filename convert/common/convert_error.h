// ConvertError: the error of a conversion, in either direction.
//
// One value, three kinds, each shown to the user through a fixed template:
//   Pdf          "PDF 解析失败: {}"   the PDF side failed: a PDF that cannot
//                                     be opened or whose first page cannot be
//                                     read (PDF to OFD), a page the drawing
//                                     walk could not draw (OFD to PDF)
//   OfdRead      "OFD 读取失败: {}"   the package to convert could not be read
//                                     (OFD to PDF: the package, or a page file
//                                     as it is drawn), the OfdError's own
//                                     text inserted
//   Ofd          "OFD 写出失败: {}"   any other failure of the document model,
//                                     the OfdError's own text inserted (a
//                                     package that cannot be written)
//   Unsupported  "不支持: {}"         a request the converter refuses, such as
//                                     a selection without pages
// The application prefixes the display text with its own "转换失败：".
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/error/ofd_error.h"

namespace ofd::convert {

struct ConvertError {
  struct Pdf {
    std::string message;
    friend bool operator==(const Pdf&, const Pdf&) = default;
  };
  struct Unsupported {
    std::string message;
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
  };
  struct OfdRead {
    OfdError error;
    friend bool operator==(const OfdRead&, const OfdRead&) = default;
  };
  std::variant<Pdf, OfdError, Unsupported, OfdRead> value;

  friend bool operator==(const ConvertError&, const ConvertError&) = default;
};

// The text the user sees, from the kind's template.
std::string display_convert_error(const ConvertError& error);

}  // namespace ofd::convert
