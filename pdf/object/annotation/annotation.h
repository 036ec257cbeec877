// Annot: one annotation dictionary (ISO 32000-1 12.5.2): a link, a text
// note, a markup, a stamp, a form field's widget and so on.
//
// /Type, when present, must be Annot. /Subtype is required and may be a
// Name or a String (a reference to either is resolved once). /F defaults to
// 0 and a bad value fails the annotation whatever the open options say.
// /A, /AP and /MK are records given inline or by reference; /P is the
// shared handle of the page (fetched, and checked to be a page); /Parent is
// a reference kept unread. /Border, /C and /InkList are kept raw and
// unchecked. Every key no field names (/Type, /BS, /IC, /QuadPoints, /Dest,
// /OC, a widget's /FT, /V, /DA, ...) stays in `other` for the converter.
// Actions are recorded, never run.
//
// A page's annotation list (Page::annots) is read by load_lazy_annots as
// a tolerant list: an entry that does not read (null, a missing or free
// object, a value that is no dictionary, an annotation that fails) is
// dropped alone, and the others keep their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/core/rectangle.h"
#include "pdf/object/action.h"
#include "pdf/object/annotation/appearance.h"
#include "pdf/object/lazy.h"
#include "pdf/object/page/page.h"
#include "pdf/object/read_value.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

// /H of a widget or link; only the full names are members (not N, I, O, P,
// T).
enum class HighlightingMode : std::uint8_t {
  None = 0,
  Invert = 1,
  Outline = 2,
  Push = 3,
  Toggle = 4,
};

struct Annot {
  Name subtype;
  std::optional<Rectangle> rect;
  std::optional<PdfString> contents;  // string bytes, not decoded
  std::optional<PageRc> page;         // /P
  std::optional<PdfString> annotation_name;  // /NM
  std::optional<Date> date;                  // /M
  std::uint32_t annot_flags = 0;             // /F
  std::optional<MaybeRef<Action>> action;
  std::optional<MaybeRef<AppearanceStreams>> appearance_streams;
  std::optional<MaybeRef<AppearanceCharacteristic>> appearance_characteristics;
  std::optional<Name> appearance_state;  // /AS
  std::optional<Primitive> border;
  std::optional<Primitive> color;
  std::optional<Primitive> ink_list;
  std::optional<std::vector<float>> line;  // /L
  std::optional<PlainRef> parent;
  std::optional<HighlightingMode> highlighting_mode;
  Dictionary other;
};

// A Name, matched exactly; a reference is not followed.
PdfResult<HighlightingMode> read_highlighting_mode(Primitive value);
PdfResult<Annot> read_annot(Primitive value, ObjectResolver& resolver);
PdfResult<MaybeRef<Annot>> read_maybe_ref_annot(Primitive value, ObjectResolver& resolver);
// The annotation list rule: a reference to the array is followed, each
// element inline or by reference; an element that fails is dropped (the
// tolerant list of tolerant_refs.h), so the list never fails.
PdfResult<AnnotList> read_vec_maybe_ref_annot(Primitive value, ObjectResolver& resolver);

// A page's annotations: the list fetched through the object cache when
// /Annots is a reference, else read from the array in place (each
// annotation given by reference still comes from the cache). A reference
// to a free or missing object gives the empty list, as null does.
//
// Unlike other lazy values the page keeps nothing once the list is loaded:
// an annotation holds its page (/P), so a page holding its annotations
// would form a ring of shared handles that outlives the document. Loading
// again costs only the handles of an inline array.
PdfResult<MaybeRef<AnnotList>> load_lazy_annots(const Lazy<AnnotList>& annots,
                                                ObjectResolver& resolver);

std::size_t heap_size_annot(const Annot& a);

template <>
struct CachedType<Annot> {
  static constexpr std::string_view type_name = "pdf::object::types::Annot";
  static PdfResult<Annot> read(Primitive value, ObjectResolver& resolver) {
    return read_annot(std::move(value), resolver);
  }
  static std::size_t heap_size(const Annot& a) { return heap_size_annot(a); }
};

// The list's slots only: the annotations are shared.
template <>
struct CachedType<AnnotList> {
  static constexpr std::string_view type_name = "Vec<pdf::object::MaybeRef<pdf::object::types::Annot>>";
  static PdfResult<AnnotList> read(Primitive value, ObjectResolver& resolver) {
    return read_vec_maybe_ref_annot(std::move(value), resolver);
  }
  static std::size_t heap_size(const AnnotList& l) { return l.capacity() * sizeof(MaybeRef<Annot>); }
};

}  // namespace ofd::pdf
