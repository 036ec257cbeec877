// What lies behind a font record: its embedded program and its widths.
//
// A Type0 font stands for its first descendant in both. The program is the
// first of the descriptor's /FontFile, /FontFile2, /FontFile3, decoded; a
// decoding error is handed back inside the result and the other streams
// are not tried. Widths come from /FirstChar and /Widths of a simple font
// (default 0) or from /DW and /W of a CID font.
//
// /W entries: "c [w ...]" (a list, the array possibly by reference),
// "c c_last w" (a range, at most 65,536 codes per entry). Codes above
// kMaxCidCode are skipped, never stored, so a crafted code cannot make the
// table allocate a run up to it.
#pragma once

#include <optional>

#include "pdf/cmap/cid_widths.h"
#include "pdf/core/error.h"
#include "pdf/object/font/font.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

// None when the font embeds no program (or is of another subtype).
std::optional<PdfResult<SharedBytes>> font_embedded_data(const Font& font,
                                                         ObjectResolver& resolver);

// None for Type3, MMType1, a simple font without /FirstChar and a Type0
// font without descendants.
PdfResult<std::optional<CidWidths>> parse_cid_widths(const Font& font, ObjectResolver& resolver);

}  // namespace ofd::pdf
