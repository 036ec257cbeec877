// Clips that cut nothing away leave a converted page before it is written:
// rectangles that hold the whole page go, a large clip of many figures
// keeps only those near a filled path; what could change the drawing stays.
// The page our renderer draws is the same pixel for pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/pdf2ofd/document/page_clips.h"
#include "convert/pdf2ofd/document/raster_fallback.h"
#include "testsupport/page_similarity.h"

namespace ofd::pdf2ofd::page_clips_test {
namespace {

constexpr double kPage = 100;  // the page is kPage mm square

std::vector<PathCmd> rect(double x, double y, double w, double h) {
  return {path_cmd::MoveTo{x, y}, path_cmd::LineTo{x + w, y}, path_cmd::LineTo{x + w, y + h},
          path_cmd::LineTo{x, y + h}, path_cmd::Close{}};
}

Clip clip_of(std::vector<PathCmd> cmds) {
  Clip c;
  c.cmds = std::move(cmds);
  return c;
}

// A filled square of side `side` at (x, y) on the page, its points and
// clips in its own space (from its Boundary's origin).
PathObject square_at(double x, double y, double side, std::vector<Clip> clips) {
  PathObject p;
  p.props.id = 10;
  p.props.boundary = StBox{x, y, side, side};
  p.props.fill_color = ColorFill(ColorValue{});
  p.props.clips = std::move(clips);
  p.cmds = rect(0, 0, side, side);
  p.fill = true;
  p.stroke = false;
  return p;
}

OfdPackage package_of(std::vector<PageObject> objects) {
  return one_page_package(objects, kPage, kPage, std::nullopt);
}

OfdPage& page_of(OfdPackage& package) { return package.documents[0].root.pages[0]; }

const PathObject& first_path(OfdPackage& package) {
  return std::get<PathObject>(page_of(package).layers[0].blocks[0].objects[0]);
}

// The page drawn before and after the pass, and the pass's result.
struct Passed {
  testsupport::GreyPicture before, after;
  PathObject path;
};

Passed pass(PathObject path) {
  OfdPackage package = package_of({PageObject(std::move(path))});
  Passed out;
  out.before = testsupport::render_page_grey(package, 0, 0, 4).value();
  drop_page_covering_clips(page_of(package));
  out.after = testsupport::render_page_grey(package, 0, 0, 4).value();
  out.path = first_path(package);
  return out;
}

TEST(PageClips, RectanglesHoldingThePageAreDropped) {
  // The square lies at (20, 30): a clip of the page is (-20, -30, 100, 100)
  // in its space.
  CtMatrix half{0.5, 0, 0, 0.5, 0, 0};
  Clip with_ctm = clip_of(rect(-20, -30, kPage, kPage));
  with_ctm.ctm = CtMatrix{1, 0, 0, 1, 0, 0};
  struct Case {
    const char* what;
    std::vector<Clip> clips;
    std::optional<CtMatrix> object_ctm;
    std::size_t kept;
  };
  const std::vector<Case> cases = {
      {"the page itself", {clip_of(rect(-20, -30, kPage, kPage))}, std::nullopt, 0},
      {"a rectangle far past the page, drawn the other way round",
       {clip_of({path_cmd::MoveTo{-9000, 9000}, path_cmd::LineTo{9000, 9000}, path_cmd::LineTo{9000, -9000},
                 path_cmd::LineTo{-9000, -9000}, path_cmd::LineTo{-9000, 9000}})},
       std::nullopt, 0},
      {"one covering, one inside the page",
       {clip_of(rect(-20, -30, kPage, kPage)), clip_of(rect(-1, -1, 5, 5))}, std::nullopt, 1},
      {"a millimetre short of the right edge", {clip_of(rect(-20, -30, kPage - 1, kPage))}, std::nullopt, 1},
      {"a covering triangle is not a rectangle",
       {clip_of({path_cmd::MoveTo{-500, -500}, path_cmd::LineTo{500, -500}, path_cmd::LineTo{0, 500},
                 path_cmd::Close{}})},
       std::nullopt, 1},
      {"a clip with a transform of its own", {with_ctm}, std::nullopt, 1},
      {"an object with a CTM", {clip_of(rect(-20, -30, kPage, kPage))}, half, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PathObject path = square_at(20, 30, 10, c.clips);
    path.props.ctm = c.object_ctm;
    const Passed p = pass(path);
    EXPECT_EQ(p.path.props.clips.size(), c.kept);
    EXPECT_TRUE(p.before.v == p.after.v);
  }
}

TEST(PageClips, AClipOfManyFiguresKeepsThoseNearAFilledPath) {
  // A screen of 1 mm dots every 3 mm over the page, as one clip path, in
  // the space of a square at (20, 30).
  std::vector<PathCmd> screen;
  for (int i = 0; i < 33; ++i) {
    for (int j = 0; j < 33; ++j) {
      const auto dot = rect(3 * i - 20, 3 * j - 30, 1, 1);
      screen.insert(screen.end(), dot.begin(), dot.end());
    }
  }
  const auto figures = [](const std::vector<PathCmd>& cmds) {
    return std::ranges::count_if(cmds, [](const PathCmd& c) { return std::holds_alternative<path_cmd::MoveTo>(c); });
  };
  struct Case {
    const char* what;
    PathObject path;
    long figures;
  };
  PathObject stroked = square_at(20, 30, 10, {clip_of(screen)});
  stroked.stroke = true;
  PathObject between = square_at(22.5, 32.5, 0.2, {clip_of(screen)});
  const std::vector<Case> cases = {
      // Four dots come near on each axis (the last one touches the edge).
      {"a filled square", square_at(20, 30, 10, {clip_of(screen)}), 16},
      {"a stroked square keeps every figure", stroked, 33 * 33},
      // Nothing near: one figure stays, and the square stays unseen.
      {"a square between the dots", between, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Passed p = pass(c.path);
    ASSERT_EQ(p.path.props.clips.size(), 1u);
    EXPECT_EQ(figures(p.path.props.clips[0].cmds), c.figures);
    EXPECT_TRUE(p.before.v == p.after.v);
  }
}

}  // namespace
}  // namespace ofd::pdf2ofd::page_clips_test
