// Page geometry: the path routines the page interpreter shares.
//
// Matrices are the document model's CtMatrix (six 64-bit floats a b c d e f)
// in the PDF convention: (x, y) maps to (a·x + c·y + e, b·x + d·y + f); the
// product and a point through a matrix are the model's (core/model/affine.h:
// concat_matrix(m1, m2) applies m1 first, then m2). Paths are lists of the
// model's PathCmd. Boxes are StBox (x, y, width, height), in page
// millimetres unless said otherwise.
//
// The offscreen raster that blend groups and soft masks are drawn into has
// kOffscreenScale pixels per millimetre: the single-precision 3.78 widened,
// 3.7799999713897705, not 3.78 exactly, so every user sizes its raster
// alike.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "base/overloaded.h"
#include "core/model/affine.h"
#include "core/model/page_object.h"
#include "core/model/path_data.h"
#include "core/model/value_types.h"

namespace ofd::pdf2ofd {

inline constexpr double kOffscreenScale = static_cast<double>(3.78f);

// Millimetres per PDF point (25.4 / 72).
inline constexpr double kMmPerPoint = 25.4 / 72.0;

// Every point of the path mapped in place: MoveTo and LineTo their point,
// QuadTo both, CubicTo all three; ArcTo and Close are left as they are.
void transform_path(std::vector<PathCmd>& path, const CtMatrix& m);
PathCmd transform_path_command(const PathCmd& command, const CtMatrix& m);



// True when a coordinate of a MoveTo, LineTo, QuadTo or CubicTo is NaN or
// infinite (ArcTo and Close are not examined).
bool path_has_non_finite(const std::vector<PathCmd>& path);

// The box over every point whose two coordinates are finite (MoveTo, LineTo
// their point, QuadTo two, CubicTo three, ArcTo its end point); none
// without such a point. One point gives a box of size 0.
std::optional<StBox> path_bbox(const std::vector<PathCmd>& path);

// The box over every point without filtering, where NaN never replaces a
// number already held (an infinity does): (0, 0, 0, 0) when the minimum x
// is not finite (a path without points included), else the sizes clamped
// at 0. Never absent.
StBox path_bounds(const std::vector<PathCmd>& path);

// The finite boundary of a Path, Text or Image object; none for other
// kinds and objects without a usable boundary.
std::optional<StBox> object_bounds(const PageObject& object);

// The union of the finite boundaries of the Path, Text and Image objects,
// in list order; other kinds and objects without a usable boundary are
// skipped. None without any.
std::optional<StBox> objects_bounds(const std::vector<PageObject>& objects);

// Where an ImageObject goes: its Boundary and the CTM that maps the
// image's unit square (first row at the top) onto the page, relative to
// the Boundary's origin. Readers that follow the format draw an image only
// through its CTM, so every image carries one.
struct ImageFrame {
  StBox boundary;
  CtMatrix ctm;
  friend bool operator==(const ImageFrame&, const ImageFrame&) = default;
};

// The frame of an image filling `box` upright: CTM [w 0 0 h 0 0].
ImageFrame upright_image_frame(const StBox& box);

// The frame of the unit square mapped by `to_page` (page millimetres): the
// Boundary is the box of the four corners (corners with a NaN coordinate
// left out), the CTM `to_page` less that box's origin; an upright square
// takes the upright form above, its sizes those of the box. Rotation, skew
// and mirroring are kept. None when the box is not finite or is empty.
std::optional<ImageFrame> image_frame(const CtMatrix& to_page);

// Our renderer (as files of other producers need) draws an image whose CTM
// turns or shears without any translation as if the CTM were absent,
// filling the Boundary unturned. A frame with such a CTM gets its Boundary
// widened to the left by a micrometre and the same translation, which
// places the image where it was and keeps the turn.
void keep_untranslated_turn(ImageFrame& frame);

// Pixels x0 <= px < x1, y0 <= py < y1.
struct PixelRect {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The pixels a millimetre box covers on a width x height offscreen raster
// at kOffscreenScale: floor and ceil of the scaled edges, clamped into the
// raster, at least one pixel each way (a box wholly outside gives the
// nearest edge row or column). None for an empty raster, a box whose width
// or height is not above 0 (NaN included), or a non-finite origin.
std::optional<PixelRect> raster_pixel_rect(const StBox& box, std::uint32_t width,
                                           std::uint32_t height);

// The vector (x, y) mapped by `m` without its translation: whether both
// components are finite, and its length.
struct MappedLength {
  bool finite = false;
  double length = 0;
};
MappedLength transformed_length(const CtMatrix& m, double x, double y);

}  // namespace ofd::pdf2ofd
