// Text objects: the pieces of draw_text_object (declared with the rest of
// the walk in draw_object.h) that tests and the PDF surface look at.
//
// A text object is drawn from glyph outlines, each glyph filled and then
// stroked before the next, unless the surface takes the whole object as a
// GlyphRun (the PDF surface writing real text). Two effects are made up
// when the font lacks them:
//   * synthetic bold: Weight 600 or more on a font whose OS/2 weight class
//     is below 600 (or that has no OS/2), with the text filled and not
//     stroked: every glyph is also stroked with the fill paint at a width of
//     kSyntheticBoldWidth x Size;
//   * synthetic slant: Italic on a font that is neither italic nor oblique
//     by its OS/2 fsSelection: the outlines are sheared by kSlant about
//     each glyph's origin, before the object's matrix. The run's matrix
//     carries the shear too, so a surface that shows the run as text leans
//     it the same way (the PDF surface's text matrix).
#pragma once

#include <optional>

#include "core/model/value_types.h"
#include "render/font/loaded_font.h"
#include "render/records/render_records.h"

namespace ofd::render {

inline constexpr std::uint32_t kSyntheticBoldWeight = 600;
inline constexpr double kSyntheticBoldWidth = 0.03;            // x font size, mm
inline constexpr CtMatrix kSlant{1, 0, -0.2126, 1, 0, 0};       // x' = x - 0.2126 y, y down
inline constexpr Rgba kDefaultTextColor{0, 0, 0, 1};

// The paint with its gradient points mapped through all six CTM values and
// a Radial radius scaled by sqrt|ad - bc| (the Boundary origin is not
// added), then its opacity multiplied by `alpha`.
Paint transform_paint(const std::optional<CtMatrix>& ctm, double alpha, Paint paint);

// The font's OS/2 weight class is below 600 (no OS/2, or one too short to
// hold it, counts as below).
bool font_weight_below_bold(const LoadedFont& font);

// The font's OS/2 fsSelection says italic (bit 0), or oblique (bit 9, from
// version 4); a font without a 64-byte OS/2 is neither.
bool font_is_slanted(const LoadedFont& font);

}  // namespace ofd::render
