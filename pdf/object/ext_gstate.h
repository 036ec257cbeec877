// Graphics state parameter dictionaries (ExtGState, ISO 32000-1 8.4.5),
// read into GraphicsStateParameters, and the resource map of them.
//
// What the reader leaves to its user:
//   - no defaults: an absent or null key is none;
//   - BM and SMask arrive exactly as found (a reference stays a reference):
//     the interpreter picks a blend mode from a name or an array of names,
//     and resolves a soft mask itself;
//   - D arrives as the uninterpreted elements of its array;
//   - TR, Type and every key that is no field stay in other_entries, whose
//     order is not the source order (a removal moves the last entry into
//     the freed place).
// /Type, when present, must be the name ExtGState.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/read_name_map.h"
#include "pdf/object/resolver.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf {

// The font record; only referred to here (never fetched by this reader).
struct Font;

struct GraphicsStateParameters {
  std::optional<float> line_width;                      // LW
  std::optional<LineCap> line_cap;                      // LC
  std::optional<LineJoin> line_join;                    // LJ
  std::optional<float> miter_limit;                     // ML
  std::optional<std::vector<Primitive>> dash_pattern;   // D, elements as found
  std::optional<Name> rendering_intent;                 // RI
  std::optional<bool> overprint;                        // OP
  std::optional<bool> overprint_fill;                   // op
  std::optional<std::int32_t> overprint_mode;           // OPM
  std::optional<std::pair<Ref<Font>, float>> font;      // Font: [font size]
  std::optional<Primitive> blend_mode;                  // BM, as found
  std::optional<Primitive> smask;                       // SMask, as found
  std::optional<float> stroke_alpha;                    // CA
  std::optional<float> fill_alpha;                      // ca
  std::optional<bool> alpha_is_shape;                   // AIS
  std::optional<bool> text_knockout;                    // TK
  Dictionary other_entries;                             // everything else
};

PdfResult<GraphicsStateParameters> read_graphics_state_parameters(Primitive value,
                                                                  ObjectResolver& resolver);

// [font-reference size]: the array (a reference to it resolved) of exactly
// two elements, else Other "expected array of length 2 (found {})"; the
// first a Reference kept unfetched (else UnexpectedPrimitive "Reference"),
// the second by read_f32.
PdfResult<std::pair<Ref<Font>, float>> read_pair_ref_font_f32(Primitive value,
                                                             ObjectResolver& resolver);

// The ExtGState map of a resource dictionary (name-map rule).
PdfResult<NameMap<GraphicsStateParameters>> read_name_map_graphics_state_parameters(
    Primitive value, ObjectResolver& resolver);

}  // namespace ofd::pdf
