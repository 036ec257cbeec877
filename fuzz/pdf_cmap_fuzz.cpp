// Embedded CMaps: the encoding CMap and the ToUnicode CMap readers. An
// encoding CMap has a code width of one or two bytes; every ToUnicode text
// is valid UTF-8.
#include "base/utf8.h"
#include "fuzz/fuzz_target.h"
#include "pdf/cmap/cmap_parser.h"

namespace pdf = ofd::pdf;

OFD_FUZZ_TARGET(pdf_cmap) {
  if (const auto cmap = pdf::parse_cid_cmap(input)) {
    FUZZ_CHECK(cmap->code_width == 1 || cmap->code_width == 2);
  }
  if (const auto unicode = pdf::parse_to_unicode_cmap(input)) {
    for (const auto& [code, text] : unicode->map) FUZZ_CHECK(ofd::base::is_valid_utf8(text));
  }
}
