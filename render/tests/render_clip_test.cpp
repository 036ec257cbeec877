// Clips on generated pages: whether the object's CTM moves a clip area
// (not when the area has a CTM of its own, nor when the Clips element of an
// older file says TransFlag false), also inside a placed composite unit.
#include <gtest/gtest.h>

#include <string>

#include "render/tests/clip_page.h"
#include "render/tests/ofd_fixture.h"
#include "render/walk/render_page.h"

namespace ofd::render::render_clip_test {
namespace {

// The darkest grey value in a square of 5 x 5 pixels around (x, y) mm.
int darkest(const PixmapTarget& t, double x_mm, double y_mm) {
  const Pixmap c = t.canvas();
  const int cx = static_cast<int>(x_mm * t.scale()), cy = static_cast<int>(y_mm * t.scale());
  int lowest = 255;
  for (int y = cy - 2; y <= cy + 2; ++y)
    for (int x = cx - 2; x <= cx + 2; ++x) {
      const std::size_t i = (std::size_t(y) * c.width + std::size_t(x)) * 4;
      lowest = std::min(lowest, (c.rgba[i] + c.rgba[i + 1] + c.rgba[i + 2]) / 3);
    }
  return lowest;
}

TEST(RenderClip, TransFlagSaysWhetherTheObjectCtmMovesTheClip) {
  struct Case {
    const char* what;
    std::string clips_attrs, area_attrs;
    bool ink;
  } cases[] = {
      {"TransFlag false: the page-sized clip stays on the page", "TransFlag=\"false\"", "", true},
      {"TransFlag 0 reads as false", "TransFlag=\"0\"", "", true},
      {"TransFlag true: the CTM carries the clip off the page", "TransFlag=\"true\"", "", false},
      {"no TransFlag: as true", "", "", false},
      {"TransFlag false keeps the area's own CTM", "TransFlag=\"false\"", "CTM=\"0.1 0 0 0.1 0 0\"", false},
      {"the area's own identity CTM: as TransFlag false", "", "CTM=\"1 0 0 1 0 0\"", true},
      {"the area's own CTM stands in for the object's", "", "CTM=\"0.1 0 0 0.1 0 0\"", false},
  };
  for (const auto& c : cases) {
    const OfdPackage pkg = clip_page::clipped_text_package(c.clips_attrs, c.area_attrs);
    RenderOptions options;
    options.scale = 2;
    auto target = render_page_pixmap(pkg, 0, 0, options);
    ASSERT_TRUE(target.has_value()) << target.error();
    EXPECT_EQ(darkest(*target, clip_page::kInkX, clip_page::kInkY) < 64, c.ink) << c.what;
  }
}

// A page with one composite object: unit 7 (a filled 20 x 20 mm square
// path drawn through CTM 0.5, under a clip of 0..10 mm) placed at (100,
// 100) and doubled by the composite's CTM.
OfdPackage composite_package(const std::string& clips_attrs, const std::string& area_attrs) {
  using namespace render_fixtures;
  const std::string page = ns("<ofd:Page") +
                           "><ofd:Content><ofd:Layer ID=\"2\">"
                           "<ofd:CompositeObject ID=\"3\" Boundary=\"100 100 50 50\" CTM=\"2 0 0 2 0 0\" "
                           "ResourceID=\"7\"/></ofd:Layer></ofd:Content></ofd:Page>";
  const std::string document = ns("<ofd:Document") +
                               "><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID><ofd:PageArea>"
                               "<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
                               "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData><ofd:Pages>"
                               "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages></ofd:Document>";
  const std::string res =
      ns("<ofd:Res") +
      "><ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"7\" Width=\"30\" Height=\"30\"><ofd:Content>"
      "<ofd:PathObject ID=\"8\" Boundary=\"0 0 20 20\" CTM=\"0.5 0 0 0.5 0 0\" Fill=\"true\" Stroke=\"false\">"
      "<ofd:FillColor Value=\"0 0 0\"/><ofd:Clips " + clips_attrs +
      "><ofd:Clip><ofd:Area " + area_attrs +
      "><ofd:Path><ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 L 0 10 C</ofd:AbbreviatedData>"
      "</ofd:Path></ofd:Area></ofd:Clip></ofd:Clips>"
      "<ofd:AbbreviatedData>M 0 0 L 40 0 L 40 40 L 0 40 C</ofd:AbbreviatedData></ofd:PathObject>"
      "</ofd:Content></ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits></ofd:Res>";
  return package_of({text_part("OFD.xml", ofd_xml()), text_part("Doc_0/Document.xml", document),
                     text_part("Doc_0/PublicRes.xml", res), text_part("Doc_0/Pages/Page_0/Content.xml", page)});
}

TEST(RenderClip, CompositePlacementMovesClipsThatIgnoreTheObjectCtm) {
  // The square covers (100..140)^2 on the page. A clip that follows the
  // path's CTM (0.5, doubled by the placement to 1) keeps (100..110)^2; one
  // that does not is doubled by the placement alone and keeps (100..120)^2.
  struct Case {
    const char* what;
    std::string clips_attrs, area_attrs;
    double x, y;
    bool ink;
  } cases[] = {
      {"following clip, inside", "", "", 105, 105, true},
      {"following clip, beyond its 10 mm", "", "", 115, 115, false},
      {"TransFlag false, inside the doubled clip", "TransFlag=\"false\"", "", 115, 115, true},
      {"TransFlag false, beyond the doubled clip", "TransFlag=\"false\"", "", 125, 125, false},
      {"the area's identity CTM, inside the doubled clip", "", "CTM=\"1 0 0 1 0 0\"", 115, 115, true},
      {"the area's identity CTM, beyond the doubled clip", "", "CTM=\"1 0 0 1 0 0\"", 125, 125, false},
  };
  for (const auto& c : cases) {
    const OfdPackage pkg = composite_package(c.clips_attrs, c.area_attrs);
    RenderOptions options;
    options.scale = 1;
    auto target = render_page_pixmap(pkg, 0, 0, options);
    ASSERT_TRUE(target.has_value()) << target.error();
    EXPECT_EQ(darkest(*target, c.x, c.y) < 64, c.ink) << c.what;
  }
}

}  // namespace
}  // namespace ofd::render::render_clip_test
