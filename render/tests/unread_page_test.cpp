// A page whose file is there but does not read: the preview refuses it with
// the reason instead of drawing an empty page; its neighbours still draw.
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

}  // namespace
}  // namespace ofd::render::unread_page_test
