// CidWidths: the advance widths of a CID font, one contiguous run of codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf/limits.h"

namespace ofd::pdf {

struct CidWidths {
  std::vector<float> values;  // values[i] is the width of code first + i
  std::size_t first = 0;      // the code of values[0]
  float default_width = 0;    // DW: the width of every code outside the run
};

// Stores the width of one code, keeping the run contiguous: the gap between
// the run and a code outside it is filled with the default width. A code
// above kMaxCidCode is refused (false) and the table is left unchanged.
bool cid_widths_set(CidWidths& widths, std::size_t code, float width);

}  // namespace ofd::pdf
