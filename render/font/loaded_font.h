// LoadedFont: one parsed font face that the drawing walk draws text from.
//
// A face is loaded from a font program (TrueType, OpenType or one face of a
// collection); bytes that do not parse at face 0 are tried once more as a
// bare CFF program, wrapped into an OpenType font. Loaded fonts cross the
// drawing surface interface inside every PlacedGlyph: the PDF surface embeds
// `data` and tells programs apart by content_hash.
//
// Fonts are shared within one thread (std::shared_ptr without locks); the
// caches inside only grow, without a lock, so a font is only handed to
// another thread once its own thread no longer draws with it (the PDF
// conversion's ranges drawn on several threads each load their own, and
// their fonts reach the calling thread only after the threads are joined). Glyph outlines, the outline face they are decoded
// with and the reverse character map are filled in by the text drawing
// (render/text/glyph_outline.h); this file only keeps their place.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "fonts/outline.h"
#include "fonts/sfnt/sfnt_face.h"

namespace ofd::render {

struct LoadedFont {
  // The font program; for a bare CFF program the OpenType font around it.
  fonts::FontBytes data;
  std::uint32_t face_index = 0;  // face within the file (0 for one-face files)
  fonts::Face face;              // the parser's view of data at face_index
  double units_per_em = 0;       // from head

  // glyph id -> its outline (null: the glyph has no outline); filled by the
  // text drawing.
  mutable std::map<std::uint16_t, std::shared_ptr<const fonts::GlyphOutline>> outline_cache;
  // The FreeType face the outlines are decoded with, opened on the first
  // outline request (the inner nullopt: FreeType refused the face) and kept,
  // so a page of a thousand glyphs opens the font once.
  mutable std::optional<std::optional<fonts::OutlineFace>> outline_face;
  // glyph id -> first character mapped to it; built on first use.
  mutable std::optional<std::unordered_map<std::uint16_t, std::uint32_t>> reverse_cmap;
  mutable std::optional<std::string> family_cache;   // font_family_name's answer
  mutable std::optional<std::uint64_t> hash_cache;   // content_hash's answer
  // glyph_for_char's answers for the Basic Multilingual Plane, in blocks of
  // 256 characters made on first use (a page of CJK text asks for the same
  // few thousand characters over and over): 0 not asked yet, 1 no glyph,
  // g + 2 glyph g.
  mutable std::vector<std::unique_ptr<std::array<std::uint32_t, 256>>> glyph_memo;

  explicit LoadedFont(fonts::Face parsed)
      : data(parsed.shared_data()),
        face_index(parsed.face_index()),
        face(std::move(parsed)),
        units_per_em(face.units_per_em()) {}
};

using SharedFont = std::shared_ptr<const LoadedFont>;

// The face at `face_index`; at face 0, bytes that are no sfnt font are
// wrapped as a bare CFF program and the wrapped font's face 0 is taken.
// None when neither works.
SharedFont load_font(std::span<const std::uint8_t> bytes, std::uint32_t face_index);
// The same over bytes the font then shares instead of copying (a system
// font collection of 20 MB is read once and kept once).
SharedFont load_font(fonts::FontBytes bytes, std::uint32_t face_index);

// The glyph of a character through the font's Unicode character maps
// (platform 0 any encoding, 3/1, and 3/10 in formats 12 and 13, in table
// order; the first that has a glyph wins). A mapping to glyph 0 counts as
// none.
std::optional<std::uint16_t> glyph_for_char(const LoadedFont& font, std::uint32_t ch);

// The typographic family (name ID 16) when one decodes, else the first
// non-empty family (name ID 1) that decodes, else ""; lowercased and kept.
std::string font_family_name(const LoadedFont& font);

// The 64-bit FNV-1a hash of `data`, computed once.
std::uint64_t content_hash(const LoadedFont& font);

// The 64-bit FNV-1a hash of bytes, the one content_hash keeps.
std::uint64_t fnv1a_64(std::span<const std::uint8_t> bytes);

// Fonts loaded from package parts, kept across the pages of one job on one
// thread: a document's embedded font is parsed once, and what it learns
// while drawing (character lookups, outlines) serves every later page.
// Keyed by the part buffer, which each entry holds, so an address is never
// reused by other bytes while the cache lives; a failed load is kept too.
// Bounded by the parts of the document.
class PartFontCache {
 public:
  // A package part's bytes (core/package/part_map.h's PartBuffer).
  using PartBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
  // The part's font at face 0, loaded on the first request; the font
  // shares the part's bytes.
  SharedFont font_of(const PartBytes& part);

 private:
  std::map<const void*, std::pair<PartBytes, SharedFont>> fonts_;
};

// This thread's font loaded from `bytes` (face 0) under `hash`, which the
// caller computes from the bytes: the same handle for every request with
// the hash once a load has succeeded; a failed load is not remembered and
// is tried again next time. The cache lives until the thread ends.
SharedFont cached_fallback_font(std::uint64_t hash, std::span<const std::uint8_t> bytes);
// The same over a buffer the loaded font then shares instead of copying.
SharedFont cached_fallback_font(std::uint64_t hash, const fonts::FontBytes& bytes);

}  // namespace ofd::render
