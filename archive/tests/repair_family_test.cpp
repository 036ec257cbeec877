// A Song font the document names but does not embed (宋体, as Windows
// producers write it): the repair embeds, through the application's
// resolver over the system fonts, the face the preview draws the font with,
// the installed Song collection's, subset to the text, and not the fallback
// font, which the preview does not draw it with.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "archive/repair/font_resolver.h"
#include "archive/repair/font_step.h"
#include "archive/tests/ofda_fixture.h"
#include "fonts/index/fallback_font.h"
#include "fonts/index/system_font_index.h"
#include "fonts/sfnt/sfnt_directory.h"
#include "render/font/loaded_font.h"
#include "render/tests/glyph_font_recorder.h"
#include "render/walk/render_context.h"

namespace ofd::archive::repair_family_test {
namespace {

using namespace testing_support;

constexpr const char* kUming = "/usr/share/fonts/truetype/arphic/uming.ttc";

// The families of the faces the preview draws the first page's text in.
std::set<std::string> preview_families(const OfdPackage& pkg) {
  render_fixtures::GlyphFontRecorder recorder;
  EXPECT_TRUE(
      render::render_page_to_target(pkg, 0, 0, render::RenderOptions{}, recorder).has_value());
  std::set<std::string> families;
  for (const auto& [ch, font] : recorder.font_by_char) families.insert(recorder.family_of(ch));
  return families;
}

TEST(RepairFamily, EmbedsForSongTheFaceThePreviewDraws) {
  if (!std::filesystem::exists(kUming)) GTEST_SKIP() << kUming << " is not installed";
  PartTexts parts = compliant_parts();
  parts["Doc_0/PublicRes.xml"] =
      public_res("<ofd:Font ID=\"7\" FontName=\"宋体\" FamilyName=\"宋体\"/>");
  parts["Doc_0/Pages/Page_0/Content.xml"] = page_xml(
      "<ofd:TextObject ID=\"6\" Boundary=\"10 10 80 10\" Font=\"7\" Size=\"5\">"
      "<ofd:TextCode X=\"0\" Y=\"5\">宋体文字</ofd:TextCode></ofd:TextObject>");
  parts.erase("Doc_0/Res/font3.ttf");
  OfdPackage pkg = package_of(parts);

  const std::set<std::string> drawn = preview_families(pkg);
  EXPECT_EQ(drawn, std::set<std::string>{"ar pl uming cn"})
      << "the preview draws 宋体 in the Song collection";

  RepairOptions options;
  options.fallback_font = fonts::load_fallback_font();  // there, and not taken
  std::vector<RepairAction> actions;
  std::vector<std::string> warnings;
  embed_document_fonts(pkg, index_font_resolver(*fonts::system_font_index()), options, actions,
                       warnings);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].id, "font-embedded");
  EXPECT_EQ(actions[0].detail, "子集嵌入（用字 4 字符）");
  EXPECT_TRUE(warnings.empty());

  OfdPackage back = reread(pkg);
  auto context = render::build_render_context(back, 0, 0, render::RenderOptions{});
  ASSERT_TRUE(context.has_value());
  ASSERT_TRUE(context->font_files.contains(7));
  PartBuffer program = find_part(back.parts, context->font_files.at(7));
  ASSERT_TRUE(program);
  EXPECT_FALSE(fonts::is_collection(*program)) << "one face, not the system collection";
  EXPECT_LT(program->size(), std::filesystem::file_size(kUming) / 100) << "a subset";
  render::SharedFont embedded = render::load_font(base::share_bytes(program), 0);
  ASSERT_TRUE(embedded);
  EXPECT_EQ(std::set<std::string>{render::font_family_name(*embedded)}, drawn);
  EXPECT_EQ(preview_families(back), drawn) << "and the repaired document draws as before";
}

}  // namespace
}  // namespace ofd::archive::repair_family_test
