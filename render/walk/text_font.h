// The font a text object is drawn with, and a glyph for every character.
//
// resolve_text_font tries, for one font resource, in this order:
//   1. its embedded font file: the package part at its path, else the part
//      "{document folder}/Res/{file name}" (producers that flatten the
//      resource folder keep the name but not the path), face 0;
//   2. an installed font named by its FontName, then its FamilyName, else
//      the installed face of their kind that stands in for them (a Song,
//      Kai or Hei collection, a metric-compatible Times, Arial or Courier),
//      in the resource's Bold and Italic;
//   3. the first loaded font (fallback font, then extra fonts) whose family
//      is of the same generic family (Kai, Hei, Song) as the resource;
//   4. the fallback font;
// and keeps the answer, nothing included, in the context for the page.
//
// glyph_with_fallback finds the glyph of a character in the chosen font,
// else in the first loaded font that has it, else in the first installed
// font that covers the character (searched once per character and thread).
#pragma once

#include <cstdint>
#include <optional>

#include "render/font/loaded_font.h"
#include "render/walk/render_context.h"

namespace ofd::render {

SharedFont resolve_text_font(const RenderContext& ctx, std::uint64_t font_id);

struct FallbackGlyph {
  std::uint16_t glyph = 0;
  SharedFont font;  // never null
};

std::optional<FallbackGlyph> glyph_with_fallback(const SharedFont& chosen, const RenderContext& ctx,
                                                 std::uint32_t ch);

// Whether the font is one of the context's fallback and extra fonts.
bool is_loaded_font(const RenderContext& ctx, const SharedFont& font);

}  // namespace ofd::render
