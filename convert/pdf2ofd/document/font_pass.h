// The driver's font passes after the last page.
//
// Substitute fonts (finish_substitute_fonts): every substitute resource
// with drawn text gets a TrueType subset of its face (its own face bytes,
// else the fallback font's) for the distinct characters drawn, as
// "Doc_0/Res/Font_{id}.ttf" with FontFile "Res/Font_{id}.ttf" on its
// resource; characters the face has no glyph for (none or glyph 0) are
// counted per font into the report's missing_glyphs, which the pass
// replaces. A face that cannot be subset (CFF outlines, a damaged
// collection, missing tables) leaves its resource without FontFile, with no
// warning.
//
// Embedded fonts (complete_embedded_fonts): every embedded program with
// drawn characters gets a Unicode cmap of those characters and the glyphs
// that drew them, in place of its package file; a program that cannot
// take one stays as it was, with no warning. Embedded programs are never
// subset.
#pragma once

#include <vector>

#include "convert/pdf2ofd/records/conversion_report.h"
#include "convert/pdf2ofd/resources/resource_registry.h"

namespace ofd::pdf2ofd {

std::vector<MissingGlyphs> finish_substitute_fonts(ResourceRegistry& registry);
void complete_embedded_fonts(ResourceRegistry& registry);

}  // namespace ofd::pdf2ofd
