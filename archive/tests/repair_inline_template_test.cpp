// A template whose content is written inline in its Document.xml entry,
// through the whole repair: the repair rewrites Document.xml (here because
// a second template's file is missing) and the inline content survives,
// stripped of what OFD/A forbids, and still draws.
#include <gtest/gtest.h>

#include "archive/ofda.h"
#include "archive/tests/ofda_fixture.h"

namespace ofd::archive::repair_inline_template_test {
namespace {

using namespace testing_support;

// A black 100 mm square at (20, 20), and a video beside it that the repair
// takes out.
const std::string kInlineTemplate =
    "<ofd:TemplatePage ID=\"12\"><ofd:PageBlock ID=\"13\"><ofd:PathObject ID=\"14\" "
    "Boundary=\"20 20 100 100\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"0 0 0\"/>"
    "<ofd:AbbreviatedData>M 0 0 L 100 0 L 100 100 L 0 100 C</ofd:AbbreviatedData></ofd:PathObject>"
    "<ofd:VideoObject ID=\"15\" ResourceID=\"8\"/></ofd:PageBlock></ofd:TemplatePage>";

PartTexts inline_template_parts() {
  PartTexts parts = compliant_parts();
  std::string document = document_xml(
      "", "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>");
  const std::string common_end = "</ofd:CommonData>";
  document.insert(document.find(common_end),
                  kInlineTemplate + "<ofd:TemplatePage ID=\"16\" BaseLoc=\"Tpls/gone.xml\"/>");
  parts["Doc_0/Document.xml"] = document;
  parts["Doc_0/Pages/Page_0/Content.xml"] =
      "<ofd:Page" + kNs + "><ofd:Template TemplateID=\"12\"/><ofd:Template TemplateID=\"16\"/></ofd:Page>";
  return parts;
}

std::size_t dark_pixels(const OfdPackage& pkg) {
  const render::Pixmap canvas = first_page_picture(pkg);
  std::size_t dark = 0;
  for (std::size_t i = 0; i + 3 < canvas.rgba.size(); i += 4)
    if (canvas.rgba[i] < 64 && canvas.rgba[i + 1] < 64 && canvas.rgba[i + 2] < 64) ++dark;
  return dark;
}

TEST(RepairInlineTemplate, InlineContentSurvivesTheRewrittenDocument) {
  OfdPackage pkg = package_of(inline_template_parts());
  ASSERT_EQ(pkg.documents[0].root.templates.size(), 2u);
  const std::size_t before = dark_pixels(pkg);
  EXPECT_GE(before, 99u * 99u);

  const FontResolver none = [](const FontResource&) { return std::optional<FontProgram>(); };
  auto outcome = repair_ofda(std::move(pkg), none, RepairOptions{});
  ASSERT_TRUE(outcome.has_value()) << display_ofd_error(outcome.error());
  std::vector<std::string> ids;
  for (const RepairAction& a : outcome->actions) ids.push_back(a.id);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "dangling-ref-removed"), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "video-removed"), ids.end());

  const OfdPackage out = reread(outcome->package);
  const std::vector<TemplatePage>& templates = out.documents[0].root.templates;
  ASSERT_EQ(templates.size(), 1u) << "the template with the missing file goes";
  EXPECT_EQ(templates[0].id, 12u);
  ASSERT_EQ(templates[0].blocks.size(), 1u);
  ASSERT_EQ(templates[0].blocks[0].objects.size(), 1u) << "the video is stripped, the square kept";
  EXPECT_TRUE(std::holds_alternative<PathObject>(templates[0].blocks[0].objects[0]));
  EXPECT_EQ(dark_pixels(out), before);
  EXPECT_TRUE(find_item(outcome->after, "no-video")->passed);
  EXPECT_TRUE(find_item(outcome->after, "refs-integrity")->passed);
}

// The check sees inline template content as it sees a page's.
TEST(RepairInlineTemplate, CheckScansInlineContent) {
  const ComplianceReport report = check_ofda(package_of(inline_template_parts()));
  EXPECT_FALSE(find_item(report, "no-video")->passed);
}

}  // namespace
}  // namespace ofd::archive::repair_inline_template_test
