// Page: one leaf of the page tree as the conversion works from it.
//
// Only the page's own dictionary is read: inherited MediaBox, CropBox and
// Resources are found by climbing `parent` (page_tree.h). /Rotate is kept
// as written (450, -90 and 45 stay) and reports a bad value under the
// record's name; /Annots is kept unread until the annotation list is loaded
// (load_lazy_annots, annotation/annotation.h); every key no field takes,
// /Type included, stays in other_entries.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/core/rectangle.h"
#include "pdf/object/action.h"
#include "pdf/object/lazy.h"
#include "pdf/object/resources.h"
#include "pdf/object/resolver.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

struct PagesNode;
struct Page;
struct Annot;
// A page's annotations, each given inline or by reference.
using AnnotList = std::vector<MaybeRef<Annot>>;
// The shared handle of a page-tree node (inner node or leaf).
using PagesRc = RcRef<PagesNode>;
// The shared handle of a page: the leaf's Page, kept alive by its node.
using PageRc = RcRef<Page>;

// A page's content streams in /Contents order.
struct Content {
  std::vector<RcRef<PlainStream>> streams;
};

struct AdditionalPageActions {
  std::optional<Action> open;   // /O
  std::optional<Action> close;  // /C
};

struct Page {
  PagesRc parent;
  std::optional<MaybeRef<Resources>> resources;
  std::optional<Rectangle> media_box;
  std::optional<Rectangle> crop_box;
  std::optional<Rectangle> trim_box;
  std::optional<Content> contents;
  std::int32_t rotate = 0;
  std::optional<Primitive> metadata;
  std::optional<Primitive> lgi;
  std::optional<Primitive> vp;
  // /Annots as found (raw Null when absent), read by load_lazy_annots.
  Lazy<AnnotList> annots;
  std::optional<AdditionalPageActions> aa;
  Dictionary other_entries;
};

// An Array of stream references, or one reference; a failing element is
// Try around its error.
PdfResult<Content> read_content(Primitive value, ObjectResolver& resolver);
PdfResult<AdditionalPageActions> read_additional_page_actions(Primitive value,
                                                              ObjectResolver& resolver);
PdfResult<Page> read_page(Dictionary dict, ObjectResolver& resolver);

}  // namespace ofd::pdf
