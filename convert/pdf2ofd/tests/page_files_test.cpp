// Writing a converted page to its file: neighbouring text objects of one
// kind joined with every glyph left in its place on the page, the others
// kept apart; numbers rounded without moving a line's end or cutting a
// Boundary; the file stored where Document.xml's entry names it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "convert/pdf2ofd/document/page_files.h"
#include "convert/pdf2ofd/document/page_numbers.h"
#include "convert/pdf2ofd/document/text_runs.h"
#include "core/package/zip_package.h"

namespace ofd::pdf2ofd::page_files_test {
namespace {

// Builds a text object with one text code that starts at (x + 0.25, y + 4) on the page, inside a
// Boundary of 50 by 5. Two calls with the same font and different positions differ only in id,
// Boundary and text, so a test can change one property at a time to see whether it blocks joining.
TextObject text_at(double x, double y, const std::string& s, std::uint64_t font = 1) {
  TextObject t;
  t.props.id = static_cast<std::uint64_t>(x * 10 + y);
  t.props.boundary = StBox{x, y, 50, 5};
  t.font = font;
  t.size = 3.5;
  TextCode code;
  code.x = 0.25;
  code.y = 4;
  code.text = s;
  // One advance lies between each pair of characters, so "ab" gets a single 2.1. The string needs
  // at least one character: for an empty one, size() - 1 wraps to a huge count.
  code.delta_x = std::vector<double>(s.size() - 1, 2.1);
  t.text_codes.push_back(code);
  return t;
}

// Everything goes into one layer and one block, in the order given. objects_of reads exactly that
// place, so the two must change together.
OfdPage page_of(std::vector<PageObject> objects) {
  OfdPage page;
  Layer layer;
  PageBlock block;
  block.loose = true;
  block.objects = std::move(objects);
  layer.blocks.push_back(std::move(block));
  page.layers.push_back(std::move(layer));
  return page;
}

// Returns a reference into the page, not a copy, so the page must outlive it. The passes change
// the page in place, and a call after a pass sees its result.
const std::vector<PageObject>& objects_of(const OfdPage& page) { return page.layers[0].blocks[0].objects; }

// Every text code's origin on the page, in order.
std::vector<std::pair<double, double>> origins(const std::vector<PageObject>& objects) {
  std::vector<std::pair<double, double>> out;
  for (const PageObject& o : objects) {
    if (const auto* t = std::get_if<TextObject>(&o)) {
      // A code's place is its Boundary's origin plus its own offset; the object's CTM is left out.
      // That is enough to compare before with after, because the object with a CTM is expected to
      // stay separate. The Boundary is read unchecked, so each text object passed in must have
      // one.
      for (const TextCode& c : t->text_codes) out.emplace_back(t->props.boundary->x + c.x, t->props.boundary->y + c.y);
    }
  }
  return out;
}

TEST(PageFiles, NeighbouringTextOfOneKindIsJoinedInPlace) {
  struct Case {
    const char* what;
    std::vector<PageObject> objects;
    std::size_t objects_after;
  };
  TextObject other_font = text_at(10, 30, "c", 2);
  TextObject with_ctm = text_at(10, 30, "c");
  // This matrix only moves the text by (2, 2), yet it is enough to keep the object apart.
  with_ctm.props.ctm = CtMatrix{1, 0, 0, 1, 2, 2};
  TextObject with_clip = text_at(10, 30, "c");
  // A clip without commands still counts as a clip.
  with_clip.props.clips.push_back(Clip{});
  TextObject translucent = text_at(10, 30, "c");
  translucent.props.alpha = 128;
  std::vector<Case> cases;
  cases.push_back({"three lines", {text_at(10, 10, "ab"), text_at(12, 20, "cd"), text_at(8, 30, "ef")}, 1});
  cases.push_back({"another font", {text_at(10, 10, "ab"), other_font}, 2});
  cases.push_back({"a CTM", {text_at(10, 10, "ab"), with_ctm}, 2});
  cases.push_back({"a clip", {text_at(10, 10, "ab"), with_clip}, 2});
  cases.push_back({"another alpha", {text_at(10, 10, "ab"), translucent}, 2});
  // Both texts are of one kind, but joining them would carry one past the path in the drawing
  // order, so all three objects stay.
  cases.push_back({"a path between", {text_at(10, 10, "ab"), PathObject{}, text_at(10, 20, "cd")}, 3});
  for (Case& c : cases) {
    OfdPage page = page_of(c.objects);
    // Taken before the join, since join_text_runs changes the page itself.
    const auto before = origins(objects_of(page));
    join_text_runs(page);
    EXPECT_EQ(objects_of(page).size(), c.objects_after) << c.what;
    const auto after = origins(objects_of(page));
    // The loop below indexes both lists by the length of the first, so a different count has to
    // end the test here.
    ASSERT_EQ(after.size(), before.size()) << c.what;
    for (std::size_t i = 0; i < before.size(); ++i) {
      // Joining changes the Boundary that the offsets count from. With the three lines in a
      // Boundary at x = 8, the first code needs x = 2.25 to stay at 10.25. The tolerance leaves
      // room only for floating-point error in that sum.
      EXPECT_NEAR(after[i].first, before[i].first, 1e-12) << c.what;
      EXPECT_NEAR(after[i].second, before[i].second, 1e-12) << c.what;
    }
  }
  // The joined Boundary holds every line's.
  OfdPage page = page_of({text_at(10, 10, "ab"), text_at(12, 20, "cd"), text_at(8, 30, "ef")});
  join_text_runs(page);
  const StBox b = *std::get<TextObject>(objects_of(page)[0]).props.boundary;
  // The union of the three: x runs from 8 to 12 + 50 = 62, so the width is 54; y runs from 10 to
  // 30 + 5 = 35, so the height is 25.
  EXPECT_EQ((std::vector<double>{b.x, b.y, b.w, b.h}), (std::vector<double>{8, 10, 54, 25}));
}

TEST(PageFiles, RoundingKeepsTheLineEndAndTheBoundaryAroundTheDrawing) {
  // A line of 400 glyphs whose advance each rounds the same way: the end
  // may drift by at most five micrometres.
  TextObject t = text_at(10.0000004, 20.9999996, std::string(401, 'a'));
  t.props.boundary->w = 33.3333333;
  // Rounded one by one, each advance would become 1.234 and lose 0.0004999, about 0.2 over 400 of
  // them, forty times what is allowed below. The rounding error has to be carried along the line.
  t.text_codes[0].delta_x = std::vector<double>(400, 1.2344999);
  OfdPage page = page_of({t});
  round_page_numbers(page);
  const TextObject& r = std::get<TextObject>(objects_of(page)[0]);
  double end = 0;
  for (double d : *r.text_codes[0].delta_x) {
    end += d;
    EXPECT_EQ(std::round(d * 1000) / 1000, d) << "on the micrometre grid";
  }
  EXPECT_NEAR(end, 400 * 1.2344999, 0.005);
  const StBox& b = *r.props.boundary;
  // The Boundary may only grow, or it would cut the drawing: the left and top edges may not move
  // inwards, nor may the right and bottom. The limit on the width allows about a micrometre of
  // growth on each side.
  EXPECT_LE(b.x, 10.0000004);
  EXPECT_LE(b.y, 20.9999996);
  EXPECT_GE(b.x + b.w, 10.0000004 + 33.3333333);
  EXPECT_GE(b.y + b.h, 20.9999996 + 5);
  EXPECT_LE(b.w, 33.3333333 + 0.002);
}

TEST(PageFiles, AShadingsGeometryGoesToTheGridOfItsObject) {
  // Page space, and under a CTM that enlarges tenfold (one more digit).
  struct Case {
    std::optional<CtMatrix> ctm;
    double start, end, radius;
  };
  // Without a CTM, 11686.92276... goes to three decimals, 11686.923. Enlarged tenfold, the same
  // error would be ten times larger on the page, so a fourth decimal is kept: 11686.9228. The
  // radius 2.4999999 becomes 2.5 on both grids.
  const std::vector<Case> cases = {
      {std::nullopt, 11686.923, 11689.612, 2.5},
      {CtMatrix{10, 0, 0, 10, 0, 0}, 11686.9228, 11689.6123, 2.5},
  };
  for (const Case& c : cases) {
    PathObject axial, radial;
    axial.props.ctm = radial.props.ctm = c.ctm;
    // The axial colour is set as a fill and the radial one as a stroke, so rounding has to reach
    // both colour properties.
    axial.props.fill_color = ColorFill(AxialColor{{11686.922765180798, 1.0000004}, {11689.612324984868, 2}, {}});
    RadialColor r{{11686.922765180798, 1.0000004}, {11689.612324984868, 2}, {}, 2.4999999};
    radial.props.stroke_color = ColorFill(r);
    OfdPage page = page_of({axial, radial});
    round_page_numbers(page);
    const auto& a = std::get<AxialColor>(*std::get<PathObject>(objects_of(page)[0]).props.fill_color);
    EXPECT_EQ(a.start_point, (StPos{c.start, 1}));
    EXPECT_EQ(a.end_point, (StPos{c.end, 2}));
    const auto& rr = std::get<RadialColor>(*std::get<PathObject>(objects_of(page)[1]).props.stroke_color);
    EXPECT_EQ(rr.start_point, (StPos{c.start, 1}));
    EXPECT_EQ(rr.end_point, (StPos{c.end, 2}));
    EXPECT_EQ(rr.end_radius, c.radius);
  }
}

TEST(PageFiles, ThePageFileIsStoredAndTheEntryKeptForTheWriter) {
  OfdPage page = page_of({text_at(10, 10, "ab")});
  page.id = 7;
  page.base_loc = "Pages/Page_3/Content.xml";
  // The width has more digits than the micrometre grid, so the search in the written text shows
  // whether it was shortened.
  page.area = PageArea{.physical_box = StBox{0, 0, 209.90277777777777, 297}};
  PageFiles files;
  auto written = write_page_file(page, "Doc_0", files);
  ASSERT_TRUE(written);
  const OfdPage& entry = *written;
  EXPECT_EQ(entry.id, page.id);
  EXPECT_EQ(entry.base_loc, page.base_loc);
  EXPECT_TRUE(entry.layers.empty());
  EXPECT_TRUE(entry.unread) << "the writer keeps the stored bytes";
  // The file is held deflated; the archive it joins reads back.
  auto archive = write_zip_parts({}, nullptr, files.deflated);
  ASSERT_TRUE(archive);
  auto parts = open_zip_package(*archive);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->size(), 1u);
  // The part's name is the document directory passed to write_page_file, joined to the page's
  // base_loc.
  const PartBuffer file = find_part(*parts, "Doc_0/Pages/Page_3/Content.xml");
  ASSERT_TRUE(file);
  const std::string text(file->begin(), file->end());
  EXPECT_EQ(text.find("BaseLoc"), std::string::npos);
  EXPECT_NE(text.find("209.90277777777777"), std::string::npos) << "the page size exactly";
  // The entry returned has no layers, so this shows that the content went into the file.
  EXPECT_NE(text.find(">ab<"), std::string::npos);
}

}  // namespace
}  // namespace ofd::pdf2ofd::page_files_test
