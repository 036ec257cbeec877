// Glyph outlines of a parsed face, decoded by FreeType.
//
// FreeType is used for one thing: turning glyf, CFF and CFF2 glyph programs
// into outlines (variable fonts at their default instance, unhinted, in font
// units). It only ever sees faces that load_face (sfnt_face.h) accepted, and
// an opened face must be one FreeType reads as TrueType or CFF; so other
// formats FreeType happens to know (Type 1, PCF, BDF, ...) never produce
// outlines here.
//
// Threads: every thread has its own FreeType library, created on first use.
// An OutlineFace belongs to the thread that opened it and must only be used
// there (FreeType faces are not thread-safe); a Face can be opened on as many
// threads as needed. The library stays alive while any face opened from it
// does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fonts/sfnt/sfnt_face.h"

namespace ofd::fonts {

// One outline event, in font units with y upwards.
struct OutlineSegment {
  enum class Kind { MoveTo, LineTo, QuadTo, CubicTo, Close };
  Kind kind = Kind::MoveTo;
  // MoveTo/LineTo: (x, y). QuadTo: control (x1, y1), end (x, y). CubicTo:
  // controls (x1, y1), (x2, y2), end (x, y). Close: none.
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x = 0, y = 0;
  friend bool operator==(const OutlineSegment&, const OutlineSegment&) = default;
};

// The outline of one glyph: its contours in order, each opened by MoveTo and
// ended by Close.
struct GlyphOutline {
  std::vector<OutlineSegment> segments;
};

// Bounding box of an outline's points in font units.
struct GlyphBox {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

namespace detail {
struct FreeTypeFace;
}

class OutlineFace {
 public:
  // Opens `face` with this thread's FreeType library; nullopt when FreeType
  // refuses it or reads it as something other than TrueType or CFF.
  static std::optional<OutlineFace> open(const Face& face);

  // The outline of a glyph, or nullopt when it has none: an empty glyph
  // (space), an id at or above the glyph count, a glyph program FreeType
  // cannot decode.
  std::optional<GlyphOutline> glyph_outline(std::uint16_t glyph) const;

  // Control box of the glyph: the extent of all its outline points, control
  // points included; nullopt without outline.
  std::optional<GlyphBox> glyph_box(std::uint16_t glyph) const;

  const Face& face() const { return face_; }

 private:
  OutlineFace(Face face, std::shared_ptr<detail::FreeTypeFace> ft)
      : face_(std::move(face)), ft_(std::move(ft)) {}

  Face face_;
  std::shared_ptr<detail::FreeTypeFace> ft_;
};

}  // namespace ofd::fonts
