// FreeType behind the sfnt check: per-thread library, faces, decomposition.
//
// Each thread's FT_Library is held by a shared_ptr kept in a thread_local; a
// face holds another reference, so a face that outlives its thread's exit
// still closes before its library. FreeType reads the font bytes in place;
// the face keeps them alive through the Face it holds.
//
// Loading uses FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP:
// outlines in font units, as the glyph programs define them, never bitmaps.
// FT_Outline_Decompose reports no close event; one is added at the end of
// every contour (before the next MoveTo and after the last contour).
#include "fonts/outline.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>
#include <thread>

namespace ofd::fonts {
namespace detail {

// One FreeType library per thread, shared by the faces opened on it.
struct FreeTypeLibrary {
  FT_Library lib = nullptr;
  FreeTypeLibrary() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~FreeTypeLibrary() {
    if (lib) FT_Done_FreeType(lib);
  }
  FreeTypeLibrary(const FreeTypeLibrary&) = delete;
  FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
};

namespace {

std::shared_ptr<FreeTypeLibrary> thread_library() {
  thread_local std::shared_ptr<FreeTypeLibrary> lib = std::make_shared<FreeTypeLibrary>();
  return lib;
}

}  // namespace

struct FreeTypeFace {
  std::shared_ptr<FreeTypeLibrary> library;
  FT_Face face = nullptr;
  std::thread::id owner = std::this_thread::get_id();
  ~FreeTypeFace() {
    if (face) FT_Done_Face(face);
  }
};

}  // namespace detail

namespace {

struct Decomposer {
  std::vector<OutlineSegment> segs;
  bool open = false;

  void close() {
    if (open) segs.push_back({OutlineSegment::Kind::Close});
    open = false;
  }
  static Decomposer& self(void* user) { return *static_cast<Decomposer*>(user); }
  static int move_to(const FT_Vector* to, void* user) {
    auto& d = self(user);
    d.close();
    OutlineSegment s{OutlineSegment::Kind::MoveTo};
    s.x = static_cast<double>(to->x);
    s.y = static_cast<double>(to->y);
    d.segs.push_back(s);
    d.open = true;
    return 0;
  }
  static int line_to(const FT_Vector* to, void* user) {
    OutlineSegment s{OutlineSegment::Kind::LineTo};
    s.x = static_cast<double>(to->x);
    s.y = static_cast<double>(to->y);
    self(user).segs.push_back(s);
    return 0;
  }
  static int conic_to(const FT_Vector* c, const FT_Vector* to, void* user) {
    OutlineSegment s{OutlineSegment::Kind::QuadTo};
    s.x1 = static_cast<double>(c->x);
    s.y1 = static_cast<double>(c->y);
    s.x = static_cast<double>(to->x);
    s.y = static_cast<double>(to->y);
    self(user).segs.push_back(s);
    return 0;
  }
  static int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    OutlineSegment s{OutlineSegment::Kind::CubicTo};
    s.x1 = static_cast<double>(c1->x);
    s.y1 = static_cast<double>(c1->y);
    s.x2 = static_cast<double>(c2->x);
    s.y2 = static_cast<double>(c2->y);
    s.x = static_cast<double>(to->x);
    s.y = static_cast<double>(to->y);
    self(user).segs.push_back(s);
    return 0;
  }
};

}  // namespace

std::optional<OutlineFace> OutlineFace::open(const Face& face) {
  auto library = detail::thread_library();
  if (!library->lib) return std::nullopt;
  auto ft = std::make_shared<detail::FreeTypeFace>();
  ft->library = library;
  const auto bytes = face.data();
  if (FT_New_Memory_Face(library->lib, bytes.data(), static_cast<FT_Long>(bytes.size()),
                         static_cast<FT_Long>(face.face_index()), &ft->face) != 0) {
    ft->face = nullptr;
    return std::nullopt;
  }
  const char* format = FT_Get_Font_Format(ft->face);
  const std::string_view fmt = format ? format : "";
  if (fmt != "TrueType" && fmt != "CFF") return std::nullopt;
  if (!FT_IS_SCALABLE(ft->face)) return std::nullopt;
  return OutlineFace(face, std::move(ft));
}

std::optional<GlyphOutline> OutlineFace::glyph_outline(std::uint16_t glyph) const {
  assert(ft_->owner == std::this_thread::get_id() && "OutlineFace used on another thread");
  FT_Face f = ft_->face;
  if (glyph >= face_.glyph_count() || glyph >= f->num_glyphs) return std::nullopt;
  if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
    return std::nullopt;
  if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
  FT_Outline* outline = &f->glyph->outline;
  if (outline->n_contours <= 0 || outline->n_points <= 0) return std::nullopt;

  FT_Outline_Funcs funcs;
  std::memset(&funcs, 0, sizeof funcs);
  funcs.move_to = &Decomposer::move_to;
  funcs.line_to = &Decomposer::line_to;
  funcs.conic_to = &Decomposer::conic_to;
  funcs.cubic_to = &Decomposer::cubic_to;
  Decomposer d;
  if (FT_Outline_Decompose(outline, &funcs, &d) != 0) return std::nullopt;
  d.close();
  if (d.segs.empty()) return std::nullopt;
  return GlyphOutline{std::move(d.segs)};
}

std::optional<GlyphBox> OutlineFace::glyph_box(std::uint16_t glyph) const {
  auto outline = glyph_outline(glyph);
  if (!outline) return std::nullopt;
  GlyphBox box{1e300, 1e300, -1e300, -1e300};
  auto add = [&box](double x, double y) {
    box.x_min = std::min(box.x_min, x);
    box.y_min = std::min(box.y_min, y);
    box.x_max = std::max(box.x_max, x);
    box.y_max = std::max(box.y_max, y);
  };
  for (const auto& s : outline->segments) {
    switch (s.kind) {
      case OutlineSegment::Kind::CubicTo:
        add(s.x2, s.y2);
        [[fallthrough]];
      case OutlineSegment::Kind::QuadTo:
        add(s.x1, s.y1);
        [[fallthrough]];
      case OutlineSegment::Kind::MoveTo:
      case OutlineSegment::Kind::LineTo:
        add(s.x, s.y);
        break;
      case OutlineSegment::Kind::Close:
        break;
    }
  }
  return box;
}

}  // namespace ofd::fonts
