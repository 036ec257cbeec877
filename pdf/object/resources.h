// Resources: the named graphics states, colour spaces, patterns, XObjects,
// fonts and property lists a content stream refers to.
//
// Six plain map fields, each an empty map when its key is absent; a bad
// entry fails the whole record (the holder's Option rule then decides for
// the whole resource dictionary), except under the tolerant open option,
// where it is dropped alone and a map that is no dictionary reads empty
// (read_name_map_dropping_bad_if_tolerant). Read at once except fonts, kept raw and
// loaded on first use (Lazy), and patterns and XObjects, kept as typed
// references. /Shading, /ProcSet and the rest are dropped.
//
// Graphics states and colour spaces are read into their records here, so
// a bad one fails the resource dictionary as any other bad entry does
// (or, tolerant, is dropped as any other).
#pragma once

#include <cstddef>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/color_space.h"
#include "pdf/object/ext_gstate.h"
#include "pdf/object/font/font.h"
#include "pdf/object/lazy.h"
#include "pdf/object/read_handle.h"
#include "pdf/object/read_name_map.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf {

struct XObject;
struct Pattern;

struct Resources {
  NameMap<GraphicsStateParameters> graphics_states;
  NameMap<ColorSpace> color_spaces;
  NameMap<Ref<Pattern>> pattern;
  NameMap<Ref<XObject>> xobjects;
  NameMap<Lazy<Font>> fonts;
  NameMap<MaybeRef<Dictionary>> properties;
};

PdfResult<Resources> read_resources(Primitive value, ObjectResolver& resolver);
PdfResult<MaybeRef<Resources>> read_maybe_ref_resources(Primitive value, ObjectResolver& resolver);
inline constexpr ValueReader<std::optional<MaybeRef<Resources>>> read_option_maybe_ref_resources =
    &read_option<MaybeRef<Resources>, &read_maybe_ref_resources>;

// The font map: every value kept unread, loaded with load_lazy_font.
PdfResult<NameMap<Lazy<Font>>> read_name_map_lazy_font(Primitive value, ObjectResolver& resolver);
// A resource font, read on its first use (through the typed font fetch when
// given by reference); a failure is this font's alone and is retried.
PdfResult<MaybeRef<Font>> load_lazy_font(const Lazy<Font>& font, ObjectResolver& resolver);

std::size_t heap_size_resources(const Resources& r);

template <>
struct CachedType<Resources> {
  static constexpr std::string_view type_name = "pdf::object::types::Resources";
  static PdfResult<Resources> read(Primitive value, ObjectResolver& resolver) {
    return read_resources(std::move(value), resolver);
  }
  static std::size_t heap_size(const Resources& r) { return heap_size_resources(r); }
};

}  // namespace ofd::pdf
