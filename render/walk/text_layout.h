// Text code layout: the characters of one text object become positioned
// glyphs.
//
// For every character the layout decides which glyph of which font shows
// it, where that glyph's origin lies and how much it is narrowed:
//   * positions follow the document: X and Y start each text code; a
//     DeltaX value (the last one repeating) steps to the next character, or
//     the previous glyph's natural advance when there is no DeltaX; DeltaY
//     steps downwards (vertical text is DeltaY alone, glyphs stay upright);
//   * the document's glyph ids (CGTransform glyphs, the text code's
//     Glyphs) are used when the chosen font is the object's own (not a
//     fallback or extra font), the id lies inside the font, and the font is
//     embedded or glyph_matches_char accepts the id; otherwise the
//     characters are mapped through glyph_with_fallback;
//   * a CGTransform covers CodeCount characters (at least one) with its
//     glyphs: one-to-one, long (more glyphs, spread from the first code by
//     their own steps) or short (a ligature: fewer glyphs at the first code,
//     the codes inside it take no DeltaX);
//   * a substitute glyph wider than the room DeltaX leaves is narrowed
//     (below 0.8 of its width, never under half), and the substitute glyphs
//     of a ligature are fitted into the room together.
// Positions are millimetres in the object's space, then mapped by the CTM
// and moved by the Boundary origin. A character no font covers places no
// glyph, and its step still counts; it is noted in the context's
// uncovered characters when the caller collects them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/page_object.h"
#include "render/records/render_records.h"
#include "render/walk/render_context.h"

namespace ofd::render {

inline constexpr std::uint32_t kDeltaClassBound = 0x80;  // codes below: the ASCII delta class
inline constexpr double kDeltaRegularity = 0.3;  // a class is irregular past this share of its first
inline constexpr double kSqueezeThreshold = 0.8;  // narrow when room < 0.8 x plain width
inline constexpr double kSmallestSqueeze = 0.5;   // never narrower than half
inline constexpr double kFitThreshold = 1.5;      // fit a ligature's substitutes when 1.5 x total > room

struct TextLayoutInput {
  std::uint64_t font_id = 0;
  SharedFont chosen;  // may be null: every glyph then comes from substitutes
  double size = 0;    // mm, one em
  double h_scale = 1;
  double v_scale = 1;
  Point origin{0, 0};  // Boundary (x, y)
  std::optional<CtMatrix> ctm;
};

std::vector<PlacedGlyph> layout_text_codes(const RenderContext& ctx, const std::vector<TextCode>& codes,
                                           const TextLayoutInput& input);

// The font resource names an embedded file and resolves to a font that is
// not one of the context's fallback and extra fonts.
bool is_embedded_text_font(const RenderContext& ctx, std::uint64_t font_id);

}  // namespace ofd::render
