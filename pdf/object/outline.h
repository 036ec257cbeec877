// The document outline (bookmarks, ISO 32000-1 12.3.3): the root the
// catalog's /Outlines names, and one outline item.
//
// Both records keep their links as typed references and follow none of
// them: the root's First and Last, an item's Prev, Next, First and Last are
// fetched (resolve<OutlineItem>) by whoever walks the outline, which must
// bound its own walk since the links come from the file.
//
// Outlines ("Outlines"): /Type, when present, must be /Outlines; Count is a
// defaulted signed integer (0), stored as read, negative included; a bad
// Count is 0 under the tolerant open option and fails the root otherwise.
// read_option_outlines is the catalog's reader: the Option rule around the
// root, so a root that refers to a free or missing object is absent.
//
// OutlineItem ("OutlineItem"): no type check; Count is a defaulted signed
// integer (0) whose bad value is 0 under the tolerant open option (the item
// and its links still read) and fails the item otherwise;
// Dest is kept raw and unresolved (a name, a string, an array or a
// reference to one of them), so it never fails; the title stays bytes.
// Keys no field names (/Parent among them) are dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/action.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

struct OutlineItem {
  std::optional<PdfString> title;            // /Title, undecoded
  std::optional<Ref<OutlineItem>> prev;      // /Prev
  std::optional<Ref<OutlineItem>> next;      // /Next
  std::optional<Ref<OutlineItem>> first;     // /First: the first child
  std::optional<Ref<OutlineItem>> last;      // /Last: the last child
  std::int32_t count = 0;                    // /Count: negative when closed
  std::optional<Primitive> dest;             // /Dest, raw
  std::optional<Action> action;              // /A
  std::optional<Dictionary> se;              // /SE: the structure element, raw
  std::optional<std::vector<float>> color;   // /C
  std::optional<std::int32_t> flags;         // /F: italic 1, bold 2
};

struct Outlines {
  std::int32_t count = 0;                 // /Count
  std::optional<Ref<OutlineItem>> first;  // /First
  std::optional<Ref<OutlineItem>> last;   // /Last
};

PdfResult<OutlineItem> read_outline_item(Primitive value, ObjectResolver& resolver);
PdfResult<Outlines> read_outlines(Primitive value, ObjectResolver& resolver);
inline constexpr ValueReader<std::optional<Outlines>> read_option_outlines =
    &read_option<Outlines, &read_outlines>;

std::size_t heap_size_outline_item(const OutlineItem& item);

template <>
struct CachedType<OutlineItem> {
  static constexpr std::string_view type_name = "pdf::object::types::OutlineItem";
  static PdfResult<OutlineItem> read(Primitive value, ObjectResolver& resolver) {
    return read_outline_item(std::move(value), resolver);
  }
  static std::size_t heap_size(const OutlineItem& item) { return heap_size_outline_item(item); }
};

}  // namespace ofd::pdf
