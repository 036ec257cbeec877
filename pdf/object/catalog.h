// The document catalog (the trailer's /Root, ISO 32000-1 7.7.2).
//
// Ten optional fields, read in this order: Version, Pages, PageLabels,
// Names, Dests, Outlines, OpenAction, AcroForm, Metadata, StructTreeRoot.
// /Type, when present, must be /Catalog; every other key (/PageMode,
// /ViewerPreferences, /OCProperties, /AA ...) is dropped.
//
// Nothing is read lazily: the root page-tree node and a referenced name
// dictionary are fetched through the typed fetch (shared with every later
// fetch); the page labels' root node, the outline root and the structure
// tree's first level are read in place. A field that fails is none under
// the tolerant open option; otherwise the catalog fails with the field's
// FromPrimitive. A field referring to a free or missing object is none in
// either case, except Pages, whose reader wraps every failure in Try.
#pragma once

#include <optional>
#include <variant>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/action.h"
#include "pdf/object/destination.h"
#include "pdf/object/form/interactive_form.h"
#include "pdf/object/name_dictionary.h"
#include "pdf/object/outline.h"
#include "pdf/object/page/page.h"
#include "pdf/object/page/page_labels.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"
#include "pdf/object/struct_tree.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

struct Catalog {
  std::optional<Name> version;                          // /Version
  std::optional<PagesRc> pages;                         // /Pages
  std::optional<NumberTree<PageLabel>> page_labels;     // /PageLabels
  std::optional<MaybeRef<NameDictionary>> names;        // /Names
  std::optional<MaybeRef<Dictionary>> dests;            // /Dests, the old-style dictionary
  std::optional<Outlines> outlines;                     // /Outlines
  std::optional<EitherActionDest> open_action;          // /OpenAction
  std::optional<InteractiveFormDictionary> forms;       // /AcroForm
  std::optional<Ref<PlainStream>> metadata;             // /Metadata, unresolved
  std::optional<StructTreeRoot> struct_tree_root;       // /StructTreeRoot
};

PdfResult<Catalog> read_catalog(Primitive value, ObjectResolver& resolver);

std::size_t heap_size_catalog(const Catalog& c);

template <>
struct CachedType<Catalog> {
  static constexpr std::string_view type_name = "pdf::object::types::Catalog";
  static PdfResult<Catalog> read(Primitive value, ObjectResolver& resolver) {
    return read_catalog(std::move(value), resolver);
  }
  static std::size_t heap_size(const Catalog& c) { return heap_size_catalog(c); }
};

}  // namespace ofd::pdf
