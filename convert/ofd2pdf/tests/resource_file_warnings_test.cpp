// A resource file the package lacks (or cannot read) is warned on a page
// only when that page's drawing looked a resource up and did not find it:
// a page of paths that name no resource is drawn whole and says nothing,
// however many files the document names and misses. Each row is a small
// package whose Document.xml names an absent PublicRes.xml beside a
// DocumentRes.xml that is there; the objects of its pages, a template page
// and an annotation appearance name resources of either file. Every row is
// checked in the preview's drawing and in OFD to PDF.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/ofd2pdf/convert_ofd2pdf.h"
#include "core/document/package_reader.h"
#include "core/package/part_map.h"
#include "core/package/zip_package.h"
#include "render/tests/ofd_fixture.h"
#include "render/walk/render_page.h"
#include "testsupport/corpus.h"

namespace ofd::ofd2pdf::resource_file_warnings_test {
namespace {

using render_fixtures::ns;
using render_fixtures::text_part;

// IDs of the DocumentRes.xml that is there: font 30, draw parameters 31 and
// 34 (34 Relative to 20, which no file holds), picture 32, composite unit 33.
// Any other ID (20, 21) was to come from the absent PublicRes.xml.
const std::string kDocumentRes =
    ns("<ofd:Res") +
    " BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"30\" FontName=\"Helvetica\"/></ofd:Fonts>"
    "<ofd:DrawParams><ofd:DrawParam ID=\"31\" LineWidth=\"1\"/><ofd:DrawParam ID=\"34\" Relative=\"20\"/>"
    "</ofd:DrawParams>"
    "<ofd:MultiMedias><ofd:MultiMedia ID=\"32\" Type=\"Image\"><ofd:MediaFile>pic.png</ofd:MediaFile>"
    "</ofd:MultiMedia></ofd:MultiMedias>"
    "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"33\" Width=\"10\" Height=\"10\"><ofd:Content>"
    "<ofd:PathObject ID=\"40\" Boundary=\"0 0 10 10\"><ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 C"
    "</ofd:AbbreviatedData></ofd:PathObject></ofd:Content></ofd:CompositeGraphicUnit>"
    "</ofd:CompositeGraphicUnits></ofd:Res>";

std::string path_object(const char* extra = "") {
  return fmt::format(
      "<ofd:PathObject ID=\"50\" Boundary=\"10 10 30 30\"{}><ofd:FillColor Value=\"0 0 255\"/>"
      "<ofd:AbbreviatedData>M 0 0 L 30 0 L 30 30 L 0 30 C</ofd:AbbreviatedData></ofd:PathObject>",
      extra);
}

std::string text_object(int font) {
  return fmt::format(
      "<ofd:TextObject ID=\"51\" Boundary=\"10 50 80 15\" Font=\"{}\" Size=\"10\"><ofd:FillColor Value=\"0 0 0\"/>"
      "<ofd:TextCode X=\"0\" Y=\"10\">Hello</ofd:TextCode></ofd:TextObject>",
      font);
}

std::string image_object(const char* attributes) {
  return fmt::format("<ofd:ImageObject ID=\"52\" Boundary=\"40 10 20 20\" CTM=\"20 0 0 20 0 0\" {}/>", attributes);
}

const std::string kPaths = path_object() + path_object();

struct Package {
  std::vector<std::string> pages;  // each page's layer content
  std::string layer_attributes;    // of every page's layer
  std::string template_objects;    // a background template of page 1, when not empty
  std::string appearance_objects;  // a stamp annotation of page 1, when not empty
  bool document_res_xml = true;    // DocumentRes.xml as above, else not XML
  bool page_res = false;           // page 1 names a PageRes.xml the package lacks
};

std::vector<std::uint8_t> bytes_of(const Package& spec) {
  std::string pages, templates;
  if (!spec.template_objects.empty()) templates = "<ofd:TemplatePage ID=\"2\" BaseLoc=\"Tpls/Tpl_0/Content.xml\"/>";
  std::vector<render_fixtures::Part> parts = {
      text_part("OFD.xml", render_fixtures::ofd_xml()),
      text_part("Doc_0/DocumentRes.xml", spec.document_res_xml ? kDocumentRes : std::string("<ofd:Res <<")),
      {"Doc_0/Res/pic.png", render_fixtures::png_of({64, 64, 64, 255, 64, 64, 64, 255, 64, 64, 64, 255, 64, 64, 64, 255}, 2, 2)},
  };
  for (std::size_t i = 0; i < spec.pages.size(); ++i) {
    pages += fmt::format("<ofd:Page ID=\"{}\" BaseLoc=\"Pages/Page_{}/Content.xml\"/>", 10 + i, i);
    std::string head;
    if (i == 0 && !spec.template_objects.empty()) head += "<ofd:Template TemplateID=\"2\"/>";
    if (i == 0 && spec.page_res) head += "<ofd:PageRes>Pages/Page_0/PageRes.xml</ofd:PageRes>";
    parts.push_back(text_part(fmt::format("Doc_0/Pages/Page_{}/Content.xml", i),
                              ns("<ofd:Page") + ">" + head + "<ofd:Content><ofd:Layer ID=\"3\"" +
                                  spec.layer_attributes + ">" + spec.pages[i] + "</ofd:Layer></ofd:Content></ofd:Page>"));
  }
  std::string annotations;
  if (!spec.appearance_objects.empty()) {
    annotations = "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>";
    parts.push_back(text_part("Doc_0/Annots/Annotations.xml",
                              ns("<ofd:Annotations") +
                                  "><ofd:Page PageID=\"10\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>"
                                  "</ofd:Annotations>"));
    parts.push_back(text_part("Doc_0/Annots/Page_0/Annotation.xml",
                              ns("<ofd:PageAnnot") + "><ofd:Annot ID=\"8\" Type=\"Stamp\">"
                                                     "<ofd:Appearance Boundary=\"60 60 20 20\">" +
                                  spec.appearance_objects + "</ofd:Appearance></ofd:Annot></ofd:PageAnnot>"));
  }
  if (!spec.template_objects.empty())
    parts.push_back(text_part("Doc_0/Tpls/Tpl_0/Content.xml", ns("<ofd:Page") + "><ofd:Content><ofd:Layer ID=\"6\">" +
                                                                 spec.template_objects +
                                                                 "</ofd:Layer></ofd:Content></ofd:Page>"));
  parts.push_back(text_part(
      "Doc_0/Document.xml",
      ns("<ofd:Document") +
          "><ofd:CommonData><ofd:MaxUnitID>99</ofd:MaxUnitID>"
          "<ofd:PageArea><ofd:PhysicalBox>0 0 100 100</ofd:PhysicalBox></ofd:PageArea>"
          "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>" +
          templates + "</ofd:CommonData><ofd:Pages>" + pages + "</ofd:Pages>" + annotations + "</ofd:Document>"));
  PartMap map;
  for (const auto& [path, bytes] : parts) put_part(map, path, bytes);
  auto zip = write_zip_parts(map);
  EXPECT_TRUE(zip.has_value());
  return zip ? *zip : std::vector<std::uint8_t>{};
}

// The warnings about resource files, in the order given: other notices
// (a substitute font, say) are not what these rows are about.
std::vector<std::string> resource_file_warnings(const std::vector<std::string>& all) {
  std::vector<std::string> out;
  for (const std::string& w : all)
    if (w.find("页的资源文件") != std::string::npos) out.push_back(w);
  return out;
}

std::string public_res_missing(int page) {
  return fmt::format(fmt::runtime(render::kMissingResourceWarning), page, "/Doc_0/PublicRes.xml");
}

// The preview's warnings of every page, then those of OFD to PDF.
void expect_warnings(const std::vector<std::uint8_t>& bytes, const std::vector<std::string>& expected) {
  auto package = read_package(bytes);
  ASSERT_TRUE(package.has_value()) << display_ofd_error(package.error());
  std::vector<std::string> preview;
  for (std::size_t page = 0; page < package->documents[0].root.pages.size(); ++page) {
    render::RenderOptions options;
    options.warnings = std::make_shared<std::vector<std::string>>();
    auto png = render::render_page_png(*package, 0, page, options);
    ASSERT_TRUE(png.has_value()) << png.error();
    preview.insert(preview.end(), options.warnings->begin(), options.warnings->end());
  }
  EXPECT_EQ(resource_file_warnings(preview), expected) << "the preview";

  auto pdf = convert_ofd_to_pdf(bytes, Ofd2PdfOptions{});
  ASSERT_TRUE(pdf.has_value()) << display_convert_error(pdf.error());
  EXPECT_EQ(pdf->pages, package->documents[0].root.pages.size()) << "every page written";
  EXPECT_EQ(resource_file_warnings(pdf->warnings), expected) << "OFD to PDF";
}

struct Row {
  const char* what;
  Package package;
  std::vector<std::string> warnings;
};

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"paths that name no resource", {.pages = {kPaths}}, {}},
      {"two such pages", {.pages = {kPaths, kPaths}}, {}},
      {"text naming a font of the absent file", {.pages = {kPaths + text_object(20)}}, {public_res_missing(1)}},
      {"page 2 alone naming a font of the absent file", {.pages = {kPaths, text_object(20)}}, {public_res_missing(2)}},
      {"font found in the DocumentRes that is there", {.pages = {text_object(30)}}, {}},
      {"a path naming only a DrawParam of the absent file, twice",
       {.pages = {path_object(" DrawParam=\"20\"") + path_object(" DrawParam=\"20\"")}},
       {public_res_missing(1)}},
      {"DrawParam found", {.pages = {path_object(" DrawParam=\"31\"")}}, {}},
      {"the layer's DrawParam of the absent file", {.pages = {kPaths}, .layer_attributes = " DrawParam=\"20\""},
       {public_res_missing(1)}},
      {"a found DrawParam Relative to one of the absent file", {.pages = {path_object(" DrawParam=\"34\"")}},
       {public_res_missing(1)}},
      {"picture of the absent file", {.pages = {image_object("ResourceID=\"20\"")}}, {public_res_missing(1)}},
      {"picture found", {.pages = {image_object("ResourceID=\"32\"")}}, {}},
      {"picture found, its ImageMask of the absent file", {.pages = {image_object("ResourceID=\"32\" ImageMask=\"21\"")}},
       {public_res_missing(1)}},
      {"composite unit of the absent file",
       {.pages = {"<ofd:CompositeObject ID=\"53\" Boundary=\"0 0 10 10\" ResourceID=\"20\"/>"}},
       {public_res_missing(1)}},
      {"composite unit found",
       {.pages = {"<ofd:CompositeObject ID=\"53\" Boundary=\"0 0 10 10\" ResourceID=\"33\"/>"}},
       {}},
      {"video poster of the absent file",
       {.pages = {"<ofd:VideoObject ID=\"54\" Boundary=\"0 0 10 10\" ResourceID=\"32\" PosterID=\"20\"/>"}},
       {public_res_missing(1)}},
      {"template page text naming a font of the absent file", {.pages = {kPaths}, .template_objects = text_object(20)},
       {public_res_missing(1)}},
      {"template page of paths", {.pages = {kPaths}, .template_objects = kPaths}, {}},
      {"annotation appearance naming a font of the absent file",
       {.pages = {kPaths}, .appearance_objects = text_object(20)},
       {public_res_missing(1)}},
      {"DocumentRes not XML, paths only", {.pages = {kPaths}, .document_res_xml = false}, {}},
      {"DocumentRes not XML, its font missed",
       {.pages = {text_object(30)}, .document_res_xml = false},
       {public_res_missing(1),
        fmt::format(fmt::runtime(render::kUnreadableResourceWarning), 1, "/Doc_0/DocumentRes.xml")}},
      {"the page's PageRes missing too, paths only", {.pages = {kPaths}, .page_res = true}, {}},
      {"the page's PageRes missing too, a font missed",
       {.pages = {text_object(20)}, .page_res = true},
       {public_res_missing(1),
        fmt::format(fmt::runtime(render::kMissingResourceWarning), 1, "/Doc_0/Pages/Page_0/PageRes.xml")}},
  };
  return table;
}

TEST(ResourceFileWarnings, OnlyPagesThatMissedAResourceAreWarnedOfTheMissingFiles) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.what);
    expect_warnings(bytes_of(row.package), row.warnings);
  }
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Packages made by another tool: a page of one path beside an absent
// PublicRes.xml, and the same page with text in a font of that file.
TEST(ResourceFileWarnings, CaseFiles) {
  OFD_REQUIRE_CORPUS();
  const std::filesystem::path cases = *testsupport::corpus_dir() / "cases";
  struct CaseRow {
    const char* file;
    std::vector<std::string> warnings;
  };
  const CaseRow case_rows[] = {
      {"publicres_absent_paths.ofd", {}},
      {"publicres_absent_font.ofd", {public_res_missing(1)}},
  };
  for (const CaseRow& row : case_rows) {
    SCOPED_TRACE(row.file);
    const std::filesystem::path path = cases / row.file;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "case file not found: " << path;
    expect_warnings(read_file(path), row.warnings);
  }
}

}  // namespace
}  // namespace ofd::ofd2pdf::resource_file_warnings_test
