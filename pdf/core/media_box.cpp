// Errors of the MediaBox climb (the climb itself is a template in the
// header, written over the caller's page-tree handles).
#include "pdf/core/media_box.h"

#include <fmt/format.h>

namespace ofd::pdf {

PdfReadError media_box_missing_error() {
  return PdfReadError::MissingEntry{"Page", "MediaBox"};
}

PdfReadError page_tree_too_deep_error() {
  return PdfReadError::Other{
      fmt::format("page tree deeper than {} levels (kMaxPageTreeDepth)", kMaxPageTreeDepth)};
}

}  // namespace ofd::pdf
