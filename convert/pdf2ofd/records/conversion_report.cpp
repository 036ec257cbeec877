/*
 * Gives warning kinds their printed names and appends warnings to a report's list in call order.
 */
#include "convert/pdf2ofd/records/conversion_report.h"

#include <utility>

namespace ofd::pdf2ofd {

std::string_view warning_kind_name(WarningKind kind) {
  switch (kind) {
    case WarningKind::FontOutlineFallback: return "FontOutlineFallback";
    case WarningKind::NoToUnicode: return "NoToUnicode";
    case WarningKind::ImageUnsupported: return "ImageUnsupported";
    case WarningKind::BlendApprox: return "BlendApprox";
    case WarningKind::SkippedObject: return "SkippedObject";
    case WarningKind::AnnotDropped: return "AnnotDropped";
  }
  // Reached only by a value outside the enumerators, such as one cast from 6.
  return "";
}

void push_warning(ConversionReport& report, WarningKind kind, std::optional<std::uint64_t> page,
                  std::string message) {
  // The braces follow the struct's member order, page, message, kind, not the parameter order.
  report.warnings.push_back(ConversionWarning{page, std::move(message), kind});
}

}  // namespace ofd::pdf2ofd
