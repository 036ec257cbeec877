// A resource set whose BaseLoc names its folder from the package root
// ("/Doc_0/Pics", as real e-invoices write "/Doc_0/Res"): the check finds
// its pictures where the preview draws them, the repair keeps them (their
// declarations, files and the objects drawing them) and the repaired
// package draws them as the original did. A picture that is really missing
// is reported under that folder; a font program there counts as embedded.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "archive/ofda.h"
#include "archive/tests/ofda_fixture.h"
#include "core/document/package_reader.h"
#include "core/package/part_map.h"
#include "render/tests/resource_base_page.h"
#include "testsupport/page_similarity.h"

namespace ofd::archive::repair_resource_base_test {
namespace {

using resource_base_page::DarkPixels;
using resource_base_page::SetKind;

constexpr float kScale = 4;

OfdPackage package_of(const std::vector<render_fixtures::Part>& parts, const char* drop = nullptr) {
  PartMap map;
  for (const auto& [path, bytes] : parts)
    if (!drop || path != drop) put_part(map, path, bytes);
  auto pkg = read_package_parts(std::move(map));
  EXPECT_TRUE(pkg.has_value()) << display_ofd_error(pkg.error());
  return pkg ? std::move(*pkg) : OfdPackage{};
}

DarkPixels drawn(const OfdPackage& pkg) {
  auto grey = testsupport::render_page_grey(pkg, 0, 0, kScale);
  EXPECT_TRUE(grey.has_value()) << grey.error();
  return grey ? resource_base_page::dark_pixels(grey->v, grey->w, grey->h) : DarkPixels{};
}

// The item of `id`, passed or not, with its detail for the failure text.
::testing::AssertionResult passed(const ComplianceReport& report, std::string_view id) {
  const CheckItem* item = testing_support::find_item(report, id);
  if (!item) return ::testing::AssertionFailure() << "no item " << id;
  if (!item->passed) return ::testing::AssertionFailure() << id << ": " << item->detail;
  return ::testing::AssertionSuccess();
}

// The document's set of `kind` (PublicRes or DocumentRes).
const ResourceSet* set_of(const OfdDocument& doc, SetKind kind) {
  const std::optional<ResourceSet>& set =
      kind == SetKind::Public ? doc.public_res : doc.document_res;
  return set ? &*set : nullptr;
}

// The document's two sets: the ones whose files the check and the repair
// look at (a page's own set is drawn by the preview, resource_base_test of
// ofd2pdf).
TEST(RepairResourceBase, ARootedBaseLocKeepsItsPictures) {
  for (SetKind kind : {SetKind::Public, SetKind::Document}) {
    SCOPED_TRACE(resource_base_page::set_name(kind));
    const auto parts = resource_base_page::parts(kind, "/Doc_0/Pics", "Doc_0/Pics");
    const OfdPackage original = package_of(parts);
    const DarkPixels before = drawn(original);
    EXPECT_GT(before.page_picture, 2000u);
    EXPECT_GT(before.appearance_picture, 2000u);

    const ComplianceReport check = check_ofda(original);
    EXPECT_TRUE(passed(check, "refs-integrity"));
    EXPECT_TRUE(passed(check, "image-format-whitelist"));

    auto repaired = repair_ofda(
        original, [](const FontResource&) { return std::optional<FontProgram>{}; },
        RepairOptions{.embed_fonts = true, .fix_images = true});
    ASSERT_TRUE(repaired.has_value()) << display_ofd_error(repaired.error());
    for (const RepairAction& action : repaired->actions)
      EXPECT_FALSE(action.id.starts_with("image-"))
          << action.id << " " << action.target << ": " << action.detail;
    EXPECT_TRUE(passed(repaired->after, "refs-integrity"));

    const OfdPackage reread = testing_support::reread(repaired->package);
    ASSERT_EQ(reread.documents.size(), 1u);
    const OfdDocument& doc = reread.documents[0];
    const ResourceSet* set = set_of(doc, kind);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->multimedias.size(), 2u);
    EXPECT_EQ(set->multimedias[0].id, resource_base_page::kQrId);
    EXPECT_EQ(set->multimedias[1].id, resource_base_page::kSealId);
    EXPECT_TRUE(has_part(reread.parts, "Doc_0/Pics/qr.png"));
    EXPECT_TRUE(has_part(reread.parts, "Doc_0/Pics/seal.png"));
    EXPECT_NE(testing_support::part_text(reread, "Doc_0/Annots/Page_0/Annotation.xml")
                  .find("ResourceID=\"81\""),
              std::string::npos);
    EXPECT_EQ(drawn(reread), before) << "the page's object and the appearance's draw as before";
  }
}

TEST(RepairResourceBase, AMissingPictureIsReportedUnderTheRootedFolder) {
  for (SetKind kind : {SetKind::Public, SetKind::Document}) {
    SCOPED_TRACE(resource_base_page::set_name(kind));
    const OfdPackage pkg = package_of(resource_base_page::parts(kind, "/Doc_0/Pics", "Doc_0/Pics"),
                                      "Doc_0/Pics/qr.png");
    const ComplianceReport report = check_ofda(pkg);
    const CheckItem* refs = testing_support::find_item(report, "refs-integrity");
    ASSERT_NE(refs, nullptr);
    EXPECT_FALSE(refs->passed);
    EXPECT_EQ(refs->detail, "悬空引用 1 处: 媒体 #80 /Doc_0/Pics/qr.png");
  }
}

// A font program under a rooted folder is embedded: the check says so and
// the font step looks for no other program.
TEST(RepairResourceBase, AFontUnderARootedFolderIsEmbedded) {
  testing_support::PartTexts parts = testing_support::compliant_parts();
  parts["Doc_0/PublicRes.xml"] = "<ofd:Res" + testing_support::kNs +
                                 " BaseLoc=\"/Doc_0/Fonts\"><ofd:Fonts>" + testing_support::kFont3 +
                                 "</ofd:Fonts></ofd:Res>";
  parts["Doc_0/Fonts/font3.ttf"] = parts.at("Doc_0/Res/font3.ttf");
  parts.erase("Doc_0/Res/font3.ttf");
  OfdPackage pkg = testing_support::package_of(parts);
  const ComplianceReport report = check_ofda(pkg);
  EXPECT_TRUE(passed(report, "fonts-embedded"));
  EXPECT_TRUE(report.missing_fonts.empty());
  std::size_t asked = 0;
  std::vector<RepairAction> actions;
  std::vector<std::string> warnings;
  const FontResolver resolver = [&](const FontResource&) {
    ++asked;
    return std::optional<FontProgram>{};
  };
  embed_document_fonts(pkg, resolver, {}, actions, warnings);
  EXPECT_EQ(asked, 0u);
  for (const RepairAction& action : actions) ADD_FAILURE() << action.id << " " << action.target;
}

}  // namespace
}  // namespace ofd::archive::repair_resource_base_test
