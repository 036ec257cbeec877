// The PDF drawing surface driven the way the walk drives it, compared with
// the exact content text, and the registry the page leaves behind.
#include "convert/ofd2pdf/surface/pdf_target.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "render/tests/text_fixtures.h"

namespace ofd::ofd2pdf::pdf_target_test {
namespace {

using namespace render;

PathGeometry path(std::vector<PathSeg> segs, bool even_odd = false) {
  return PathGeometry{std::move(segs), even_odd};
}

// A 10 mm square at (0, 0) of a page 100 mm high.
PathGeometry square() {
  // Three points and a Close, which come out as the four operators m, l, l and h of kSquare.
  return path({seg::MoveTo{0, 0}, seg::LineTo{10, 0}, seg::LineTo{10, 10}, seg::Close{}});
}
// Millimetres become points by 72 / 25.4 = 2.8346457, and y is turned over against the page height
// of 100 mm: (10, 10) gives x = 28.346457 and y = (100 - 10) * 2.8346457 = 255.1181. These texts
// hold only for a target 100 mm high.
const char* kSquare = "0 283.46457 m\n28.346457 283.46457 l\n28.346457 255.1181 l\nh\n";

Paint solid(float r, float g, float b, float a) { return paint::Solid{{r, g, b, a}}; }

// Four bytes per pixel, each of them 200. Two calls with the same size give separate buffers with
// equal pixels, which is what the tests of image sharing depend on. The size_t operand comes first
// so that the product is not computed in 32 bits.
SharedImage tile(std::uint32_t w, std::uint32_t h) {
  return std::make_shared<const ImageData>(
      new_image_data(std::vector<std::uint8_t>(std::size_t{w} * h * 4, 200), w, h));
}

// One drawing step and the exact text it must leave. Since the text is taken before the page is
// finished, it still has its final line feed.
struct DrawCase {
  const char* what;
  std::function<void(PdfTarget&)> draw;
  std::string content;  // before finish_page_content
};

// The fields are dash, width, miter limit, dash offset, cap and join, as the stroke cases below
// show by the operators d, w, M, J and j. The width of 0.5 mm is written as 1.4173229 points.
const StrokeStyle kPlain{{}, 0.5, 10, 0, 0, 0};

// Colours and graphics states are expected after the path and before the operator that paints it.
// An image fills the unit square, so its matrix holds the box size and lower left corner: box (10,
// 20, 30, 40) ends 60 mm down the page, 40 mm above its foot, hence the y of 113.385826.
std::vector<DrawCase> draw_cases() {
  return {
      {"save and restore", [](PdfTarget& t) { t.save_state(); t.restore_state(); t.restore_state(); },
       "q\nQ\nQ\n"},
      {"non-zero clip", [](PdfTarget& t) { t.clip_path(square()); }, std::string(kSquare) + "W\nn\n"},
      {"even-odd clip",
       [](PdfTarget& t) { t.clip_path(path(square().segs, true)); },
       std::string(kSquare) + "W*\nn\n"},
      {"clip without commands writes nothing", [](PdfTarget& t) { t.clip_path(path({})); }, ""},
      {"fill without commands writes nothing",
       [](PdfTarget& t) { t.fill_path(path({}), solid(1, 0, 0, 1)); }, ""},
      {"opaque solid fill", [](PdfTarget& t) { t.fill_path(square(), solid(1, 0, 0.5f, 1)); },
       std::string(kSquare) + "1 0 0.5 rg\nf\n"},
      {"translucent fills share a state, opaque needs none",
       [](PdfTarget& t) {
         // Alpha is rounded to steps of 1/255: 0.5 is 127.5 and 0.502 is 128.01, both 128, so the
         // two fills share GS1. 0.9995 is 254.87, which rounds to 255 and counts as opaque, so no
         // gs is written for it.
         t.fill_path(square(), solid(0, 0, 0, 0.5f));
         t.fill_path(path(square().segs, true), solid(0, 0, 0, 0.502f));
         t.fill_path(square(), solid(0, 0, 0, 0.9995f));
       },
       std::string(kSquare) + "/GS1 gs\n0 0 0 rg\nf\n" + kSquare + "/GS1 gs\n0 0 0 rg\nf*\n" +
           kSquare + "0 0 0 rg\nf\n"},
      {"quadratic becomes a cubic with controls at 2/3",
       [](PdfTarget& t) {
         // Each cubic control lies two thirds of the way from an end point to the quadratic's
         // control (3, 3): from (0, 0) that is (2, 2), from (6, 0) it is (4, 2). In points, y = 2
         // becomes (100 - 2) * 2.8346457 = 277.7953.
         t.fill_path(path({seg::MoveTo{0, 0}, seg::QuadTo{3, 3, 6, 0}}), solid(0, 0, 0, 1));
       },
       // Controls (2, 2) and (4, 2) mm.
       "0 283.46457 m\n5.6692915 277.7953 11.338583 277.7953 17.007874 283.46457 c\n0 0 0 rg\nf\n"},
      {"unresolved pattern discards the path",
       [](PdfTarget& t) { t.fill_path(square(), paint::PatternRef{}); }, std::string(kSquare) + "n\n"},
      {"linear gradient fill with the mean stop alpha",
       [](PdfTarget& t) {
         // The stop alphas 1 and 0 have a mean of 0.5, so the fill needs a transparency state as
         // well as the pattern.
         t.fill_path(square(), paint::Linear{{0, 0}, {10, 0}, {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 0}}}});
       },
       std::string(kSquare) + "/GS1 gs\n/Pattern cs\n/P1 scn\nf\n"},
      {"tiling pattern fill",
       [](PdfTarget& t) { t.fill_path(square(), paint::Pattern{tile(64, 64), CtMatrix{}, 1}); },
       std::string(kSquare) + "/Pattern cs\n/P1 scn\nf\n"},
      {"hairline stroke is kept visible",
       [](PdfTarget& t) {
         // 0.001 mm would be 0.0028 points; the width is raised to 0.01. The cap 1, join 2 and
         // miter limit 4 differ from one another, so a mix-up of the fields would show.
         t.stroke_path(square(), solid(0, 0, 0, 1), StrokeStyle{{}, 0.001, 4, 0, 1, 2});
       },
       std::string(kSquare) + "0.01 w\n1 J\n2 j\n4 M\n[] 0 d\n0 0 0 RG\nS\n"},
      {"dashed stroke in points",
       [](PdfTarget& t) {
         // Dash lengths and offset are scaled like the width: 2 mm is 5.6692915 points, 1 mm is
         // 2.8346457 and the offset of 0.5 mm is 1.4173229.
         t.stroke_path(square(), solid(0, 0, 1, 1), StrokeStyle{{2, 1}, 0.5, 10, 0.5, 0, 0});
       },
       std::string(kSquare) +
           "1.4173229 w\n0 J\n0 j\n10 M\n[5.6692915 2.8346457] 1.4173229 d\n0 0 1 RG\nS\n"},
      {"radial gradient stroke",
       [](PdfTarget& t) {
         // A stroke takes the upper-case operators CS and SCN, where a fill has cs and scn. With
         // no stops there is no alpha to average, and no state is written.
         t.stroke_path(square(), paint::Radial{{5, 5}, {5, 5}, 5, {}}, kPlain);
       },
       std::string(kSquare) + "1.4173229 w\n0 J\n0 j\n10 M\n[] 0 d\n/Pattern CS\n/P1 SCN\nS\n"},
      {"stroke with an unresolved pattern",
       [](PdfTarget& t) { t.stroke_path(square(), paint::PatternRef{}, kPlain); },
       std::string(kSquare) + "n\n"},
      {"image in its box",
       [](PdfTarget& t) { t.draw_image(*tile(2, 2), StBox{10, 20, 30, 40}, std::nullopt, std::nullopt); },
       "85.03937 0 0 113.385826 28.346457 113.385826 cm\n/Im1 Do\n"},
      {"image under an identity matrix uses its box",
       [](PdfTarget& t) { t.draw_image(*tile(2, 2), StBox{0, 0, 10, 10}, std::nullopt, CtMatrix{}); },
       "28.346457 0 0 28.346457 0 255.1181 cm\n/Im1 Do\n"},
      {"image under a scaling matrix",
       [](PdfTarget& t) {
         // The box is empty because the matrix alone places the image. With d = 20 and f = 5 the
         // lower edge is 100 - 5 - 20 = 75 mm above the foot of the page, which is 212.59842
         // points.
         t.draw_image(*tile(2, 2), StBox{}, std::nullopt, CtMatrix{10, 0, 0, 20, 5, 5});
       },
       "28.346457 0 0 56.692913 14.173228 212.59842 cm\n/Im1 Do\n"},
      {"image under a turning matrix",
       [](PdfTarget& t) {
         // Here b = 10 and c = -10, so the signs of both are tested: -b k = -28.346457 and -c k =
         // 28.346457. The origin is (50 - 10) k = 113.385826 and (100 - 50 - 0) k = 141.73228.
         t.draw_image(*tile(2, 2), StBox{}, std::nullopt, CtMatrix{0, 10, -10, 0, 50, 50});
       },
       // [a k, -b k, -c k, d k, (e + c) k, (H - f - d) k]
       "0 -28.346457 28.346457 0 113.385826 141.73228 cm\n/Im1 Do\n"},
  };
}

// A registry per case makes the names start again at GS1, P1 and Im1, so a case can be added or
// moved without changing the others' texts.
TEST(PdfTarget, ContentOfEachOperation) {
  for (const DrawCase& c : draw_cases()) {
    PdfResources resources;
    PdfTarget target(resources, 210, 100, false);
    c.draw(target);
    EXPECT_EQ(target.content(), c.content) << c.what;
  }
}

// Four fills leave two states: 0.5 and 0.502 both round to 128/255, while -3 and NaN both end at
// 0.
TEST(PdfTarget, TransparencyStatesAreQuantised) {
  PdfResources resources;
  PdfTarget target(resources, 210, 100, false);
  target.fill_path(square(), solid(0, 0, 0, 0.5f));
  target.fill_path(square(), solid(0, 0, 0, 0.502f));
  target.fill_path(square(), solid(0, 0, 0, -3));
  // NaN compares false with every number, so a clamp built on comparisons has to deal with it
  // before the value is rounded to an integer.
  target.fill_path(square(), solid(0, 0, 0, std::nanf("")));
  ASSERT_EQ(resources.alpha_states().size(), 2u);
  EXPECT_EQ(resources.alpha_states()[0], (AlphaState{128.0f / 255, 128.0f / 255}));
  EXPECT_EQ(resources.alpha_states()[1], (AlphaState{0, 0}));  // below 0 and NaN: 0
  // Finishing consumes the target, so the registry is the object to ask afterwards; it must
  // outlive the targets that draw into it.
  PdfPageContent page = finish_page_content(std::move(target));
  EXPECT_EQ(page.ext_gstates, (std::vector<std::string>{"GS1", "GS2"}));
}

// Gradients and tilings are kept in two lists but draw their names from one counter, so an entry's
// index does not give its number: the second gradient is P3. Repeating the linear paint finds P1
// again and uses up no number.
TEST(PdfTarget, PatternsShareOneNumbering) {
  PdfResources resources;
  PdfTarget target(resources, 210, 100, false);
  Paint linear = paint::Linear{{0, 0}, {10, 0}, {}};
  target.fill_path(square(), linear);
  target.fill_path(square(), paint::Pattern{tile(64, 64), CtMatrix{0.5, 0, 0, 0.5, 10, 20}, 1});
  target.fill_path(square(), linear);  // the same paint again
  target.fill_path(square(), paint::Radial{{0, 0}, {1, 1}, 3, {}});
  PdfPageContent page = finish_page_content(std::move(target));
  EXPECT_EQ(page.patterns, (std::vector<std::string>{"P1", "P2", "P3"}));
  ASSERT_EQ(resources.gradient_patterns().size(), 2u);
  EXPECT_EQ(resources.gradient_patterns()[1].name, "P3");
  ASSERT_EQ(resources.tiling_patterns().size(), 1u);
  const TilingPatternEntry& t = resources.tiling_patterns()[0];
  // 64 pixels at 288 dpi are 16 points.
  EXPECT_EQ(t.name, "P2");
  EXPECT_EQ(t.image_name, "Im1");
  EXPECT_EQ(t.width, 16);
  EXPECT_EQ(t.height, 16);
  // The offset (10, 20) mm becomes 28.346457 and (100 - 20) * 2.8346457 = 226.77165. The scale
  // stays 0.5, as the cell size is in points already, and d changes sign for the upward y axis.
  EXPECT_EQ(t.matrix, (std::array<float, 6>{0.5f, 0, 0, -0.5f, 28.346457f, 226.77165f}));
}

// Two ranges of pages drawn into registries of their own and merged must
// give the names one registry gives when it draws both ranges in order:
// the later range's page content, renamed, and every entry's name.
TEST(PdfTarget, MergedRegistriesNameAsOneRegistry) {
  std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 2, 0, 2, 1, 1};
  Paint linear = paint::Linear{{0, 0}, {10, 0}, {}};
  Paint radial = paint::Radial{{0, 0}, {1, 1}, 3, {}};
  // Leaves Im1 for the picture with source bytes, GS1 for alpha 0.5, P1 for the gradient, and P2
  // with its cell image Im2.
  const auto first = [&](PdfTarget& t) {
    t.draw_image(*tile(2, 2), StBox{0, 0, 1, 1}, std::span(jpeg), std::nullopt);
    t.fill_path(square(), solid(0, 0, 0, 0.5f));
    t.fill_path(square(), linear);
    t.fill_path(square(), paint::Pattern{tile(8, 8), CtMatrix{}, 1});
  };
  // New entries and entries of the first range, first used in another
  // order; a tiling whose cell image is new, one whose cell was seen.
  const auto second = [&](PdfTarget& t) {
    t.fill_path(square(), paint::Pattern{tile(4, 4), CtMatrix{}, 1});
    t.draw_image(*tile(3, 3), StBox{0, 0, 1, 1}, std::nullopt, std::nullopt);
    t.fill_path(square(), radial);
    t.fill_path(square(), solid(0, 0, 0, 0.25f));
    t.fill_path(square(), solid(0, 0, 0, 0.5f));
    t.fill_path(square(), linear);
    t.fill_path(square(), paint::Pattern{tile(8, 8), CtMatrix{}, 1});
    t.draw_image(*tile(2, 2), StBox{0, 0, 1, 1}, std::span(jpeg), std::nullopt);
  };
  // The reference: both ranges are drawn into one registry. In the second range the new entries
  // become Im3 and P3, Im4, P4 and GS2, while the repeated ones are found again as GS1, P1, P2 and
  // Im1.
  PdfResources one;
  {
    PdfTarget a(one, 210, 100, false);
    first(a);
  }
  PdfTarget b(one, 210, 100, false);
  second(b);
  const PdfPageContent expected = finish_page_content(std::move(b));

  // Drawn alone, the second range numbers from 1 in its own order: alpha 0.25 is GS1 and 0.5 is
  // GS2 there, the reverse of the reference.
  PdfResources merged, later;
  {
    PdfTarget a(merged, 210, 100, false);
    first(a);
  }
  PdfTarget c(later, 210, 100, false);
  second(c);
  PdfPageContent drawn = finish_page_content(std::move(c));
  // The map leads from the later registry's names to the merged ones. It contains swaps, such as
  // GS1 to GS2 and GS2 to GS1, so the names must be replaced in one pass; one rename after another
  // would turn a name back.
  const auto renames = merged.merge(std::move(later));
  EXPECT_FALSE(renames.empty());
  EXPECT_EQ(rename_content_resources(drawn.content, renames), expected.content);
  // The page's resource lists are not changed by the merge and get the same renames here. A name
  // that is not in the map stays as it is.
  for (auto* list : {&drawn.xobjects, &drawn.ext_gstates, &drawn.patterns})
    for (std::string& name : *list)
      if (auto it = renames.find(name); it != renames.end()) name = it->second;
  EXPECT_EQ(drawn.xobjects, expected.xobjects);
  EXPECT_EQ(drawn.ext_gstates, expected.ext_gstates);
  EXPECT_EQ(drawn.patterns, expected.patterns);

  // Generic because images, gradients and tilings are different entry types that have a name in
  // common.
  auto names = [](const auto& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
  };
  EXPECT_EQ(names(merged.images()), names(one.images()));
  EXPECT_EQ(names(merged.gradient_patterns()), names(one.gradient_patterns()));
  EXPECT_EQ(names(merged.tiling_patterns()), names(one.tiling_patterns()));
  // Stops the test on a size mismatch, since the loop indexes both lists. The loop is needed
  // because a tiling also refers to its cell image by name, and that reference has to follow the
  // image's new name.
  ASSERT_EQ(merged.tiling_patterns().size(), one.tiling_patterns().size());
  for (std::size_t i = 0; i < one.tiling_patterns().size(); ++i)
    EXPECT_EQ(merged.tiling_patterns()[i].image_name, one.tiling_patterns()[i].image_name) << i;
  EXPECT_EQ(merged.alpha_states(), one.alpha_states());
}

TEST(PdfTarget, RenamingContentTouchesResourceNamesOnly) {
  // The transparent comparator std::less<> lets the map be searched with a string_view without
  // building a std::string.
  const std::map<std::string, std::string, std::less<>> renames = {
      {"F1", "F3"}, {"Im2", "Im1"}, {"P1", "P12"}, {"GS1", "GS2"}};
  struct Case {
    const char* content;
    const char* renamed;
  };
  // The rows check that a name is matched whole (/F10 and /Pattern stay although F1 and P1 are
  // keys), that the end of the content also ends a name, and that text inside parentheses is left
  // alone. In the fourth row the escaped parenthesis does not close the string, so the first /Im2
  // is still text and just the second is renamed.
  for (const Case& c : std::initializer_list<Case>{
           {"/F1 10.5 Tf\n1 0 0 1 0 0 Tm\n(\\(/F1) Tj", "/F3 10.5 Tf\n1 0 0 1 0 0 Tm\n(\\(/F1) Tj"},
           {"/F10 1 Tf\n/F1\n/F1", "/F10 1 Tf\n/F3\n/F3"},
           {"/Pattern cs\n/P1 scn\n/GS1 gs\n/Im2 Do", "/Pattern cs\n/P12 scn\n/GS2 gs\n/Im1 Do"},
           {"(\\)/Im2)/Im2 Do", "(\\)/Im2)/Im1 Do"},
           {"(/F1", "(/F1"},  // a string cut short is copied as it is
           {"", ""},
       })
    EXPECT_EQ(rename_content_resources(c.content, renames), c.renamed) << c.content;
}

TEST(PdfTarget, LargeTileCellsAreScaledDown) {
  PdfResources resources;
  PdfTarget target(resources, 210, 100, false);
  // 512 x 256 pixels are 128 x 64 points; the cell is halved and the matrix doubled.
  target.fill_path(square(), paint::Pattern{tile(512, 256), CtMatrix{}, 0.5f});
  // At 288 dpi, 512 x 256 pixels are 128 x 64 points. Half that cell under a matrix scaled by 2
  // covers the same area on the page.
  const TilingPatternEntry& t = resources.tiling_patterns().at(0);
  EXPECT_EQ(t.width, 64);
  EXPECT_EQ(t.height, 32);
  EXPECT_EQ(t.matrix, (std::array<float, 6>{2, 0, 0, -2, 0, 283.46457f}));
  // The pattern's own alpha of 0.5 brings in GS1, set before the pattern is selected.
  EXPECT_EQ(target.content(), std::string(kSquare) + "/GS1 gs\n/Pattern cs\n/P1 scn\nf\n");
}

// The registry is shared by two pages, so the second page must get the names of the first and add
// no entry. Each page draws four images but lists three names, as the repeated one is listed once.
TEST(PdfTarget, ImagesRegisterOncePerContent) {
  PdfResources resources;
  std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 2, 0, 2, 1, 1};
  for (int page = 0; page < 2; ++page) {
    PdfTarget target(resources, 210, 100, false);
    // The pixels equal those of the next two draws, yet the source bytes passed along make this an
    // image of its own, Im1; the draws without a source share Im2.
    target.draw_image(*tile(2, 2), StBox{0, 0, 1, 1}, std::span(jpeg), std::nullopt);
    target.draw_image(*tile(2, 2), StBox{0, 0, 1, 1}, std::nullopt, std::nullopt);
    target.draw_image(*tile(2, 2), StBox{0, 0, 1, 1}, std::nullopt, std::nullopt);
    // The same pixels in another shape are another image.
    target.draw_image(*tile(4, 1), StBox{0, 0, 1, 1}, std::nullopt, std::nullopt);
    // The 4 x 1 tile has the same 16 bytes as the 2 x 2 one, so its name Im3 shows that the size
    // is part of an image's identity.
    PdfPageContent content = finish_page_content(std::move(target));
    EXPECT_EQ(content.xobjects, (std::vector<std::string>{"Im1", "Im2", "Im3"})) << page;
  }
  EXPECT_EQ(resources.images().size(), 3u);
}

TEST(PdfTarget, SourceBufferSeenBeforeStillNeedsItsBytes) {
  // The entry remembered for a source buffer serves that buffer only while
  // its bytes are the same: one step per line, each with the name it gets.
  PdfResources resources;
  PdfTarget target(resources, 210, 100, false);
  std::vector<std::uint8_t> a = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 2, 0, 2, 1, 1};
  // Equal bytes at another address, to tell a match by content from a match by buffer.
  std::vector<std::uint8_t> b = a;
  struct Step {
    const char* what;
    std::vector<std::uint8_t>* buffer;
    int change;  // XORed into the last byte before the draw
    const char* name;
  };
  // The order matters, as a step starts from the bytes and entries the steps before it left
  // behind.
  const Step steps[] = {
      {"first picture", &a, 0, "Im1"},
      {"same buffer again", &a, 0, "Im1"},
      {"another buffer, equal bytes", &b, 0, "Im1"},
      {"same buffer, bytes changed in place", &a, 1, "Im2"},
      {"changed back: the first entry again", &a, 1, "Im1"},
      {"the other buffer still the first picture", &b, 0, "Im1"},
  };
  for (const Step& step : steps) {
    // XOR with 1 turns the last byte of a from 1 to 0 in the fourth step and back to 1 in the
    // fifth; a change of 0 leaves the buffer alone.
    step.buffer->back() ^= static_cast<std::uint8_t>(step.change);
    target.draw_image(*tile(2, 2), StBox{0, 0, 1, 1}, std::span(*step.buffer), std::nullopt);
    const std::string& content = target.content();
    // Picks out the name drawn last: for content ending in "/Im2 Do" and a line feed, the text
    // between the last slash and " Do" is Im2.
    const std::size_t end = content.rfind(" Do\n");
    const std::size_t start = content.rfind('/', end);
    EXPECT_EQ(content.substr(start + 1, end - start - 1), step.name) << step.what;
  }
  EXPECT_EQ(resources.images().size(), 2u);
}

TEST(PdfTarget, HashCollisionMakesAnImageOfItsOwn) {
  // A 0 x 0 image's pixel key is the plain hash of its bytes, the same as
  // the key of a source file with those bytes: the two must stay apart.
  PdfResources resources;
  PdfTarget target(resources, 210, 100, false);
  std::vector<std::uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1, 3, 1};
  // The same bytes go in first as a source file and then as pixels of a 0 x 0 image. The third
  // draw repeats the second and must find Im2 again, not add an Im3.
  target.draw_image(*tile(1, 1), StBox{}, std::span(bytes), std::nullopt);
  target.draw_image(new_image_data(bytes, 0, 0), StBox{}, std::nullopt, std::nullopt);
  target.draw_image(new_image_data(bytes, 0, 0), StBox{}, std::nullopt, std::nullopt);
  EXPECT_EQ(finish_page_content(std::move(target)).xobjects,
            (std::vector<std::string>{"Im1", "Im2"}));
  ASSERT_EQ(resources.images().size(), 2u);
  // Checks the kind of each entry too, since the names alone would not show that the source file
  // was stored as such and the pixels as samples.
  EXPECT_TRUE(std::holds_alternative<JpegImageData>(resources.images()[0].data));
  EXPECT_TRUE(std::holds_alternative<SampleImageData>(resources.images()[1].data));
}

// content() ends lines with a line feed, and finishing drops the last one. The size is in points:
// 210 mm is 595.2756 and 297 mm is 841.8898.
TEST(PdfTarget, FinishedPageHasItsSizeAndNoFinalLineFeed) {
  PdfResources resources;
  PdfTarget target(resources, 210, 297, false);
  target.save_state();
  target.restore_state();
  PdfPageContent page = finish_page_content(std::move(target));
  EXPECT_EQ(page.content, "q\nQ");
  EXPECT_EQ(page.width, 595.2756f);
  EXPECT_EQ(page.height, 841.8898f);
  EXPECT_TRUE(page.fonts.empty() && page.xobjects.empty() && page.ext_gstates.empty() &&
              page.patterns.empty());
}

// ---- Text -----------------------------------------------------------------

SharedFont system_font(const char* file) {
  std::ifstream in(file, std::ios::binary);
  // A null font tells the caller that the file could not be opened, and the tests then skip
  // instead of failing.
  if (!in) return nullptr;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  return load_font(bytes, 0);
}

// Two glyphs on one baseline, at x = 10 and 16 mm, in a font 10 mm high. The run keeps just the
// pointer to the paint, so the paint must outlive the run.
GlyphRun run_of(SharedFont font, const Paint* fill, bool own_font = false) {
  GlyphRun run;
  run.font_size = 10;
  run.fill = fill;
  run.glyphs = {PlacedGlyph{10, 20, 1, 1, font, 36, 'A', own_font},
                PlacedGlyph{16, 20, 1, 1, font, 69, 'b', own_font}};
  return run;
}

class PdfTargetText : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so the tests below can use font_
  // without a null check.
  void SetUp() override {
    font_ = system_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!font_) GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) is not installed";
  }
  SharedFont font_;
};

// 'A' and 'b' 6 mm apart: 'A' is 684/1000 em wide, 0.84 mm of the 10 mm
// font size more than the step, so 84 thousandths back.
const char* kTwoGlyphs = "/F1 28.346457 Tf\n1 0 0 1 28.346457 226.77165 Tm\n[<0024>84<0045>] TJ\n";

// The state and colour are written before BT. draw_glyph_run returns true for text that is visible
// as written; the tests below get false when it is written invisibly or not at all.
TEST_F(PdfTargetText, SolidRunIsVisibleText) {
  PdfResources resources;
  PdfTarget target(resources, 210, 100, false);
  Paint fill = solid(0, 0, 0, 0.5f);
  EXPECT_TRUE(target.draw_glyph_run(run_of(font_, &fill)));
  EXPECT_EQ(target.content(), std::string("/GS1 gs\n0 0 0 rg\nBT\n") + kTwoGlyphs + "ET\n");
  ASSERT_EQ(resources.fonts().size(), 1u);
  // The used map leads from glyph id to the character it was drawn for.
  EXPECT_EQ(resources.fonts()[0].used, (std::map<std::uint32_t, std::uint32_t>{{36, 'A'}, {69, 'b'}}));
}

// Two faces of one collection share their bytes but are two programs: each
// gets a font entry of its own, in one registry and across merged ones, so
// that neither face's glyphs are written with the other's program.
TEST(PdfTargetFaces, EachFaceOfACollectionIsAFontOfItsOwn) {
  const text_fixtures::Buf a = text_fixtures::text_font({{{{U'A'}, 600}}, 1000, std::nullopt, "FaceA"});
  const text_fixtures::Buf b = text_fixtures::text_font({{{{U'B'}, 900}}, 1000, std::nullopt, "FaceB"});
  const fonts::FontBytes bytes = base::share_bytes(text_fixtures::collection_of({a, b}));
  const SharedFont first = load_font(bytes, 0), second = load_font(bytes, 1);
  ASSERT_TRUE(first && second);
  // With both faces on one buffer, a font identified by its bytes alone would match the other
  // face; the face index has to count as well.
  ASSERT_EQ(first->data, second->data);
  Paint fill = solid(0, 0, 0, 1);
  const auto run_in = [&](const SharedFont& font, char32_t ch) {
    GlyphRun run;
    run.font_size = 10;
    run.fill = &fill;
    // Both faces are drawn with glyph id 1, so the ids could not reveal a mix-up; the tests
    // compare face_index instead.
    run.glyphs = {PlacedGlyph{10, 20, 1, 1, font, 1, ch, true}};
    return run;
  };
  const auto face_of = [](const PdfFontEntry& e) { return e.font->face_index; };

  PdfResources one;
  PdfTarget target(one, 210, 100, false);
  target.draw_glyph_run(run_in(first, 'A'));
  target.draw_glyph_run(run_in(second, 'B'));
  target.draw_glyph_run(run_in(first, 'A'));
  ASSERT_EQ(one.fonts().size(), 2u);
  EXPECT_EQ(face_of(one.fonts()[0]), 0u);
  EXPECT_EQ(face_of(one.fonts()[1]), 1u);

  PdfResources merged, later;
  // The targets are temporaries: the font entry lives in the registry and stays after its target
  // is gone.
  PdfTarget(merged, 210, 100, false).draw_glyph_run(run_in(first, 'A'));
  PdfTarget(later, 210, 100, false).draw_glyph_run(run_in(second, 'B'));
  merged.merge(std::move(later));
  ASSERT_EQ(merged.fonts().size(), 2u);
  EXPECT_EQ(face_of(merged.fonts()[1]), 1u);
  EXPECT_EQ(merged.fonts()[1].used, (std::map<std::uint32_t, std::uint32_t>{{1, 'B'}}));
}

TEST_F(PdfTargetText, GlyphsDrawnAfterTheEntriesWereReadAreRecordedToo) {
  // The later character drawn for a glyph is the one kept, whether or not
  // the entries were read in between; glyph ids grow the table as needed.
  PdfResources resources;
  PdfTarget target(resources, 210, 100, false);
  Paint fill = solid(0, 0, 0, 1);
  GlyphRun run = run_of(font_, &fill);
  target.draw_glyph_run(run);
  // This read between two draws is the point of the test: glyphs drawn afterwards must still reach
  // the entry.
  ASSERT_EQ(resources.fonts().size(), 1u);
  run.glyphs[0].ch = 'a';
  run.glyphs[1].glyph_id = 3000;
  run.glyphs[1].ch = 0x4E00;
  target.draw_glyph_run(run);
  run.glyphs[0].ch = 0x391;  // drawn twice before the entries are read
  target.draw_glyph_run(run);
  // Glyph 36 was drawn as 'A', then 'a', then 0x391, and keeps the last. Glyph 69 was drawn in the
  // first run alone and keeps 'b'.
  const PdfFontEntry& entry = resources.fonts()[0];
  EXPECT_EQ(entry.used, (std::map<std::uint32_t, std::uint32_t>{{36, 0x391}, {69, 'b'}, {3000, 0x4E00}}));
  EXPECT_EQ(entry.glyph_map, (std::map<std::uint32_t, std::uint32_t>{{36, 36}, {69, 69}, {3000, 3000}}));
}

// Text render mode 3 shows nothing, so the text is there without being painted, and false is
// returned. The mode outlasts ET in PDF, so it is set back to 0 to keep later text visible.
TEST_F(PdfTargetText, GradientOrStrokedRunIsAnInvisibleLayer) {
  Paint gradient = paint::Linear{{0, 0}, {10, 0}, {}};
  Paint black = solid(0, 0, 0, 1);
  struct Case {
    const char* what;
    const Paint* fill;
    bool stroke;
  };
  const Case cases[] = {{"gradient fill", &gradient, false},
                        {"no fill", nullptr, true},
                        {"stroked text", &black, true}};
  for (const Case& c : cases) {
    PdfResources resources;
    PdfTarget target(resources, 210, 100, false);
    GlyphRun run = run_of(font_, c.fill);
    run.stroke = c.stroke;
    EXPECT_FALSE(target.draw_glyph_run(run)) << c.what;
    EXPECT_EQ(target.content(), std::string("BT\n3 Tr\n") + kTwoGlyphs + "0 Tr\nET\n") << c.what;
  }
}

// The last constructor argument selects outline mode, in which a run leaves neither content nor a
// font entry, even for a plain solid fill.
TEST_F(PdfTargetText, OutlineModeRegistersNoFont) {
  PdfResources resources;
  PdfTarget target(resources, 210, 100, true);
  Paint black = solid(0, 0, 0, 1);
  EXPECT_FALSE(target.draw_glyph_run(run_of(font_, &black)));
  EXPECT_EQ(target.content(), "");
  EXPECT_TRUE(resources.fonts().empty());
}

// The third run brings a newly loaded font object with equal bytes and the flag set. It has to
// match F2 by content, which leaves two entries for three runs.
TEST_F(PdfTargetText, EmbedFlagSplitsOneProgramIntoTwoFonts) {
  PdfResources resources;
  PdfTarget target(resources, 210, 100, false);
  Paint black = solid(0, 0, 0, 1);
  target.draw_glyph_run(run_of(font_, &black, false));
  target.draw_glyph_run(run_of(font_, &black, true));
  // A second load of the same file is the same program.
  SharedFont again = system_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  target.draw_glyph_run(run_of(again, &black, true));
  ASSERT_EQ(resources.fonts().size(), 2u);
  EXPECT_FALSE(resources.fonts()[0].embed_whole);
  EXPECT_TRUE(resources.fonts()[1].embed_whole);
  EXPECT_EQ(finish_page_content(std::move(target)).fonts, (std::vector<std::string>{"F1", "F2"}));
}

TEST_F(PdfTargetText, TurnedTextKeepsItsUpDirection) {
  PdfResources resources;
  PdfTarget target(resources, 210, 100, false);
  Paint black = solid(0, 0, 0, 1);
  GlyphRun run = run_of(font_, &black);
  run.glyphs.resize(1);
  // Doubling scale_x stretches just the text's x axis: the matrix has -2 in its first row and 1 in
  // its second. A single glyph needs no displacement, so a plain Tj takes the place of an array.
  run.glyphs[0].scale_x = 2;
  // A quarter turn clockwise on the page (y down): x goes down, up goes right.
  run.ctm = CtMatrix{0, 1, -1, 0, 0, 0};
  target.draw_glyph_run(run);
  EXPECT_EQ(target.content(),
            "0 0 0 rg\nBT\n/F1 28.346457 Tf\n0 -2 1 0 28.346457 226.77165 Tm\n<0024> Tj\nET\n");
}

TEST_F(PdfTargetText, GlyphsFollowTheirLineInOneArray) {
  // One row per glyph, each saying how it is written after the row before
  // (font size 3.5 mm: 9.92126 pt; DejaVu Sans 'A', glyph 36, is 684/1000
  // em wide, so 2.394 mm on it abuts).
  struct Row {
    const char* what;
    double x, y, scale_x;
    std::uint32_t glyph_id;
    bool own_font;
  };
  // Displacements are thousandths of the font size, less the width of the glyph before. From 20 to
  // 26 mm is 6 / 3.5 = 1714.286, minus 684 for 'A' is 1030.286, written negative to move forward.
  // The row stepping back from 44 to 40 gives 1142.857 plus the 575 width of glyph 41, so
  // 1717.857. At 500 mm the step is (500 - 52) / 3.5 = 128 em, past the limit of 100.
  const Row rows[] = {
      {"first glyph: the font and the line's matrix", 10, 20, 1, 36, false},
      {"abutting: the same string", 12.394, 20, 1, 69, false},
      {"spaced: a displacement, which makes the piece an array", 20, 20, 1, 36, false},
      {"another font entry (embed flag): its font between two arrays", 26, 20, 1, 36, true},
      {"back to the first font", 32, 20, 1, 36, false},
      {"squeezed: a new line for its matrix", 38, 20, 0.5, 40, false},
      {"matrix back, another baseline: a new line", 44, 25.5, 1, 41, false},
      {"a step back: a positive displacement", 40, 25.5, 1, 0x2829, false},
      {"after a glyph the font lacks (0x2829): its default width 1000", 46, 25.5, 1, 0xFF7F, false},
      {"the same after another, and the rounding made up for", 52, 25.5, 1, 42, false},
      {"over 100 em on: a new line", 500, 25.5, 1, 43, false},
      {"tiny and huge positions", 1e-30, 1e30, 1, 1, false},
  };
  PdfResources resources;
  PdfTarget target(resources, 210, 100, false);
  Paint black = solid(0, 0, 0, 1);
  GlyphRun run;
  run.font_size = 3.5;
  run.fill = &black;
  for (const Row& r : rows) run.glyphs.push_back(PlacedGlyph{r.x, r.y, r.scale_x, 1, font_, r.glyph_id, 'x', r.own_font});
  target.draw_glyph_run(run);
  // Neighbouring values such as -1030.285 and -1030.286 differ because the rounding left over from
  // one displacement is carried into the next. The last matrix is written out in full digits,
  // since PDF numbers have no exponent form.
  EXPECT_EQ(target.content(),
            "0 0 0 rg\nBT\n"
            "/F1 9.92126 Tf\n"
            "1 0 0 1 28.346457 226.77165 Tm\n"
            "[<00240045>-1538.143<0024>] TJ\n"
            "/F2 9.92126 Tf\n"
            "[-1030.285<0024>] TJ\n"
            "/F1 9.92126 Tf\n"
            "[-1030.286<0024>] TJ\n"
            "0.5 0 0 1 107.71654 226.77165 Tm\n"
            "<0028> Tj\n"
            "1 0 0 1 124.72441 211.1811 Tm\n"
            "[<0029>1717.857<2829>-714.286<FF7F>-714.285<002A>] TJ\n"
            "1 0 0 1 1417.3229 211.1811 Tm\n"
            "<002B> Tj\n"
            "1 0 0 1 0.0000000000000000000000000000028346458 -2834645740502876362200752062464.0 Tm\n"
            "<0001> Tj\n"
            "ET\n");
}

}  // namespace
}  // namespace ofd::ofd2pdf::pdf_target_test

namespace ofd::ofd2pdf::pdf_target_test {
namespace {

// The embed flag makes two font entries from one program, and both are marked as fallbacks, yet
// the notice appears once in the warnings. Both runs return false.
TEST(PdfTargetCff, UnusableCffTextIsALayerWithOneNotice) {
  render::SharedFont noto = system_font("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
  if (!noto) GTEST_SKIP() << "Noto Sans CJK (fonts-noto-cjk) is not installed";
  PdfResources resources;
  PdfTarget target(resources, 210, 100, false);
  render::Paint black = render::paint::Solid{{0, 0, 0, 1}};
  EXPECT_FALSE(target.draw_glyph_run(run_of(noto, &black)));
  EXPECT_FALSE(target.draw_glyph_run(run_of(noto, &black, true)));
  EXPECT_EQ(resources.fonts().size(), 2u);
  EXPECT_TRUE(resources.fonts()[0].cff_fallback && resources.fonts()[1].cff_fallback);
  EXPECT_EQ(resources.warnings(), std::vector<std::string>{std::string(kCffFallbackNotice)});
}

}  // namespace
}  // namespace ofd::ofd2pdf::pdf_target_test
