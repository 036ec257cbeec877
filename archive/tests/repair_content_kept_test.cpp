// What the repair keeps of the page content it writes again or looks
// through: the gradient attributes of a page it renumbers, every page of a
// package whose pages share one page file, however many, and an
// annotation appearance that draws an image of its page's own resources.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "archive/ofda.h"
#include "archive/tests/ofda_fixture.h"
#include "base/read_file.h"
#include "core/xml/xml_reader.h"
#include "fonts/tests/font_fixtures.h"
#include "render/image/image_decode.h"
#include "testsupport/corpus.h"
#include "testsupport/shading_forms.h"

namespace ofd::archive::repair_content_kept_test {
namespace {

using namespace testing_support;

const std::string kDoc = "Doc_0/Document.xml";
const std::string kPage = "Doc_0/Pages/Page_0/Content.xml";

const FontResolver kNoFonts = [](const FontResource&) { return std::optional<FontProgram>(); };

// `n` page entries (IDs 100, 101, ...) that all name the one page file.
std::string shared_page_entries(std::size_t n) {
  std::string pages;
  for (std::size_t i = 0; i < n; ++i)
    pages += "<ofd:Page ID=\"" + std::to_string(100 + i) + "\" BaseLoc=\"Pages/Page_0/Content.xml\"/>";
  return pages;
}

OfdResult<RepairOutcome> repaired(PartTexts parts) {
  return repair_ofda(package_of(parts), kNoFonts, RepairOptions{.fix_images = true});
}

std::vector<std::string> failed_items(const ComplianceReport& report) {
  std::vector<std::string> out;
  for (const CheckItem& item : report.items)
    if (!item.passed) out.push_back(item.rule + ": " + item.detail);
  return out;
}

// The page files the pages of `pkg`'s first document name, parsed, in page order.
std::vector<XmlElement> page_trees(const OfdPackage& pkg) {
  std::vector<XmlElement> out;
  const OfdDocument& doc = pkg.documents.at(0);
  for (const OfdPage& page : doc.root.pages) {
    PartBuffer bytes = find_part(pkg.parts, resolve_loc(page.base_loc.value_or(""), doc.folder_path + "/Document.xml"));
    EXPECT_TRUE(bytes) << page.base_loc.value_or("(no BaseLoc)");
    if (!bytes) continue;
    auto root = parse_xml_dom(std::span<const std::uint8_t>(*bytes));
    EXPECT_TRUE(root.has_value());
    if (root) out.push_back(std::move(*root));
  }
  return out;
}

std::size_t object_count(const OfdPage& page) {
  std::size_t n = 0;
  for (const Layer& layer : page.layers)
    for (const PageBlock& block : layer.blocks) n += block.objects.size();
  return n;
}

// Pages sharing one page file: each page after the first gets a copy
// whose objects take fresh IDs. Copies are named Content_a ... Content_z
// and then on, past the 26 letters.
TEST(RepairSharedPageFile, EveryPageKeepsItsContentInAFileOfItsOwn) {
  for (const std::size_t pages : {28u, 60u}) {
    PartTexts parts = compliant_parts();
    parts[kDoc] = document_xml("", shared_page_entries(pages));
    auto outcome = repaired(parts);
    ASSERT_TRUE(outcome.has_value()) << pages << " pages: " << outcome.error().message;
    EXPECT_EQ(failed_items(outcome->after), std::vector<std::string>{}) << pages << " pages";
    const OfdPackage back = reread(outcome->package);
    const OfdDocument& doc = back.documents.at(0);
    ASSERT_EQ(doc.root.pages.size(), pages);
    std::set<std::string> files;
    for (const OfdPage& page : doc.root.pages) {
      EXPECT_EQ(object_count(page), 2u) << pages << " pages: page " << page.id.value_or(0);
      files.insert(normalize_part_path(resolve_loc(page.base_loc.value_or(""), kDoc)));
    }
    EXPECT_EQ(files.size(), pages) << "each page a file of its own";
    EXPECT_EQ(page_trees(back).size(), pages);
  }
}

// A page the repair writes again (here the copy of a shared page file,
// whose objects it renumbers) keeps every gradient attribute of every
// form, with its value.
TEST(RepairGradients, APageWrittenAgainKeepsEveryGradientAttribute) {
  PartTexts parts = compliant_parts();
  parts[kDoc] = document_xml("", shared_page_entries(2));
  parts[kPage] = testsupport::gradient_page_xml();
  auto outcome = repaired(parts);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  const XmlElement read = *parse_xml_dom(parts[kPage]);
  const std::vector<XmlElement> written = page_trees(reread(outcome->package));
  ASSERT_EQ(written.size(), 2u);
  for (std::size_t i = 0; i < written.size(); ++i)
    EXPECT_EQ(testsupport::lost_gradient_attributes(read, written[i]), std::vector<std::string>{}) << "page " << i + 1;
}

// A red square of 4 by 4 pixels as a PNG file.
std::string red_png() {
  render::Pixmap red;
  red.width = red.height = 4;
  for (int i = 0; i < 16; ++i) red.rgba.insert(red.rgba.end(), {255, 0, 0, 255});
  auto png = render::encode_png(red);
  EXPECT_TRUE(png.has_value());
  return png ? std::string(png->begin(), png->end()) : std::string();
}

bool reddish(const render::Pixmap& p, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (static_cast<std::size_t>(y) * p.width + x) * 4;
  return at + 3 < p.rgba.size() && p.rgba[at] > 200 && p.rgba[at + 1] < 60 && p.rgba[at + 2] < 60;
}

// An annotation is drawn over its page with the page's resources, so its
// appearance may draw an image declared in the page's PageRes. One drawing
// an image that only another page declares still names nothing.
TEST(AnnotationResources, AnAppearanceFindsItsImageInThePagesResources) {
  const std::string with_page_res = "<ofd:PageRes>PageRes.xml</ofd:PageRes><ofd:Content>";
  const std::string image = "<ofd:ImageObject ID=\"12\" CTM=\"9 0 0 9 0 0\" Boundary=\"0 0 9 9\" ResourceID=\"15\"/>";
  const std::string standard_file =
      "<ofd:PageAnnot" + kNs + "><ofd:Annot ID=\"16\" Type=\"Stamp\" Creator=\"me\" LastModDate=\"2024-01-01\">"
      "<ofd:Appearance Boundary=\"0 0 50 50\">" + image + "</ofd:Appearance></ofd:Annot></ofd:PageAnnot>";
  const std::string standard_entry =
      "<ofd:Page PageID=\"1\"><ofd:FileLoc>Page_0/Annot.xml</ofd:FileLoc></ofd:Page>";
  struct Case {
    const char* what;
    std::string entry;    // the annotation list's entry for page 1
    std::string file;     // the annotation file it names
    bool on_second_page;  // the image is declared by a second page's PageRes instead
  } cases[] = {
      {"an appearance of a file listed by page", standard_entry, standard_file, false},
      {"an annotation of the older list layout",
       "<ofd:Annot ID=\"4\" Type=\"Stamp\" PageRef=\"1\" File=\"Page_0/Annot.xml\"/>",
       "<ofd:Annot" + kNs + "><ofd:PageBlock>" + image + "</ofd:PageBlock></ofd:Annot>", false},
      {"an image only another page declares", standard_entry, standard_file, true},
  };
  for (const Case& c : cases) {
    PartTexts parts = compliant_parts();
    parts["Doc_0/PageRes.xml"] = "<ofd:Res" + kNs +
                                 " BaseLoc=\"Res\"><ofd:MultiMedias><ofd:MultiMedia ID=\"15\" Type=\"Image\" "
                                 "Format=\"PNG\"><ofd:MediaFile>red.png</ofd:MediaFile></ofd:MultiMedia>"
                                 "</ofd:MultiMedias></ofd:Res>";
    parts["Doc_0/Res/red.png"] = red_png();
    const std::string annotations = "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>";
    if (c.on_second_page) {
      parts[kDoc] = document_xml(annotations, "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
                                              "<ofd:Page ID=\"8\" BaseLoc=\"Pages/Page_1/Content.xml\"/>");
      parts["Doc_0/Pages/Page_1/Content.xml"] =
          "<ofd:Page" + kNs + ">" + with_page_res + "<ofd:Layer ID=\"9\"/></ofd:Content></ofd:Page>";
    } else {
      parts[kDoc] = document_xml(annotations);
      parts[kPage].replace(parts[kPage].find("<ofd:Content>"), 13, with_page_res);
    }
    parts["Doc_0/Annots/Annotations.xml"] = "<ofd:Annotations" + kNs + ">" + c.entry + "</ofd:Annotations>";
    parts["Doc_0/Annots/Page_0/Annot.xml"] = c.file;

    const ComplianceReport report = check_ofda(package_of(parts));
    const CheckItem* refs = find_item(report, "refs-integrity");
    auto outcome = repaired(parts);
    if (c.on_second_page) {
      EXPECT_FALSE(refs->passed) << c.what;
      EXPECT_NE(refs->detail.find("引用的资源不存在: #12 的 ResourceID 15"), std::string::npos)
          << c.what << ": " << refs->detail;
      EXPECT_FALSE(outcome.has_value()) << c.what;
      continue;
    }
    EXPECT_TRUE(refs->passed) << c.what << ": " << refs->detail;
    ASSERT_TRUE(outcome.has_value()) << c.what << ": " << outcome.error().message;
    EXPECT_EQ(failed_items(outcome->after), std::vector<std::string>{}) << c.what;
    const render::Pixmap picture = first_page_picture(reread(outcome->package));
    EXPECT_TRUE(reddish(picture, 4, 4)) << c.what << ": the appearance's image is drawn ";
  }
}

// ---- the case files ---------------------------------------------------------

std::optional<OfdPackage> case_package(const char* name) {
  const auto corpus = testsupport::corpus_dir();
  if (!corpus) return std::nullopt;
  auto bytes = base::read_file(*corpus / "cases" / name);
  if (!bytes) return std::nullopt;
  auto pkg = read_package(*bytes);
  EXPECT_TRUE(pkg.has_value()) << name << ": " << (pkg ? "" : display_ofd_error(pkg.error()));
  return pkg ? std::optional<OfdPackage>(std::move(*pkg)) : std::nullopt;
}

// With a font program to embed, so that what is left to judge is the
// structure.
OfdResult<RepairOutcome> repaired_with_fallback_font(OfdPackage pkg) {
  RepairOptions options;
  options.embed_fonts = true;
  options.fix_images = true;
  options.fallback_font = base::share_bytes(fixtures::tiny_truetype(3));
  return repair_ofda(std::move(pkg), kNoFonts, options);
}

TEST(RepairCaseFiles, PagesSharingOneContentFileRepairCompliant) {
  auto pkg = case_package("pages_28.ofd");
  if (!pkg) GTEST_SKIP() << "cases/pages_28.ofd of OFD_CORPUS_DIR is not there";
  auto outcome = repaired_with_fallback_font(std::move(*pkg));
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  EXPECT_EQ(failed_items(outcome->after), std::vector<std::string>{});
  const OfdPackage back = reread(outcome->package);
  ASSERT_EQ(back.documents.at(0).root.pages.size(), 28u);
  for (const OfdPage& page : back.documents[0].root.pages) EXPECT_GT(object_count(page), 0u) << page.id.value_or(0);
}

TEST(RepairCaseFiles, AnAnnotationImageOfThePageResourcesRepairsAndIsDrawn) {
  auto pkg = case_package("annot_pageres_docdir.ofd");
  if (!pkg) GTEST_SKIP() << "cases/annot_pageres_docdir.ofd of OFD_CORPUS_DIR is not there";
  auto outcome = repaired_with_fallback_font(std::move(*pkg));
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  EXPECT_EQ(failed_items(outcome->after), std::vector<std::string>{});
  // The appearance places its black 40 mm square at (30, 40).
  const render::Pixmap picture = first_page_picture(reread(outcome->package));
  const std::size_t at = (60u * picture.width + 50u) * 4;
  ASSERT_LT(at + 3, picture.rgba.size());
  EXPECT_LT(picture.rgba[at] + picture.rgba[at + 1] + picture.rgba[at + 2], 60) << "the image is drawn";
}

// The case files' shadings through a repair that writes their page again:
// a second page entry naming the same page file makes the repair split
// and renumber it.
TEST(RepairCaseFiles, GradientAttributesOfTheCasesSurviveARepairThatRewritesThePage) {
  for (const char* name : {"axial_repeat.ofd", "radial_start.ofd"}) {
    auto pkg = case_package(name);
    if (!pkg) GTEST_SKIP() << "cases/" << name << " of OFD_CORPUS_DIR is not there";
    const std::vector<XmlElement> read = page_trees(*pkg);
    ASSERT_EQ(read.size(), 1u) << name;
    OfdPage twin = pkg->documents.at(0).root.pages.at(0);
    twin.id = 900000;
    pkg->documents[0].root.pages.push_back(std::move(twin));
    auto outcome = repaired_with_fallback_font(std::move(*pkg));
    ASSERT_TRUE(outcome.has_value()) << name << ": " << outcome.error().message;
    const std::vector<XmlElement> written = page_trees(reread(outcome->package));
    ASSERT_EQ(written.size(), 2u) << name;
    for (std::size_t i = 0; i < written.size(); ++i)
      EXPECT_EQ(testsupport::lost_gradient_attributes(read[0], written[i]), std::vector<std::string>{})
          << name << ", page " << i + 1;
  }
}

}  // namespace
}  // namespace ofd::archive::repair_content_kept_test
