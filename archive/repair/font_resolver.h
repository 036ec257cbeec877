// The font resolver of the application: a font resource looked up in the
// system font index under its lookup names.
#pragma once

#include "archive/repair/repair_records.h"
#include "fonts/index/system_font_index.h"

namespace ofd::archive {

// The first face filed under one of font_lookup_names(font) whose file
// still reads and parses, as a FontProgram; none for a font without names.
std::optional<FontProgram> resolve_font_from_index(const fonts::SystemFontIndex& index,
                                                   const FontResource& font);

// A FontResolver over `index`, which must outlive it.
FontResolver index_font_resolver(const fonts::SystemFontIndex& index);

}  // namespace ofd::archive
