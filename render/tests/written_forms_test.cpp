// The forms our writers now emit draw as the older ones did: a page in the
// older forms (an image placed by its Boundary alone, Alpha as a fraction,
// a gray colour in one component, a clip in Gpts, a stroked line in a box
// of height 0) against the same page read and written again by the model
// writer, and against the page in the forms the converters now write (the
// image's CTM and its clip's own Area CTM, the line's box grown by half its
// width). Every pixel within one level per channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/model/page.h"
#include "core/xml/xml_writer.h"
#include "render/tests/ofd_fixture.h"
#include "render/walk/render_page.h"

namespace ofd::render::written_forms_test {
namespace {

using render_fixtures::ns;
using render_fixtures::package_of;
using render_fixtures::png_of;
using render_fixtures::text_part;

// A 2 x 2 picture: red, green / blue, white.
std::vector<std::uint8_t> picture() {
  return png_of({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}, 2, 2);
}

OfdPackage page_package(const std::string& content) {
  const std::string page = ns("<ofd:Page") + "><ofd:Content><ofd:Layer ID=\"2\">" + content +
                           "</ofd:Layer></ofd:Content></ofd:Page>";
  const std::string document =
      ns("<ofd:Document") + "><ofd:CommonData><ofd:MaxUnitID>99</ofd:MaxUnitID>"
      "<ofd:PageArea><ofd:PhysicalBox>0 0 40 30</ofd:PhysicalBox></ofd:PageArea>"
      "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData><ofd:Pages>"
      "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages></ofd:Document>";
  const std::string res = ns("<ofd:Res") + " BaseLoc=\"Res\"><ofd:MultiMedias>"
                          "<ofd:MultiMedia ID=\"80\" Type=\"Image\"><ofd:MediaFile>p.png</ofd:MediaFile>"
                          "</ofd:MultiMedia></ofd:MultiMedias></ofd:Res>";
  return package_of({text_part("OFD.xml", render_fixtures::ofd_xml()),
                     text_part("Doc_0/Document.xml", document), text_part("Doc_0/PublicRes.xml", res),
                     text_part("Doc_0/Pages/Page_0/Content.xml", page), {"Doc_0/Res/p.png", picture()}});
}

Pixmap pixels_of(const OfdPackage& pkg) {
  RenderOptions options;
  options.scale = 4;
  auto target = render_page_pixmap(pkg, 0, 0, options);
  EXPECT_TRUE(target.has_value()) << (target ? "" : target.error());
  return target ? target->canvas() : Pixmap{};
}

// The page's one layer, read and written again by the model.
std::string rewritten(const OfdPackage& pkg) {
  const OfdPage& page = pkg.documents.at(0).root.pages.at(0);
  const std::vector<std::uint8_t> bytes = serialize_xml_document(write_page(page));
  const std::string content(bytes.begin(), bytes.end());
  // Cut the written Layer's inside out of the page text.
  const std::size_t open = content.find("<ofd:Layer");
  const std::size_t start = content.find('>', open) + 1;
  const std::size_t end = content.rfind("</ofd:Layer>");
  EXPECT_NE(open, std::string::npos);
  return content.substr(start, end - start);
}

int largest_difference(const Pixmap& a, const Pixmap& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  if (a.rgba.size() != b.rgba.size()) return 256;
  int most = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) most = std::max(most, std::abs(a.rgba[i] - b.rgba[i]));
  return most;
}

const char* kOlder =
    "<ofd:ImageObject ID=\"3\" Boundary=\"4 4 12 8\" ResourceID=\"80\">"
    "<ofd:Clips><ofd:Clip><ofd:Gpts>M 1 1 L 10 1 L 10 7 L 1 7 C</ofd:Gpts></ofd:Clip></ofd:Clips>"
    "</ofd:ImageObject>"
    "<ofd:PathObject ID=\"4\" Boundary=\"20 4 10 10\" Fill=\"true\" Stroke=\"false\" Alpha=\"0.5\">"
    "<ofd:FillColor Value=\"40\"/><ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 L 0 10 C</ofd:AbbreviatedData>"
    "</ofd:PathObject>"
    "<ofd:PathObject ID=\"5\" Boundary=\"4 20 30 0\" LineWidth=\"1\">"
    "<ofd:StrokeColor Value=\"0 0 255\"/><ofd:AbbreviatedData>M 0 0 L 30 0</ofd:AbbreviatedData>"
    "</ofd:PathObject>";

const char* kConverted =
    "<ofd:ImageObject ID=\"3\" Boundary=\"4 4 12 8\" CTM=\"12 0 0 8 0 0\" ResourceID=\"80\">"
    "<ofd:Clips><ofd:Clip><ofd:Area CTM=\"1 0 0 1 0 0\"><ofd:Path Boundary=\"1 1 9 6\" Stroke=\"false\" "
    "Fill=\"true\"><ofd:AbbreviatedData>M 0 0 L 9 0 L 9 6 L 0 6 C</ofd:AbbreviatedData></ofd:Path>"
    "</ofd:Area></ofd:Clip></ofd:Clips></ofd:ImageObject>"
    "<ofd:PathObject ID=\"4\" Boundary=\"20 4 10 10\" Fill=\"true\" Stroke=\"false\" Alpha=\"128\">"
    "<ofd:FillColor Value=\"40 40 40\"/><ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 L 0 10 C"
    "</ofd:AbbreviatedData></ofd:PathObject>"
    "<ofd:PathObject ID=\"5\" Boundary=\"3.5 19.5 31 1\" LineWidth=\"1\">"
    "<ofd:StrokeColor Value=\"0 0 255\"/><ofd:AbbreviatedData>M 0.5 0.5 L 30.5 0.5</ofd:AbbreviatedData>"
    "</ofd:PathObject>";

TEST(WrittenForms, DrawAsTheOlderFormsDid) {
  const OfdPackage older = page_package(kOlder);
  const Pixmap before = pixels_of(older);
  ASSERT_FALSE(before.rgba.empty());

  const std::string again = rewritten(older);
  EXPECT_EQ(again.find("Gpts"), std::string::npos) << again;
  EXPECT_EQ(again.find("Alpha=\"0.5\""), std::string::npos) << again;
  EXPECT_NE(again.find("Value=\"40 40 40\""), std::string::npos) << again;
  EXPECT_LE(largest_difference(before, pixels_of(page_package(again))), 1) << again;
  EXPECT_LE(largest_difference(before, pixels_of(page_package(kConverted))), 1);
}

// Clips that the image's CTM must not move, as older files say it (Clips
// TransFlag="false") and as the model writer now writes them (no
// TransFlag; the Area's own CTM, the identity where it had none): the same
// pixels, for upright, mirrored and turned images and for an image under
// two clips (as a shading raster sits under the page's clip and its own).
// The clips cut the picture (the page differs from the unclipped one), so
// a clip moved by the CTM would show.
TEST(WrittenForms, ClipsOffTheImageCtmDrawAsWithTransFlag) {
  const std::string triangle =
      "<ofd:Clip><ofd:Area><ofd:Path Boundary=\"1 1 9 6\"><ofd:AbbreviatedData>M 0 0 L 9 1 L 2 6 C"
      "</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip>";
  const std::string band =
      "<ofd:Clip><ofd:Area><ofd:Path><ofd:AbbreviatedData>M 0 2 L 12 2 L 12 5 L 0 5 C"
      "</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip>";
  const std::string scaled =  // an Area CTM of its own: kept as it is
      "<ofd:Clip><ofd:Area CTM=\"0.5 0 0 0.5 0 0\"><ofd:Path><ofd:AbbreviatedData>M 0 0 L 20 0 L 20 12 L 0 12 C"
      "</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip>";
  struct Case {
    const char* what;
    const char* ctm;
    std::string clips;
  } cases[] = {
      {"upright", "12 0 0 8 0 0", triangle},
      {"mirrored left to right", "-12 0 0 8 12 0", triangle},
      {"mirrored top to bottom", "12 0 0 -8 0 8", triangle},
      {"turned a quarter", "0 8 -12 0 12 0", triangle},
      {"turned half", "-12 0 0 -8 12 8", triangle},
      {"two clips, as a shading raster's", "0 8 -12 0 12 0", triangle + band},
      {"with an Area CTM of its own", "-12 0 0 8 12 0", scaled + band},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string image = std::string("<ofd:ImageObject ID=\"3\" Boundary=\"4 4 12 8\" CTM=\"") + c.ctm +
                              "\" ResourceID=\"80\">";
    const OfdPackage older = page_package(image + "<ofd:Clips TransFlag=\"false\">" + c.clips +
                                          "</ofd:Clips></ofd:ImageObject>");
    const Pixmap before = pixels_of(older);
    ASSERT_FALSE(before.rgba.empty());
    EXPECT_GT(largest_difference(before, pixels_of(page_package(image + "</ofd:ImageObject>"))), 100);

    const std::string again = rewritten(older);
    EXPECT_EQ(again.find("TransFlag"), std::string::npos) << again;
    EXPECT_NE(again.find("<ofd:Area CTM=\"1 0 0 1 0 0\">"), std::string::npos) << again;
    EXPECT_EQ(largest_difference(before, pixels_of(page_package(again))), 0) << again;
  }
}

// Our renderer fills the Boundary unturned for a CTM that turns without any
// translation (files of other producers need it); the converters shift such
// an image's Boundary a micrometre to the left so that its turn is kept.
TEST(WrittenForms, ATurnKeptByAMicrometreShift) {
  // The picture transposed: its first row runs down the left side.
  const Pixmap turned = pixels_of(page_package(
      "<ofd:ImageObject ID=\"3\" Boundary=\"3.999 4 12.001 12\" CTM=\"0 12 12 0 0.001 0\" ResourceID=\"80\"/>"));
  const Pixmap unturned = pixels_of(
      page_package("<ofd:ImageObject ID=\"3\" Boundary=\"4 4 12 12\" CTM=\"0 12 12 0 0 0\" ResourceID=\"80\"/>"));
  ASSERT_FALSE(turned.rgba.empty());
  ASSERT_FALSE(unturned.rgba.empty());
  auto px = [](const Pixmap& p, double x_mm, double y_mm) {
    const std::size_t i = (std::size_t(y_mm * 4) * p.width + std::size_t(x_mm * 4)) * 4;
    return std::vector<int>{p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]};
  };
  // Lower left quarter: green (row 0, column 1) transposed; blue unturned.
  EXPECT_EQ(px(turned, 6, 13), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(px(unturned, 6, 13), (std::vector<int>{0, 0, 255}));
  // Upper right quarter: blue transposed; green unturned.
  EXPECT_EQ(px(turned, 13, 6), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(px(unturned, 13, 6), (std::vector<int>{0, 255, 0}));
}

}  // namespace
}  // namespace ofd::render::written_forms_test
