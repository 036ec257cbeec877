// The font resolver of the application: a font resource looked up in the
// system font index under its lookup names, else the installed face of its
// kind that stands in for it (fonts/index/font_substitutes.h), in the
// resource's Bold and Italic: the face the preview draws the font with.
#pragma once

#include "archive/repair/repair_records.h"
#include "fonts/index/system_font_index.h"

namespace ofd::archive {

// The first face filed under one of font_lookup_names(font) whose file
// still reads and parses, else its substitute, as a FontProgram; none for a
// font without names.
std::optional<FontProgram> resolve_font_from_index(const fonts::SystemFontIndex& index,
                                                   const FontResource& font);

// A FontResolver over `index`, which must outlive it.
FontResolver index_font_resolver(const fonts::SystemFontIndex& index);

}  // namespace ofd::archive
