// The font embedding step: every font of the first document's public and
// document resources made to carry its own program.
//
// For a font whose FontFile is not in the package the program comes from,
// in order: the caller's resolver; a font of the same name already embedded
// in the document; the fallback font of the options. It is cut down to the
// characters the document draws with the font (text, and glyph ids mapped
// back to characters through the program's cmap), stored as
// "Font_{id}.ttf" (or ".otf"; "Font_{id}_a.ttf" and so on when the name is
// taken) and named by the font's FontFile.
//
// Subsetting renumbers glyphs. Text codes that draw by glyph id (their
// Glyphs, or the Glyphs of their CGTransforms) would then point at other
// glyphs, so their ids are mapped through the subset's old-to-new map: the
// subset keeps every glyph the document's glyph ids name, and every text
// code of the font, in pages, templates and annotation files, is rewritten.
//
// Actions: font-embedded, font-substituted, font-missing, font-embed-failed.
// Never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/repair/repair_records.h"
#include "core/model/ofd_package.h"

namespace ofd::archive {

void embed_document_fonts(OfdPackage& package, const FontResolver& resolver,
                          const RepairOptions& options, std::vector<RepairAction>& actions,
                          std::vector<std::string>& warnings);

// A font collection stored as a font file names no face, and other readers
// take its first: every collection that a font of the first document's
// public and document resources embeds is replaced by that one face, as a
// single program ("{name}.ttf", or ".otf" for CFF outlines, beside it; "_a"
// and so on when taken), the fonts naming it point there and the
// collection goes. Action font-collection-unpacked per font;
// font-embed-failed (and a warning) when the face cannot be taken out, the
// collection then kept.
void unpack_embedded_collections(OfdPackage& package, std::vector<RepairAction>& actions,
                                 std::vector<std::string>& warnings);

// FontName, then FamilyName (absent and empty ones skipped), each followed
// by its form without a subset tag ("ABCDEF+"), no text twice.
std::vector<std::string> font_resource_names(const FontResource& font);

// The names a font is looked up under: font_resource_names trimmed, then
// the normalize_font_name keys of each, no text twice, none empty.
std::vector<std::string> font_lookup_names(const FontResource& font);

}  // namespace ofd::archive
