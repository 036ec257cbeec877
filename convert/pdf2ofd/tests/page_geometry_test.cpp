// Page geometry: matrix products, path measures, the offscreen pixel
// rectangle, and the frame of a page box under each /Rotate.
#include <gtest/gtest.h>

#include <cmath>

#include "convert/pdf2ofd/page/interpret/page_box.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"

namespace ofd::pdf2ofd::page_geometry_test {
namespace {

using path_cmd::ArcTo;
using path_cmd::Close;
using path_cmd::LineTo;
using path_cmd::MoveTo;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The point (0, 0) tells the orders apart: moved and then scaled it goes to (10, 0) and on to (20,
// 0); scaled first it stays at 0 and ends at (10, 0).
TEST(PageGeometry, ConcatAppliesTheFirstMatrixFirst) {
  const CtMatrix translate{1, 0, 0, 1, 10, 0};
  const CtMatrix scale{2, 0, 0, 2, 0, 0};
  EXPECT_EQ(transform_point(concat_matrix(translate, scale), 0, 0), (StPos{20, 0}));
  EXPECT_EQ(transform_point(concat_matrix(scale, translate), 0, 0), (StPos{10, 0}));
}

TEST(PageGeometry, PathMeasures) {
  const std::vector<PathCmd> with_nan{MoveTo{1, 2}, LineTo{kNaN, 5}, LineTo{4, 6}};
  EXPECT_EQ(path_bbox(with_nan), (StBox{1, 2, 3, 4}));
  // Finite y values alone make no box: with no finite x the result is empty. A single finite point
  // does make one, of zero size.
  EXPECT_EQ(path_bbox({MoveTo{kNaN, 1}, LineTo{kInf, 2}}), std::nullopt);
  EXPECT_EQ(path_bbox({MoveTo{3, 4}}), (StBox{3, 4, 0, 0}));

  EXPECT_TRUE(path_has_non_finite(with_nan));
  // Not every value of an arc is looked at: an infinity in its sixth leaves the answer false.
  EXPECT_FALSE(path_has_non_finite({MoveTo{0, 0}, ArcTo{1, 1, 0, 0, 0, kInf, 0}, Close{}}));

  // Unlike path_bbox, path_bounds gives a zero box when it finds nothing to measure. It also takes
  // each coordinate by itself: in the last row the NaN x is passed over, but its y of 5 still
  // stretches the height from 2 to 5, which is 3.
  EXPECT_EQ(path_bounds({}), (StBox{0, 0, 0, 0}));
  EXPECT_EQ(path_bounds({MoveTo{kNaN, 3}}), (StBox{0, 0, 0, 0}));
  EXPECT_EQ(path_bounds({MoveTo{1, 2}, LineTo{kNaN, 5}}), (StBox{1, 2, 0, 3}));
}

TEST(PageGeometry, ObjectsBoundsSkipObjectsWithoutBoundary) {
  ImageObject image;
  image.props.boundary = StBox{10, 10, 5, 5};
  PathObject path;
  path.props.boundary = StBox{0, 20, 2, 2};
  PathObject broken;
  broken.props.boundary = StBox{kNaN, 0, 1, 1};
  std::vector<PageObject> objects{PageObject(image), PageObject(CompositeObject{})};
  EXPECT_EQ(objects_bounds(objects), (StBox{10, 10, 5, 5}));
  objects.push_back(PageObject(path));
  objects.push_back(PageObject(broken));
  // The image spans 10 to 15 on both axes and the path 0 to 2 by 20 to 22, so the union runs from
  // (0, 10) to (15, 22). The box with a NaN is left out whole.
  EXPECT_EQ(objects_bounds(objects), (StBox{0, 10, 15, 12}));
  EXPECT_EQ(objects_bounds({PageObject(CompositeObject{})}), std::nullopt);
}

TEST(PageGeometry, RasterPixelRectangles) {
  // A PixelRect holds its first corner and its end corner. A box wholly outside the picture still
  // gets one pixel at the nearest edge, such as 99 to 100 on the right, while a box with no width
  // or a non-finite value gets none.
  const struct {
    StBox box;
    std::optional<PixelRect> rect;
  } rows[] = {
      {{0, 0, 1, 1}, PixelRect{0, 0, 4, 4}},
      {{-10, -10, 1, 1}, PixelRect{0, 0, 1, 1}},
      {{1000, 0, 1, 1}, PixelRect{99, 0, 100, 4}},
      {{0, 0, 0, 1}, std::nullopt},
      {{0, 0, kNaN, 1}, std::nullopt},
      {{kInf, 0, 1, 1}, std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(raster_pixel_rect(row.box, 100, 100), row.rect);
  EXPECT_EQ(raster_pixel_rect({0, 0, 1, 1}, 0, 100), std::nullopt);
}

TEST(PageGeometry, MappedLengthIgnoresTranslation) {
  // The vector (3, 4) maps to (-8, 6), of length 10. Adding the translation would give (92, 106)
  // instead.
  const MappedLength l = transformed_length(CtMatrix{0, 2, -2, 0, 100, 100}, 3, 4);
  EXPECT_TRUE(l.finite);
  EXPECT_DOUBLE_EQ(l.length, 10);
  EXPECT_FALSE(transformed_length(CtMatrix{kInf, 0, 0, 1, 0, 0}, 1, 0).finite);
}

// The page frame for a 200 x 100 point box at (10, 20): where its corners
// go and the page size, per /Rotate.
TEST(PageGeometry, FramePerRotation) {
  constexpr double k = 25.4 / 72;
  const double w = 200 * k, h = 100 * k;
  const pdf::Rectangle box{10, 20, 210, 120};
  const struct {
    std::int32_t rotate;
    int rotation;
    double width, height;
    StPos lower_left;  // where the box's corner (x0, y0) lands
  } rows[] = {
      {0, 0, w, h, {0, h}},      {90, 90, h, w, {0, 0}},     {180, 180, w, h, {w, 0}},
      {270, 270, h, w, {h, w}},  {-90, 270, h, w, {h, w}},   {450, 90, h, w, {0, 0}},
      {45, 0, w, h, {0, h}},     {-450, 270, h, w, {h, w}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rotate);
    const PageFrame f = page_frame(box, row.rotate);
    EXPECT_EQ(f.rotation, row.rotation);
    EXPECT_NEAR(f.width, row.width, 1e-9);
    EXPECT_NEAR(f.height, row.height, 1e-9);
    const StPos p = transform_point(f.base_ctm, 10, 20);
    EXPECT_NEAR(p.first, row.lower_left.first, 1e-9);
    EXPECT_NEAR(p.second, row.lower_left.second, 1e-9);
    // The box's far corner lands on the page's opposite corner.
    const StPos q = transform_point(f.base_ctm, 210, 120);
    // The sign of the difference depends on the rotation, so only its size is compared: at 180 the
    // corner goes from (w, 0) to (0, h).
    EXPECT_NEAR(std::abs(q.first - p.first), f.width, 1e-9);
    EXPECT_NEAR(std::abs(q.second - p.second), f.height, 1e-9);
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::page_geometry_test
