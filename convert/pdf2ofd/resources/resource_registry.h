// ResourceRegistry: the one document-level store of a PDF to OFD
// conversion.
//
// The driver creates it before the first page and drains it after the
// last. In between, everything shared by the whole document goes through
// it: font programs and images become package files and OFD resources with
// fresh ids; pages, layers and page objects take their ids from its one
// counter; loaded fonts and system faces are cached in it; the characters
// drawn with each font are collected in it, so that the driver can subset
// and complete the fonts at the end; annotations queue their parts here.
//
// Ids: `max_unit_id` starts at 1000 and every id is the counter plus one,
// stored back before use (next_id), so the first id is 1001, ids never
// repeat, and they increase in the order of creation across every kind.
// The final value becomes the document's CommonData MaxUnitID. An id is
// never given back, not even for a registration that is later abandoned.
//
// Package paths: font programs "Doc_0/Res/Font_{id}.{ext}" (FontFile
// "Res/Font_{id}.{ext}" in PublicRes), images "Doc_0/Res/Image_{id}.{ext}"
// (MediaFile "Res/Image_{id}.{ext}" in DocumentRes).
//
// De-duplication is by key (a font's FontKey, an image's key): a second
// registration under a known key returns the first id and drops its data;
// font programs are also found by their bytes, and a key made from a hash
// (register_font_file) serves only the very same bytes. Nothing here fails, locks or
// does I/O; one registry belongs to one conversion on one thread. The
// buffers and faces it hands out are shared and immutable.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/byte_buffer.h"
#include "convert/pdf2ofd/resources/font_info.h"
#include "convert/pdf2ofd/resources/owned_face.h"
#include "core/model/annotation.h"
#include "core/model/color.h"
#include "core/model/resource.h"
#include "fonts/index/system_font_index.h"
#include "pdf/core/primitive.h"

namespace ofd::pdf2ofd {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// One font program registered for embedding.
struct EmbeddedFontRecord {
  std::string ext;          // "ttf" or "otf", as registered
  std::uint64_t font_id = 0;
  // Characters drawn with the font and the glyph that drew each; the first
  // glyph seen for a character wins.
  std::map<char32_t, std::uint16_t> used;
  // glyph_by_char_alone's answers, per character.
  std::unordered_map<char32_t, std::uint16_t> by_char_alone;
  // Both again for the characters below U+0080, where most text lies, so
  // that each glyph drawn is no map search: the glyph noted (0: none yet)
  // and the answer plus one (0: none yet).
  std::array<std::uint16_t, 128> used_ascii{};
  std::array<std::uint32_t, 128> alone_ascii{};
};

// One font resource that names a font without an embedded program.
struct SubstituteFontRecord {
  std::string name;         // the base name, case kept
  std::string text;         // everything drawn with it, in drawing order (UTF-8)
  std::uint64_t font_id = 0;
  base::SharedBuffer face_bytes;  // the face that will back the resource; null: the fallback's
};

// Where a link annotation leads.
struct LinkTarget {
  struct Uri {
    std::string uri;
  };
  struct Page {
    pdf::PlainRef page;  // the destination page object
  };
  std::variant<Uri, Page> value;
};

// One link queued by the page annotations for the driver, which turns it
// into an annotation part.
struct LinkAnnotation {
  std::string part_name;             // "Annot_{id}/Annot.xml"
  std::optional<LinkTarget> target;  // none: its border alone, without an action
  struct Border {
    ColorValue color;
    double width_pt = 0;          // in PDF points
    std::vector<double> dash_pt;  // dash lengths in PDF points; empty: solid
    bool underline = false;       // the bottom edge only
  };
  std::optional<Border> border;
  StBox rect;  // page millimetres
};

// What font loading made of one embedded program for the package: the
// program fitted to the first font dictionary that embeds it (`stored`),
// or null when it is stored as embedded.
struct FittedProgram {
  SharedBytes original;
  SharedFace stored;
};

struct ResourceRegistry {
  // Files to add to the package, in registration order.
  std::vector<std::pair<std::string, SharedBytes>> package_files;
  ResourceSet public_res;    // one FontResource per registered font
  ResourceSet document_res;  // one MultiMedia per registered image
  std::vector<OfdAnnot> annotation_pages;  // converted annotations, with their page
  std::vector<std::pair<std::string, SharedBytes>> annotation_files;  // "Doc_0/Annots/..."
  std::vector<LinkAnnotation> link_annotations;
  // The document's named destinations, built once on first use.
  std::optional<std::map<std::string, pdf::PlainRef>> named_dests;
  std::vector<SubstituteFontRecord> substitute_fonts;
  std::vector<EmbeddedFontRecord> embedded_fonts;
  std::map<std::uint64_t, std::uint64_t> image_ids;         // image key -> resource id
  std::map<FontKey, std::uint64_t> font_program_ids;        // font key -> resource id
  // Registered programs by their bytes' SipHash: a program that several
  // font dictionaries embed is one resource and one file.
  std::multimap<std::uint64_t, std::pair<SharedBytes, std::uint64_t>> font_programs_by_hash;
  // Programs as embedded by their bytes' SipHash, with what they became:
  // several font dictionaries that embed one program (each with widths of
  // its own) share the first one's fit, so the program stays one file.
  std::multimap<std::uint64_t, FittedProgram> fitted_programs;
  std::map<FontKey, SharedFontInfo> font_cache;             // loaded fonts
  // The caller's CJK faces by class letter ('h' hei, 'k' kai, 's' song),
  // with their bytes.
  std::map<char, std::pair<SharedFace, base::SharedBuffer>> cjk_faces;
  // System faces by file name or "cjk:{}:{}" key; a face not found is
  // remembered as null.
  std::map<std::string, SharedFace> system_faces;
  // The installed fonts by name: where a Windows font file of the
  // substitution rules is missing, its metric-compatible twins are looked up
  // here. Null: no lookup (the conversion driver sets the process's index).
  std::shared_ptr<const fonts::SystemFontIndex> font_index;
  std::map<std::uint64_t, std::uint64_t> page_ids;          // PDF page number -> OFD page id
  std::map<std::string, std::uint64_t> font_ids_by_name;    // substitute resources by name
  std::map<std::string, base::SharedBuffer> font_bytes_by_name;
  std::map<std::string, SharedFace> unicode_faces;
  std::uint64_t max_unit_id = 1000;
  SharedFace fallback_face;        // the fallback font option, when it parses
  base::SharedBuffer fallback_font_bytes;  // its bytes, whenever the option is present
  // Cache keys of fonts given in place in a resource dictionary, one per
  // loaded font record (a resource entry of one resource record) and page,
  // issued in order with bit 63 set, so they never meet each other or an
  // object number. The records are held for the conversion, so no later
  // record can take the address of one and be served its font.
  std::map<std::pair<const void*, std::uint64_t>, FontKey> inline_font_keys;
  std::map<const void*, std::shared_ptr<const void>> inline_font_records;
  // Keys of the rasters the page interpreter makes (shadings, flattened
  // blend groups, soft masks): counted down from the largest value and kept
  // across pages, so no two rasters of a conversion share a key and none
  // meets the key of an image XObject (its object number).
  std::uint64_t next_image_key = UINT64_MAX;
  // Fonts (by name) whose text was written with U+FFFD for characters of
  // unknown Unicode: each is reported once per conversion.
  std::set<std::string, std::less<>> replacement_fonts;
  // Fonts (by name) whose missing glyphs were drawn as the fallback face's
  // outlines beside their text: each is reported once per conversion.
  std::set<std::string, std::less<>> patched_fonts;
  // Whether a form field's text has been drawn as outlines (said once).
  bool field_outlines_reported = false;
  // Codes shown so far by each embedded font (its record's address; the
  // records live for the conversion) and how many drew glyph 0, and the
  // substitute record a font whose glyphs are mostly glyph 0 is shown with
  // from then on.
  std::map<const void*, std::pair<std::uint64_t, std::uint64_t>> notdef_tallies;
  std::map<const void*, SharedFontInfo> notdef_substitutes;
};

// Issues an id: `max_unit_id` + 1, stored back.
std::uint64_t next_id(ResourceRegistry& registry);

// The key for the next raster image: the current `next_image_key`, then
// counted down.
std::uint64_t take_image_key(ResourceRegistry& registry);

// A font program under `key`: the first registration issues an id, adds
// the package file, a FontResource (FontName and FamilyName the base name
// of `name`, FontFile "Res/Font_{id}.{ext}") and an EmbeddedFontRecord; a
// later one returns that id and drops `data`, and so does one under another
// key with the very same bytes (the characters both fonts draw then share
// the record, whose first-glyph rule keeps the glyph lists right).
std::uint64_t register_embedded_font(ResourceRegistry& registry, FontKey key, SharedBytes data,
                                     std::string_view ext, std::string_view name);
// The same for bytes the caller owns, under a key made from a hash of what
// they hold: a known key returns its id only for the very same bytes;
// other bytes under it are registered as a program of their own. The
// package file keeps exactly `data`'s bytes, with no spare capacity.
std::uint64_t register_font_file(ResourceRegistry& registry, FontKey key,
                                 std::vector<std::uint8_t> data, std::string_view ext,
                                 std::string_view name);
// "otf" for a program that starts "OTTO", "ttf" for any other.
std::string_view font_program_extension(std::span<const std::uint8_t> program);

// An image under `key`: the first registration issues an id, adds the
// package file and a MultiMedia (Type Image, Format `ext`); a later one
// returns that id and drops `data`. The package file keeps exactly
// `data`'s bytes, with no spare capacity: it is held until the package is
// written, and a page may register tens of thousands of small rasters.
std::uint64_t register_image_resource(ResourceRegistry& registry, std::uint64_t key,
                                      std::vector<std::uint8_t> data, std::string_view ext);

// The record of a program with exactly these bytes as embedded, or null
// when none was fitted yet.
const FittedProgram* find_fitted_program(const ResourceRegistry& registry, const SharedBytes& original);
// Records what `original` became (`stored`, null: itself).
void remember_fitted_program(ResourceRegistry& registry, SharedBytes original, SharedFace stored);
// Stores `font` under `key`, replacing any font stored there.
void cache_font(ResourceRegistry& registry, FontKey key, SharedFontInfo font);
// The font stored under `key`, or null.
SharedFontInfo lookup_cached_font(const ResourceRegistry& registry, FontKey key);

// Records (character, glyph) pairs drawn with the embedded program of
// resource `font_id` (the first record with that id); glyph 0 is ignored
// and a character keeps the first glyph seen. Nothing without such a
// record.
void note_used_glyphs(ResourceRegistry& registry, std::uint64_t font_id,
                      std::span<const std::pair<char32_t, std::uint16_t>> pairs);
// The embedded-font record of resource `font_id` (the first with that id);
// null without one.
EmbeddedFontRecord* embedded_font_record(ResourceRegistry& registry, std::uint64_t font_id);
// The glyph a reader of the finished package finds for `c` from the
// character alone, so that a text code drawing `c` with it need not carry
// the glyph id; 0 when that is not certain. It is the glyph noted first for
// `c` (the cmap the font pass completes maps `c` to it) when `face`, the
// program as registered, already maps `c` to it as well: then it holds
// whether the completion changes the program or leaves it as it was.
// Decided once per character, on the first call after the character is
// noted, and remembered in the record.
std::uint16_t glyph_by_char_alone(EmbeddedFontRecord& record, const OwnedFace& face, char32_t c);
// Appends text drawn with the substitute resource `font_id` (the first
// record with that id); nothing without one.
void note_font_text(ResourceRegistry& registry, std::uint64_t font_id, std::string_view text);

// The name a font resource carries: Unicode white space trimmed, every
// leading "/" removed, and a subset tag ("ABCDEF+": one to seven ASCII
// capitals and "+", something after it) cut off.
std::string pdf_font_base_name(std::string_view name);

}  // namespace ofd::pdf2ofd
