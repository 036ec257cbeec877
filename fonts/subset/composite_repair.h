// Composite glyph repair: cutting components so that every composite ends.
//
// A TrueType font taken from a PDF file may hold composites that never end:
// a component that refers back to its own glyph (directly or through other
// composites), a component glyph id at or beyond the glyph count, or nesting
// deeper than limits::kMaxCompositeDepth levels. repair_composite_glyphs
// walks the composites depth-first from the lowest id and, in a copy of the
// font, drops each offending component together with every component after
// it: a glyph that keeps some components loses MORE_COMPONENTS on its last
// kept record; a glyph whose first component offends loses that component
// (its other records move up) or, with one component only, becomes a glyph
// without contours.
//
// It returns the repaired bytes, or nullopt when the font needs no repair,
// is no plain TrueType font (CFF outlines and collections give nullopt), is
// too damaged to read, or when the copy does not parse or one of its
// repaired glyphs that still has components cannot be outlined. Callers keep
// the font as it was on nullopt. Pure; outlines use this thread's FreeType.
//
// Waiting for its caller: the PDF to OFD conversion is to pass it each
// embedded TrueType program its font reader accepts (convert/pdf2ofd/
// resources/); no product code calls it yet.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ofd::fonts {

std::optional<std::vector<std::uint8_t>> repair_composite_glyphs(
    std::span<const std::uint8_t> font);

}  // namespace ofd::fonts
