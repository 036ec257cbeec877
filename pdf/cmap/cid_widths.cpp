// CID width table updates (see cid_widths.h). Growth is bounded by
// kMaxCidCode: at most 65,536 entries, whatever codes a W array names.
#include "pdf/cmap/cid_widths.h"

namespace ofd::pdf {

bool cid_widths_set(CidWidths& widths, std::size_t code, float width) {
  if (code > kMaxCidCode) return false;
  auto& v = widths.values;
  if (v.empty()) {
    widths.first = code;
    v.assign(1, width);
    return true;
  }
  const std::size_t first = widths.first;
  if (code < first) {
    // The new code, then the default up to the old start.
    v.insert(v.begin(), first - code, widths.default_width);
    v.front() = width;
    widths.first = code;
    return true;
  }
  const std::size_t index = code - first;
  if (index < v.size()) {
    v[index] = width;
    return true;
  }
  v.resize(index, widths.default_width);
  v.push_back(width);
  return true;
}

}  // namespace ofd::pdf
