// The repair and the preview find a resource by ID through the one lookup
// of the document model: where an ID is declared twice, the font the repair
// looks for, and the composite unit whose text it subsets the font for, are
// the ones the preview draws.
#include <gtest/gtest.h>

#include "archive/repair/font_step.h"
#include "archive/tests/ofda_fixture.h"
#include "fonts/tests/font_fixtures.h"
#include "render/walk/render_context.h"

namespace ofd::archive::repair_lookup_test {
namespace {

using namespace testing_support;

// Font 7 twice (PublicRes, then DocumentRes), composite unit 9 twice in
// DocumentRes: the page draws "AAB" in font 7 and unit 9.
PartTexts duplicate_ids() {
  PartTexts parts = compliant_parts();
  parts["Doc_0/PublicRes.xml"] = public_res("<ofd:Font ID=\"7\" FontName=\"Shadowed\"/>");
  auto unit = [](const char* text) {
    return std::string(
               "<ofd:CompositeGraphicUnit ID=\"9\"><ofd:Content><ofd:TextObject ID=\"11\" "
               "Boundary=\"0 0 10 10\" Font=\"7\" Size=\"5\"><ofd:TextCode X=\"0\" Y=\"5\">") +
           text + "</ofd:TextCode></ofd:TextObject></ofd:Content></ofd:CompositeGraphicUnit>";
  };
  parts["Doc_0/DocumentRes.xml"] =
      "<ofd:Res" + kNs +
      " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"7\" FontName=\"Drawn\"/>"
      "</ofd:Fonts><ofd:CompositeGraphicUnits>" +
      unit("CDEFG") + unit("F") + "</ofd:CompositeGraphicUnits></ofd:Res>";
  parts["Doc_0/Pages/Page_0/Content.xml"] = page_xml(
      "<ofd:TextObject ID=\"6\" Boundary=\"10 10 50 10\" Font=\"7\" Size=\"5\">"
      "<ofd:TextCode X=\"0\" Y=\"5\">AAB</ofd:TextCode></ofd:TextObject>"
      "<ofd:CompositeObject ID=\"8\" Boundary=\"0 0 10 10\" ResourceID=\"9\"/>");
  return parts;
}

TEST(RepairLookup, PreviewAndRepairPickTheSameRecord) {
  OfdPackage pkg = package_of(duplicate_ids());
  auto preview = render::build_render_context(pkg, 0, 0, render::RenderOptions{});
  ASSERT_TRUE(preview.has_value());
  ASSERT_TRUE(preview->fonts.contains(7));
  EXPECT_EQ(preview->fonts.at(7).font_name, "Drawn");
  ASSERT_TRUE(preview->composites.contains(9));
  const auto& drawn_unit = preview->composites.at(9);

  const auto program = fixtures::tiny_truetype(3);
  std::vector<std::string> asked;
  const FontResolver resolver = [&](const FontResource& font) {
    asked.push_back(font.font_name.value_or(""));
    return std::optional(FontProgram{base::share_bytes(program), 0});
  };
  std::vector<RepairAction> actions;
  std::vector<std::string> warnings;
  embed_document_fonts(pkg, resolver, {}, actions, warnings);
  // The program is looked for once, for the font the preview draws with.
  EXPECT_EQ(asked, std::vector<std::string>{"Drawn"});
  // Its subset covers the page's text and the unit the preview draws: "AAB"
  // and "F", four characters (the other unit would add five).
  EXPECT_EQ(drawn_unit.blocks.size(), 1u);
  ASSERT_FALSE(actions.empty());
  for (const RepairAction& action : actions) {
    EXPECT_EQ(action.detail, "子集嵌入（用字 4 字符）") << action.target;
  }
  // After the repair, the preview's font 7 is embedded.
  OfdPackage back = reread(pkg);
  auto after = render::build_render_context(back, 0, 0, render::RenderOptions{});
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->fonts.at(7).font_name, "Drawn");
  ASSERT_TRUE(after->font_files.contains(7));
  EXPECT_TRUE(find_part(back.parts, after->font_files.at(7)));
}

}  // namespace
}  // namespace ofd::archive::repair_lookup_test
