// Path painting and clipping on a page of 200 x 100 points: the boundary
// and the commands relative to it, the stroke parameters in millimetres,
// the alpha split into fill and stroke objects, paints that resolve to
// nothing, hidden and unusable paths, and the clip lists objects carry
// within the clip limits.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/state/clip.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "convert/pdf2ofd/tests/page_run.h"

namespace ofd::pdf2ofd::path_paint_test {
namespace {

using page_run::Bare;
using path_cmd::Close;
using path_cmd::LineTo;
using path_cmd::MoveTo;

// Content streams here are in points with y up from the bottom of the page; emitted boxes and
// commands are in millimetres with y down from the top. A point at height y therefore lies at
// kPageHeight - y * k.
constexpr double k = kMmPerPoint;
constexpr double kPageHeight = 100 * k;
// A growth in whole micrometres, up, as the Boundary takes it.
double up(double growth) { return std::ceil(growth * 1000 - 1e-6) / 1000; }
// In numbers: 0.177, 0.353, 0.250 and 1.799 mm. The 1e-6 that up() takes off keeps a growth that
// is a whole number of micrometres, but for rounding, from being pushed to the next one.
const double g1 = up(k / 2);                  // half of 1 point
const double g2 = up(k);                      // half of 2 points
const double gs = up(k * std::sqrt(2.0) / 2); // a square cap's corner
const double gt = up(std::sqrt(26.0) * k);    // the sharp corner's mitre tip

// Commands and boxes compared to 1e-9 mm.
std::string text_of(const std::vector<PathCmd>& path) {
  // A curve leaves only a C, without its points, so its coordinates are checked through the
  // boundary alone. That is why the curve case can expect an empty CubicTo.
  std::string out;
  for (const PathCmd& cmd : path) {
    if (const auto* m = std::get_if<MoveTo>(&cmd)) out += fmt::format("M {:.9f} {:.9f} ", m->x, m->y);
    if (const auto* l = std::get_if<LineTo>(&cmd)) out += fmt::format("L {:.9f} {:.9f} ", l->x, l->y);
    if (std::holds_alternative<path_cmd::CubicTo>(cmd)) out += "C ";
    if (std::holds_alternative<Close>(cmd)) out += "Z ";
  }
  return out;
}
std::string text_of(const StBox& b) { return fmt::format("{:.9f} {:.9f} {:.9f} {:.9f}", b.x, b.y, b.w, b.h); }

// `boundary` is the box expected on the page, `cmds` the path measured from that box's top left
// corner. Growth at the left or top therefore shows twice: the origin moves out and the commands
// move in by the same amount.
struct GeometryCase {
  const char* what;
  const char* content;
  StBox boundary;
  std::vector<PathCmd> cmds;
};

// The sharp corner, traced: legs 20 points across and 100 up give half the corner's angle a
// tangent of 0.2 and a sine of 1 / root 26, so the mitre ratio is about 5.1. That is below PDF's
// default limit of 10, and the box reaches up to the tip; `4 M` puts the limit below the ratio and
// only g2 is left.
TEST(PathPaint, BoundaryAndCommandsRelativeToIt) {
  // The flat line's box of 35.278 x 0 mm becomes 35.632 x 0.354 mm, 0.177 added on each side.
  // Filled paths get no growth. The rectangle of negative size covers x 50 to 100 and y 80 to 100,
  // and its commands start at the lower left corner, not at the corner the operator names.
  const GeometryCase cases[] = {
      // A reader that clips to the Boundary draws nothing of a stroke in a
      // box of height or width 0: the box grows by half the line width
      // (1 point by default, 2 set here) each way, in whole micrometres,
      // the commands with it.
      {"a horizontal line's flat box grows by half the line width", "0 0 m 100 0 l S",
       {-g1, kPageHeight - g1, 100 * k + 2 * g1, 2 * g1}, {MoveTo{g1, g1}, LineTo{100 * k + g1, g1}}},
      {"a vertical line's too", "2 w 10 0 m 10 50 l S",
       {10 * k - g2, kPageHeight - 50 * k - g2, 2 * g2, 50 * k + 2 * g2}, {MoveTo{g2, 50 * k + g2}, LineTo{g2, g2}}},
      {"a rectangle of negative size starts at its minimum corner", "100 100 -50 -20 re f",
       {50 * k, 0, 50 * k, 20 * k},
       {MoveTo{0, 20 * k}, LineTo{50 * k, 20 * k}, LineTo{50 * k, 0}, LineTo{0, 0}, Close{}}},
      {"the ctm maps the path, and the line width", "2 0 0 2 10 10 cm 0 0 m 5 5 l S",
       {10 * k - g2, kPageHeight - 20 * k - g2, 10 * k + 2 * g2, 10 * k + 2 * g2},
       {MoveTo{g2, 10 * k + g2}, LineTo{10 * k + g2, g2}}},
      // Every stroked box grows by half the width, and past that by what
      // caps and mitres reach.
      {"a stroked rectangle's mitred corners reach half the width each way", "2 w 10 10 20 30 re S",
       {10 * k - g2, kPageHeight - 40 * k - g2, 20 * k + 2 * g2, 30 * k + 2 * g2},
       {MoveTo{g2, 30 * k + g2}, LineTo{20 * k + g2, 30 * k + g2}, LineTo{20 * k + g2, g2}, LineTo{g2, g2}, Close{}}},
      {"square caps reach half the width times root two", "2 J 0 0 m 100 0 l S",
       {-gs, kPageHeight - gs, 100 * k + 2 * gs, 2 * gs}, {MoveTo{gs, gs}, LineTo{100 * k + gs, gs}}},
      // The corner's mitre ratio is root 26: the tip stands that many half
      // widths above the vertex.
      {"a sharp mitred corner reaches its tip", "2 w 0 0 m 20 100 l 40 0 l S",
       {-g2, kPageHeight - 100 * k - gt, 40 * k + 2 * g2, 100 * k + gt + g2},
       {MoveTo{g2, 100 * k + gt}, LineTo{20 * k + g2, gt}, LineTo{40 * k + g2, 100 * k + gt}}},
      {"past the miter limit the corner is bevelled", "2 w 4 M 0 0 m 20 100 l 40 0 l S",
       {-g2, kPageHeight - 100 * k - g2, 40 * k + 2 * g2, 100 * k + 2 * g2},
       {MoveTo{g2, 100 * k + g2}, LineTo{20 * k + g2, g2}, LineTo{40 * k + g2, 100 * k + g2}}},
      {"round joins reach half the width", "2 w 1 j 0 0 m 20 100 l 40 0 l S",
       {-g2, kPageHeight - 100 * k - g2, 40 * k + 2 * g2, 100 * k + 2 * g2},
       {MoveTo{g2, 100 * k + g2}, LineTo{20 * k + g2, g2}, LineTo{40 * k + g2, 100 * k + g2}}},
      {"curves keep their control points in the box", "0 0 m 0 40 10 40 10 0 c f",
       {0, kPageHeight - 40 * k, 10 * k, 40 * k}, {MoveTo{0, 40 * k}, path_cmd::CubicTo{}}},
  };
  // A fresh context per case, because the width, caps, miter limit and ctm one run sets would stay
  // in its graphics state.
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bare b;
    b.run(c.content);
    const auto paths = b.paths();
    // An ASSERT inside run() ends only run(), not this test. Content that fails to parse comes
    // back here with no objects, so the count has to be checked before paths[0] is read.
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_TRUE(paths[0].props.boundary);
    EXPECT_EQ(text_of(*paths[0].props.boundary), text_of(c.boundary));
    EXPECT_EQ(text_of(paths[0].cmds), text_of(c.cmds));
  }
}

// Expected values are in millimetres. An empty `dash` means that no pattern may be written, and no
// offset either; `dash_offset` is compared only beside a pattern.
struct StrokeCase {
  const char* what;
  std::string content;  // before "0 0 m 10 0 l S"
  double line_width;
  std::optional<std::vector<double>> dash;
  double dash_offset = 0;
};

TEST(PathPaint, StrokeParametersInMillimetres) {
  std::string huge;  // a ctm scale of 3e4^3, a finite width past any page
  for (int i = 0; i < 3; ++i) huge += "30000 0 0 30000 0 0 cm ";
  // Lengths scale by the root of the ctm's determinant: for the skewed row 2 * 8 - 0 * 1 = 16, so
  // 1 point becomes 4. Dash [3 2] with phase 1 under a scale of 2 becomes 6, 4 and 2 points. The
  // last row's 2.7e13 is still finite, so it meets the upper bound on widths and not the dropping
  // of overflowed paths.
  const StrokeCase cases[] = {
      {"the ctm scales width, dash and phase", "2 0 0 2 0 0 cm 1 w [3 2] 1 d", 2 * k,
       std::vector<double>{6 * k, 4 * k}, 2 * k},
      {"a skewed ctm scales by the root of its determinant", "2 0 1 8 0 0 cm 1 w", 4 * k, std::nullopt},
      {"width 0 is the thinnest line", "0 w", 0.01, std::nullopt},
      {"an empty dash is solid", "[] 3 d", k, std::nullopt},
      {"an odd dash repeats", "[3] 0 d", k, std::vector<double>{3 * k, 3 * k}},
      {"a dash of zeros is solid", "[0 0] 0 d", k, std::nullopt},
      {"a negative dash entry is solid", "[4 -1] 0 d", k, std::nullopt},
      {"a huge width is bounded", huge + "1 w", kMaxLineWidthMm, std::nullopt},
  };
  for (const StrokeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bare b;
    b.run(c.content + " 0 0 m 10 0 l S");
    const auto paths = b.paths();
    ASSERT_EQ(paths.size(), 1u);
    const GraphicProps& p = paths[0].props;
    ASSERT_TRUE(p.line_width);
    EXPECT_NEAR(*p.line_width, c.line_width, 1e-12);
    // Fatal on a mismatch, as the branch below reads the pattern itself.
    ASSERT_EQ(p.dash_pattern.has_value(), c.dash.has_value());
    if (c.dash) {
      ASSERT_EQ(p.dash_pattern->size(), c.dash->size());
      for (std::size_t i = 0; i < c.dash->size(); ++i) EXPECT_NEAR((*p.dash_pattern)[i], (*c.dash)[i], 1e-12);
      ASSERT_TRUE(p.dash_offset);
      EXPECT_NEAR(*p.dash_offset, c.dash_offset, 1e-12);
    } else {
      // A solid line carries no phase, even where the operator gave one, as in `[] 3 d`.
      EXPECT_FALSE(p.dash_offset);
    }
  }
  Bare b;
  // The ctm doubles lengths here, so a miter limit treated as a length would come out as 10.
  b.run("2 0 0 2 0 0 cm 5 M 1 J 2 j 0 0 m 10 0 l S");
  const auto paths = b.paths();
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].props.miter_limit, 5) << "the miter limit is a ratio, not scaled";
  EXPECT_EQ(paths[0].props.cap, CapStyle::Round);
  EXPECT_EQ(paths[0].props.join, JoinStyle::Bevel);
  // Both flags are optional in the object. Comparing with false and true also demands that they
  // are written, since an unset one equals neither.
  EXPECT_EQ(paths[0].fill, false);
  EXPECT_EQ(paths[0].stroke, true);
}

// What one painting operation emitted: per object its id, whether it fills
// and strokes, its alpha.
struct Emitted {
  // 0 stands for an object without an id; a new registry hands out ids from 1001, so the two
  // cannot be confused.
  std::uint64_t id;
  bool fill;
  bool stroke;
  // Unset when the object carries no alpha, which is what opaque painting is expected to give.
  std::optional<double> alpha;
  friend bool operator==(const Emitted&, const Emitted&) = default;
};

std::vector<Emitted> emitted(const Bare& b) {
  std::vector<Emitted> out;
  // Objects come in the order they were emitted, so comparing the vectors also checks that a fill
  // precedes its stroke.
  for (const PathObject& p : b.paths()) {
    out.push_back({p.props.id.value_or(0), p.fill.value_or(false), p.stroke.value_or(false), p.props.alpha});
  }
  return out;
}

struct AlphaCase {
  const char* what;
  double fill_alpha;
  double stroke_alpha;
  double group_alpha;
  const char* content;
  std::vector<Emitted> objects;
  // Counted apart from `objects`, because a painting operation can use up an id and still leave
  // its object out.
  std::uint64_t ids_used;
};

TEST(PathPaint, AlphaSplitsFillAndStroke) {
  // Bare interprets its content without resources, so /P1 cannot be found and that side of the
  // paint drops out. With split alphas the dropped fill has already used 1001 and the stroke stays
  // at 1002; with equal alphas there is one object, and the stroke alone takes 1001.
  const AlphaCase cases[] = {
      {"different alphas: the fill first, then the stroke with the next id", 0.5, 1, 1,
       "0 0 10 10 re B", {{1001, true, false, 0.5}, {1002, false, true, std::nullopt}}, 2},
      {"alphas within 0.001 make one object with the fill's alpha", 0.5, 0.5005, 1, "0 0 10 10 re B",
       {{1001, true, true, 0.5}}, 1},
      {"alpha 0.004 leaves the object out and still takes its id", 0.004, 0.004, 1,
       "0 0 10 10 re f 0 0 5 5 re f", {}, 2},
      {"alpha 0.999 is opaque", 0.999, 1, 1, "0 0 10 10 re f", {{1001, true, false, std::nullopt}}, 1},
      {"the group alpha multiplies", 0.5, 1, 0.5, "0 0 10 10 re f", {{1001, true, false, 0.25}}, 1},
      {"a stroke takes the stroke alpha", 0.2, 0.6, 1, "0 0 10 10 re S", {{1001, false, true, 0.6}}, 1},
      {"a fill pattern with nothing to paint leaves the stroke alone", 1, 1, 1,
       "/Pattern cs /P1 scn 0 0 10 10 re B", {{1001, false, true, std::nullopt}}, 1},
      {"the same with split alphas: the stroke keeps the second id", 0.5, 1, 1,
       "/Pattern cs /P1 scn 0 0 10 10 re B", {{1002, false, true, std::nullopt}}, 2},
      {"a stroke pattern with nothing to paint leaves the fill alone", 1, 1, 1,
       "/Pattern CS /P1 SCN 0 0 10 10 re B", {{1001, true, false, std::nullopt}}, 1},
      {"both sides with nothing to paint", 1, 1, 1, "/Pattern cs /Pattern CS /P1 scn /P1 SCN 0 0 10 10 re B",
       {}, 1},
  };
  for (const AlphaCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bare b;
    // Set directly, as a Bare has no /ExtGState from which the content could set them.
    b.ctx.gstate.fill_alpha = c.fill_alpha;
    b.ctx.gstate.stroke_alpha = c.stroke_alpha;
    b.ctx.gstate.group_alpha = c.group_alpha;
    b.run(c.content);
    EXPECT_EQ(emitted(b), c.objects);
    // The id handed out next shows how many went before it: 1003 after two.
    EXPECT_EQ(next_id(b.registry), 1001 + c.ids_used);
  }
}

TEST(PathPaint, EvenOddIsWrittenForFillsOnly) {
  Bare b;
  // Differs from the stroke alpha, so B* comes out as two objects. The four paths are then its
  // fill, its stroke, f and f*.
  b.ctx.gstate.fill_alpha = 0.5;
  b.run("0 0 10 10 re B* 0 0 10 10 re f 0 0 10 10 re f*");
  const auto paths = b.paths();
  ASSERT_EQ(paths.size(), 4u);
  EXPECT_EQ(paths[0].rule, PathRule::EvenOdd);
  EXPECT_EQ(paths[1].rule, std::nullopt) << "the stroke half";
  EXPECT_EQ(paths[2].rule, std::nullopt);
  EXPECT_EQ(paths[3].rule, PathRule::EvenOdd);
}

TEST(PathPaint, PathsThatPaintNothing) {
  std::string overflow;  // a ctm whose scale passes the largest double
  // Each factor is about 1e11, so thirty of them make 1e330, while the largest double is about
  // 1.8e308.
  for (int i = 0; i < 30; ++i) overflow += "99999999999.0 0 0 99999999999.0 0 0 cm ";
  const struct {
    const char* what;
    std::string content;
    std::size_t ids;
    std::vector<std::string> warnings;
    // Entries in the graphics state afterwards. The 0 in the W row shows that a dropped path
    // leaves no clip behind to cut later objects.
    std::size_t clips;
  } cases[] = {
      {"a line to its own start has no extent, but takes an id", "10 10 m 10 10 l S", 1, {}, 0},
      {"an empty path takes no id", "S f B", 0, {}, 0},
      {"a ctm that overflowed: the path is dropped and named", overflow + "0 0 m 1 1 l S", 0,
       {"路径含非法坐标，已跳过"}, 0},
      {"a clip through that ctm is dropped too", overflow + "0 0 1 1 re W n", 0,
       {"路径含非法坐标，已跳过"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bare b;
    b.run(c.content);
    EXPECT_TRUE(b.ctx.objects.empty());
    EXPECT_EQ(next_id(b.registry), 1001 + c.ids);
    EXPECT_EQ(b.warnings(), c.warnings);
    EXPECT_EQ(b.ctx.gstate.clips.size(), c.clips);
  }
  // Hidden content paints nothing and takes no id, but its clip counts.
  Bare hidden;
  // A true entry on the stack makes what follows hidden.
  hidden.ctx.hidden_stack.push_back(true);
  hidden.run("0 0 5 5 re W f");
  EXPECT_TRUE(hidden.ctx.objects.empty());
  EXPECT_EQ(next_id(hidden.registry), 1001u);
  // Visible content after the hidden part is still cut by this clip, so it has to be kept.
  EXPECT_EQ(hidden.ctx.gstate.clips.size(), 1u);
}

TEST(ClipList, ObjectsCarryTheClipsInForceRelativeToTheirBoundary) {
  Bare b;
  // The first rectangle clips what follows, not itself; the second object
  // carries both clips.
  b.run("0 0 50 50 re W S 10 10 20 20 re W n 20 20 10 10 re f");
  // W takes effect only after the painting operator that follows it. S therefore draws unclipped,
  // and the fill then sees two entries in the order they were set.
  const auto paths = b.paths();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_TRUE(paths[0].props.clips.empty());
  const GraphicProps& p = paths[1].props;
  ASSERT_EQ(p.clips.size(), 2u);
  const double x0 = 20 * k, y0 = kPageHeight - 30 * k;  // the filled square's origin
  // In points: the second clip spans 10 to 30 both ways, and the square starts at x 20 with its
  // top at 30. The clip's first corner therefore lies at 10 - 20 = -10 and (100 - 10) - (100 - 30)
  // = 20.
  EXPECT_EQ(text_of(p.clips[1].cmds),
            text_of({MoveTo{10 * k - x0, kPageHeight - 10 * k - y0}, LineTo{30 * k - x0, kPageHeight - 10 * k - y0},
                     LineTo{30 * k - x0, kPageHeight - 30 * k - y0}, LineTo{10 * k - x0, kPageHeight - 30 * k - y0},
                     Close{}}));
  // The commands are already in the object's own space, so the clip needs neither a matrix nor a
  // box to place it.
  EXPECT_TRUE(p.clips[1].trans_flag);
  EXPECT_FALSE(p.clips[1].ctm);
  EXPECT_FALSE(p.clips[1].boundary);
}

// A closed path of n commands in PDF default space, distinct per seed.
std::vector<PathCmd> clip_path(std::size_t n, double seed) {
  // One MoveTo, n - 2 lines and the Close: n = 5 gives three lines. n has to be at least 2. The
  // seed shifts the path, because the same path twice in a row would count as one clip.
  std::vector<PathCmd> path{MoveTo{seed, 0}};
  for (std::size_t i = 1; i + 1 < n; ++i) path.push_back(LineTo{seed + static_cast<double>(i), 1});
  path.push_back(Close{});
  return path;
}

TEST(ClipList, LimitsWarnOncePerPage) {
  const std::string entries = "单页累积裁剪超过 256 条，更深的裁剪已忽略";
  const std::string commands = "单页裁剪路径命令数超过上限（路径 2048/字形 65536），更大的裁剪已忽略";
  // The command limit applies to the sum over the clips in force, glyph clips included: 2000 from
  // the glyph clip and 49 from the path make 2049, and the path is refused though it is small
  // itself. A glyph clip is held to 65536 instead, so 2049 commands pass.
  const struct {
    const char* what;
    std::vector<std::pair<std::vector<PathCmd>, bool>> before;  // path, glyph
    std::vector<PathCmd> path;
    bool glyph;
    std::size_t entries_after;
    std::vector<std::string> warnings;
  } cases[] = {
      {"a path clip of 2049 commands is refused", {}, clip_path(2049, 0), false, 0, {commands}},
      {"a path clip of 2048 commands is taken", {}, clip_path(2048, 0), false, 1, {}},
      {"a glyph clip of 2049 commands is taken", {}, clip_path(2049, 0), true, 1, {}},
      {"a path clip past 2048 with a glyph clip in force", {{clip_path(2000, 0), true}}, clip_path(49, 1),
       false, 1, {commands}},
      {"the same path twice in a row is one entry", {{clip_path(5, 0), false}}, clip_path(5, 0), false, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bare b;
    for (const auto& [path, glyph] : c.before) push_clip(b.ctx, path, glyph);
    push_clip(b.ctx, c.path, c.glyph);
    EXPECT_EQ(b.ctx.gstate.clips.size(), c.entries_after);
    EXPECT_EQ(b.warnings(), c.warnings);
  }
  // 256 entries, then refusals of both kinds: one warning for the page.
  Bare b;
  // The seeds differ, so nothing is merged: 256 clips go in and the last one is refused with the
  // warning.
  for (int i = 0; i < 257; ++i) push_clip(b.ctx, clip_path(3, i), false);
  push_clip(b.ctx, clip_path(3, 999), true);
  // Makes room again, so that the next clip is refused for its 2100 commands and not for the
  // number of entries. Even this other reason stays silent once the page has warned.
  b.ctx.gstate.clips.resize(1);
  push_clip(b.ctx, clip_path(2100, 0), false);
  EXPECT_EQ(b.warnings(), std::vector<std::string>{entries});
}

TEST(ClipList, BoundingBoxOfTheClips) {
  Bare b;
  // Without a clip the box is the whole page.
  EXPECT_EQ(text_of(clip_bounding_box(b.ctx)), text_of(StBox{0, 0, 200 * k, kPageHeight}));
  b.run("10 10 10 10 re W n 150 60 20 30 re W n");
  // In points, x runs from 10 to 170 and y from 10 to 90, which makes 160 by 80 with the top at
  // 100 - 90 = 10. The two rectangles do not touch, so an intersection would be empty.
  EXPECT_EQ(text_of(clip_bounding_box(b.ctx)),
            text_of(StBox{10 * k, kPageHeight - 90 * k, 160 * k, 80 * k}))
      << "the box around both, not their intersection";
}

}  // namespace
}  // namespace ofd::pdf2ofd::path_paint_test
