// TolerantRefs: a list whose reader never fails (an interactive form's
// fields, a field's kids, a page's annotations). An entry that cannot be
// read costs only itself: it is dropped, without a message, and the
// entries that read keep the array's order.
//
// The frame shared by every tolerant list (read_tolerant_refs):
//   Reference  resolved once (kinds ANY); a failed resolution is the empty
//              list;
//   Null       the empty list;
//   Array      each item by the element reader, failures dropped;
//   otherwise  the value as one item: a list of one, or empty.
//
// Compare the strict lists of read_list.h (name-tree and number-tree
// /Kids), whose first bad item fails the whole list.
#pragma once

#include <utility>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/parse_flags.h"
#include "pdf/core/primitive.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

template <class T>
using TolerantRefs = std::vector<T>;

// Always a list (the result type only fits the record's field readers).
template <class T, ValueReader<T> Item>
PdfResult<TolerantRefs<T>> read_tolerant_refs(Primitive value, ObjectResolver& resolver) {
  TolerantRefs<T> out;
  if (const auto* ref = value.get_if<PlainRef>()) {
    auto resolved = resolver.resolve_object(*ref, ParseFlags::ANY);
    if (!resolved) return out;
    value = std::move(*resolved);
  }
  if (value.is_null()) return out;
  if (auto* items = value.get_if<Array>()) {
    out.reserve(items->size());
    for (Primitive& item : *items) {
      if (auto read = Item(std::move(item), resolver)) out.push_back(std::move(*read));
    }
    return out;
  }
  if (auto read = Item(std::move(value), resolver)) out.push_back(std::move(*read));
  return out;
}

}  // namespace ofd::pdf
