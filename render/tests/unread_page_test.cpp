// A page whose file is there but does not read: the preview refuses it with
// the reason instead of drawing an empty page; its neighbours still draw. A
// page whose file is not in the package draws what is left of it (here a
// template) and says so in one warning, when the caller collects them.
#include <gtest/gtest.h>

#include "render/tests/ofd_fixture.h"
#include "render/walk/render_page.h"

namespace ofd::render::unread_page_test {
namespace {

using namespace render_fixtures;

TEST(UnreadPage, RefusedByEveryEntryPoint) {
  const std::string document =
      ns("<ofd:Document") +
      "><ofd:CommonData><ofd:PageArea><ofd:PhysicalBox>0 0 20 20</ofd:PhysicalBox></ofd:PageArea>"
      "</ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/P0/Content.xml\"/>"
      "<ofd:Page ID=\"2\" BaseLoc=\"Pages/P1/Content.xml\"/></ofd:Pages></ofd:Document>";
  const OfdPackage pkg = package_of(
      {text_part("OFD.xml", ofd_xml()), text_part("Doc_0/Document.xml", document),
       text_part("Doc_0/Pages/P0/Content.xml", ns("<ofd:Page") + "><ofd:Content/></ofd:Page>"),
       text_part(
           "Doc_0/Pages/P1/Content.xml",
           ns("<ofd:Page") + "><ofd:Content><ofd:Layer/ ID=\"1\"/></ofd:Content></ofd:Page>")});
  const std::string reason =
      "第 2 页的页面文件无法读取: XML 错误: syntax error: invalid character `/` in tag name "
      "`ofd:Layer/`";
  const RenderOptions options;
  EXPECT_TRUE(render_page_png(pkg, 0, 0, options).has_value());
  auto png = render_page_png(pkg, 0, 1, options);
  ASSERT_FALSE(png.has_value());
  EXPECT_EQ(png.error(), reason);
  auto pixmap = render_page_pixmap(pkg, 0, 1, options);
  ASSERT_FALSE(pixmap.has_value());
  EXPECT_EQ(pixmap.error(), reason);
  auto target = new_pixmap_target(20, 20, 1.0f);
  ASSERT_TRUE(target.has_value());
  auto walked = render_page_to_target(pkg, 0, 1, options, *target);
  ASSERT_FALSE(walked.has_value());
  EXPECT_EQ(walked.error(), reason);
}

TEST(UnreadPage, AMissingPageFileDrawsWithAWarning) {
  const std::string document =
      ns("<ofd:Document") +
      "><ofd:CommonData><ofd:PageArea><ofd:PhysicalBox>0 0 20 20</ofd:PhysicalBox></ofd:PageArea>"
      "<ofd:TemplatePage ID=\"9\" BaseLoc=\"Tpl/Content.xml\"/></ofd:CommonData><ofd:Pages>"
      "<ofd:Page ID=\"1\" BaseLoc=\"Pages/P0/Content.xml\"><ofd:Template TemplateID=\"9\"/></ofd:Page>"
      "<ofd:Page ID=\"2\" BaseLoc=\"Pages/P1/Content.xml\"/></ofd:Pages></ofd:Document>";
  const std::string tpl = ns("<ofd:Page") +
                          "><ofd:Content><ofd:Layer><ofd:PathObject Boundary=\"0 0 20 20\" Fill=\"true\" "
                          "Stroke=\"false\" FillColor=\"0 0 0\" AbbreviatedData=\"M 0 0 L 20 0 L 20 20 L 0 20 C\"/>"
                          "</ofd:Layer></ofd:Content></ofd:Page>";
  const OfdPackage pkg = package_of(
      {text_part("OFD.xml", ofd_xml()), text_part("Doc_0/Document.xml", document),
       text_part("Doc_0/Tpl/Content.xml", tpl),
       text_part("Doc_0/Pages/P1/Content.xml", ns("<ofd:Page") + "><ofd:Content/></ofd:Page>")});
  const std::vector<std::string> warned{"第 1 页的页面文件不在包内: /Doc_0/Pages/P0/Content.xml"};
  RenderOptions options;
  options.scale = 1;
  options.warnings = std::make_shared<std::vector<std::string>>();
  auto pixmap = render_page_pixmap(pkg, 0, 0, options);
  ASSERT_TRUE(pixmap.has_value()) << pixmap.error();
  EXPECT_EQ(pixmap->canvas().rgba[0], 0) << "the template is drawn";
  EXPECT_EQ(*options.warnings, warned);
  options.warnings->clear();
  ASSERT_TRUE(render_page_png(pkg, 0, 1, options).has_value());
  EXPECT_EQ(*options.warnings, std::vector<std::string>{}) << "a page whose file is there";
  auto target = new_pixmap_target(20, 20, 1.0f);
  ASSERT_TRUE(target.has_value());
  ASSERT_TRUE(render_page_to_target(pkg, 0, 0, options, *target).has_value());
  EXPECT_EQ(*options.warnings, warned);
  // Without a list to collect into, nothing else changes.
  EXPECT_TRUE(render_page_png(pkg, 0, 0, RenderOptions{}).has_value());
}

}  // namespace
}  // namespace ofd::render::unread_page_test
