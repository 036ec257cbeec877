// OwnedFace: a parsed font face that owns a shared copy of its program.
//
// Every face the PDF to OFD conversion keeps (embedded programs, system and
// wide-coverage faces, the caller's fallback and CJK fonts, the faces of
// form-field appearances) is made by owned_face_from_bytes, so it can be
// cached and handed around for the whole conversion independently of the
// buffer it came from. Faces are shared by reference count: the registry,
// the font cache and the page interpreter hold the same object.
//
// Parsing is the project's sfnt parser (fonts/sfnt/sfnt_face.h) at face
// index 0, so a collection yields its first face and anything that is not
// sfnt data (Type 1, bare CFF) gives none; outlines come from fonts/outline.h.
//
// Two values that only some users need are computed on first use, once per
// face, under a one-time guard, and kept: glyph_char_map and
// cff_glyphs_unnamed. Everything else is fixed at construction, so a face
// may be shared across threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/model/path_data.h"
#include "core/model/value_types.h"
#include "fonts/outline.h"
#include "fonts/sfnt/sfnt_face.h"

namespace ofd::pdf2ofd {

class OwnedFace {
 public:
  // A program as package parts hold it: a shared vector of bytes.
  using Program = std::shared_ptr<const std::vector<std::uint8_t>>;

  // Use owned_face_from_bytes.
  OwnedFace(fonts::Face face, bool has_cmap, bool has_cff, Program program = nullptr);

  // The program bytes the face was parsed from (a copy made at
  // construction, or the caller's mapped file; shared by every user).
  const fonts::FontBytes& bytes() const { return face_.shared_data(); }
  // The same bytes as the vector they are held in, for a face made by
  // owned_face_from_bytes (one over a caller's buffer has none): what is
  // stored in the package as it is.
  const Program& program() const { return program_; }
  const fonts::Face& face() const { return face_; }

  // Units per em, at least 1.
  double units_per_em() const { return units_per_em_; }
  bool has_cmap() const { return has_cmap_; }
  bool has_cff() const { return has_cff_; }
  std::uint16_t glyph_count() const { return face_.glyph_count(); }
  // hhea ascender and descender in font units, as the face gives them.
  std::int16_t ascender() const { return face_.hhea().ascender; }
  std::int16_t descender() const { return face_.hhea().descender; }
  // The glyph of a Unicode character through the face's Unicode cmap
  // subtables; none when unmapped.
  std::optional<std::uint16_t> glyph_for_char(char32_t c) const;

  // Appends the outline of `glyph` to `path` as MoveTo, LineTo, QuadTo,
  // CubicTo and Close, each point (x, y) in font units mapped by `m` to
  // (x·a + y·c + e, x·b + y·d + f). Appends nothing (and returns false) for
  // a glyph without outline.
  bool append_glyph_outline(std::uint16_t glyph, const CtMatrix& m, std::vector<PathCmd>& path) const;

  // Glyph id -> character, built from the cmap subtables in table order in
  // two passes: first every subtable that is not a Unicode one (platform 0,
  // platform 3 encoding 1, platform 3 encoding 10 in format 12 or 13), a
  // glyph keeping the first character it is given; then exactly the Unicode
  // subtables, a later value replacing an earlier one. Unicode subtables
  // therefore win, and among them the later one. Only Unicode scalar values
  // are taken.
  const std::map<std::uint16_t, char32_t>& glyph_char_map() const;

  // True when the face has a CFF table that gives no glyph a CID: a
  // name-keyed table, or a CID-keyed one whose charset names no glyph from
  // 0 to the glyph count - 1. False without a CFF table (or one that does
  // not read).
  bool cff_glyphs_unnamed() const;

  // Glyph names, read on first use and kept: the post table's name of each
  // glyph (none for a glyph it does not name, all none without a post table
  // that names glyphs), and the charset names of a name-keyed CFF table
  // (empty without one, or for a CID-keyed table).
  const std::vector<std::optional<std::string>>& post_glyph_names() const;
  const std::vector<std::optional<std::string>>& cff_glyph_names() const;
  // The CID -> glyph map of a CID-keyed CFF table; none otherwise.
  const std::optional<std::map<std::uint16_t, std::uint16_t>>& cff_cid_to_glyph() const;
  // The lowest glyph carrying `name` in the post table, resp. the CFF
  // charset; none when no glyph does.
  std::optional<std::uint16_t> glyph_for_post_name(std::string_view name) const;
  std::optional<std::uint16_t> glyph_for_cff_name(std::string_view name) const;
  // The glyph the program itself names `name`: the post table's, else the
  // CFF charset's; none when neither holds the name.
  std::optional<std::uint16_t> glyph_for_name(std::string_view name) const;

 private:
  struct GlyphNames {
    std::vector<std::optional<std::string>> post;
    std::vector<std::optional<std::string>> cff;
    std::optional<std::map<std::uint16_t, std::uint16_t>> cid_to_glyph;
    std::map<std::string, std::uint16_t, std::less<>> by_post_name;
    std::map<std::string, std::uint16_t, std::less<>> by_cff_name;
  };
  const GlyphNames& glyph_names() const;

  fonts::Face face_;
  Program program_;
  double units_per_em_ = 1;
  bool has_cmap_ = false;
  bool has_cff_ = false;

  mutable std::once_flag glyph_chars_once_;
  mutable std::map<std::uint16_t, char32_t> glyph_chars_;
  mutable std::once_flag cff_unnamed_once_;
  mutable bool cff_unnamed_ = false;
  mutable std::once_flag names_once_;
  mutable GlyphNames names_;

  // FreeType faces belong to one thread: the first thread that asks for an
  // outline keeps one open here; any other thread opens its own per call.
  mutable std::mutex outline_mutex_;
  mutable std::optional<fonts::OutlineFace> outline_;
  mutable std::thread::id outline_thread_;
  mutable bool outline_opened_ = false;
};

using SharedFace = std::shared_ptr<const OwnedFace>;

// The face at index 0 of `bytes`, over a fresh shared copy of them; null
// when the font parser refuses the bytes.
SharedFace owned_face_from_bytes(std::span<const std::uint8_t> bytes);

// The face at index 0 of `bytes`, sharing them (a fallback collection of
// twenty megabytes is not copied per conversion); null when the font parser
// refuses them or there are none.
SharedFace owned_face_from_shared(fonts::FontBytes bytes);

}  // namespace ofd::pdf2ofd
