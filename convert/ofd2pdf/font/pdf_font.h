// Fonts as composite PDF fonts (ISO 32000-1, 9.7): one Type0 font with the
// Identity-H encoding over one CID font, so the two-byte codes of the page
// content are glyph ids of the font program as the drawing walk loaded it.
//
// Program choice:
//   TrueType (anything not starting "OTTO"): a subset of the used glyphs
//     (FontFile2, CIDFontType2) with a CIDToGIDMap stream from the full
//     program's glyph ids to the subset's; the whole program (CIDToGIDMap
//     /Identity) when the entry is embed_whole or subsetting fails. A face
//     of a collection is always written as a font of its own: a collection
//     file is no valid FontFile2, so "whole" then means every glyph of the
//     face, in their own order.
//   OpenType with CFF outlines: the "CFF " table rebuilt as a CID-keyed CFF
//     whose CIDs are the glyph ids (FontFile3 /CIDFontType0C, CIDFontType0),
//     else the whole OpenType file (FontFile3 /OpenType; for a face of a
//     collection the face reassembled as a file of its own). Never subset.
// Each font carries W (advances in 1/1000 em for the used glyphs whose
// advance is not 0; no DW) and a ToUnicode CMap from each used glyph to
// the last character recorded for it. Font files are not compressed.
//
// Names: BaseFont and FontName are the font's PostScript name (name ID 6,
// else the family name without blanks, else the resource name), cut to the
// characters a PostScript name may hold; a subset's carries a tag of six
// capital letters and "+" before it (ISO 32000-1, 9.6.4), from a hash of
// the program, the kept glyphs and the resource name. The Type0 font over
// a CFF CIDFont adds "-Identity-H". The descriptor carries CapHeight
// (OS/2 sCapHeight, else the top of 'H', else the ascender) and StemV
// (estimated from the weight class, which TrueType does not record).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/ofd2pdf/writer/pdf_writer.h"
#include "render/font/loaded_font.h"

namespace ofd::ofd2pdf {

struct PdfFontEntry {
  std::string name;  // "F{}": the resource name (and the CMap's name)
  render::SharedFont font;
  std::map<std::uint32_t, std::uint32_t> used;       // glyph id -> character
  std::map<std::uint32_t, std::uint32_t> glyph_map;  // glyph id -> glyph id
  // The CID-keyed CFF of an OpenType-CFF program, built at most once:
  // absent until asked for, then the program or none.
  std::optional<std::optional<std::vector<std::uint8_t>>> cid_cff;
  bool embed_whole = false;
  // An OpenType-CFF program whose CFF cannot be rebuilt: its text is kept
  // as an invisible layer under outlines.
  bool cff_fallback = false;
};

// True for a program that starts with "OTTO".
bool is_opentype_cff(std::span<const std::uint8_t> program);

// True for a face with CFF outlines (sfnt version "OTTO"): the program's
// own start for a plain file, the face's offset table in a collection.
bool face_is_opentype_cff(const render::LoadedFont& font);

// The face alone as an OpenType file (its tables reassembled), for a face
// of a collection whose CFF cannot be rebuilt.
std::vector<std::uint8_t> standalone_opentype_face(const render::LoadedFont& font);

// The "CFF " table of an OpenType-CFF program rebuilt as a CID-keyed CFF:
// the table record is looked for among min(numTables, (size - 12) / 16)
// records; none for a program under 12 bytes or not "OTTO", no such record,
// a table outside the program, or a table build_cid_font refuses.
std::optional<std::vector<std::uint8_t>> cid_cff_of_opentype(std::span<const std::uint8_t> program);

// The entry's CID-keyed CFF, computed on the first call: cid_cff_of_opentype
// of the program, or for a face of a collection its own "CFF " table
// rebuilt.
const std::optional<std::vector<std::uint8_t>>& entry_cid_cff(PdfFontEntry& entry);

// False for a program that is not OpenType-CFF; else true exactly when
// cid_cff_of_opentype gives none.
bool cff_unusable(std::span<const std::uint8_t> program);

// The width W gives `glyph`: its advance in 1/1000 em, rounded half away
// from zero; 0 for a glyph without one, which W leaves out (readers then
// take the default width, kDefaultCidWidth).
std::int64_t pdf_glyph_width(const render::LoadedFont& font, std::uint32_t glyph);

// The width of a CID that W does not list: no DW is written, so readers
// take the default of ISO 32000-1, 9.7.4.3.
inline constexpr std::int64_t kDefaultCidWidth = 1000;

// Writes the font's objects and returns the number of its Type0 font:
// numbers n+1 .. n+5 for Type0, CID font, descriptor, font file and
// ToUnicode, and for a subset TrueType program one more, taken after them,
// for the CIDToGIDMap.
std::int32_t embed_pdf_font(PdfWriter& writer, ObjectNumbers& numbers, PdfFontEntry& entry);

// The ToUnicode CMap program of the used glyphs.
std::string to_unicode_cmap(const std::string& name,
                            const std::map<std::uint32_t, std::uint32_t>& used);

}  // namespace ofd::ofd2pdf
