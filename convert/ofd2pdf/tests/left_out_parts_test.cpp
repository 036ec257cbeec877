// A page that needs a part it cannot draw from says so: the preview's
// drawing and the PDF conversion each give one warning that names the part
// (a template page, an annotation index or file, a resource file, a
// picture missing or not readable; a template page, PageBlock or Appearance
// whose objects do not parse), and the page is still drawn and the file
// still written. Each row takes one part away from, or spoils one part of,
// a package whose page needs them all.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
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

namespace ofd::ofd2pdf::left_out_parts_test {
namespace {

using render_fixtures::ns;

// Must stay above kBadObject, whose initialiser reads it: objects of one source file are
// initialised in the order they are defined.
const std::string kSquare = "<ofd:AbbreviatedData>M 0 0 L 20 0 L 20 20 L 0 20 C</ofd:AbbreviatedData>";
// Objects that do not parse: a Fill that is no boolean.
const std::string kBadObject =
    "<ofd:PathObject ID=\"90\" Boundary=\"0 0 20 20\" Fill=\"maybe\">" + kSquare + "</ofd:PathObject>";

// `extra` is pasted straight after the closing quote of Boundary, so it has to bring its own
// leading space, as in " DrawParam=...".
std::string path_object(int id, const char* boundary, const char* extra = "") {
  return fmt::format("<ofd:PathObject ID=\"{}\" Boundary=\"{}\"{}>{}</ofd:PathObject>", id, boundary, extra, kSquare);
}

// The page block and the appearance are filled separately, so that a row can spoil one and leave
// the other drawable. The start tag from ns() is left open, and the caller adds further attributes
// or the closing bracket.
std::string annotation_file(const std::string& block, const std::string& appearance) {
  return ns("<ofd:PageAnnot") + "><ofd:PageBlock>" + block + "</ofd:PageBlock>" +
         "<ofd:Annot ID=\"8\" Type=\"Stamp\"><ofd:Appearance Boundary=\"60 60 20 20\">" + appearance +
         "</ofd:Appearance></ofd:Annot></ofd:PageAnnot>";
}

// Shared by the good template page and the spoiled one, so that the two differ in their objects
// alone.
std::string template_page(const std::string& objects) {
  return ns("<ofd:Page") + "><ofd:Content><ofd:Layer ID=\"6\">" + objects + "</ofd:Layer></ofd:Content></ofd:Page>";
}

// A page drawn from every kind of part: a template page, a draw parameter
// in each of the three resource files, a picture, an annotation file with a
// page block and an appearance.
PartMap whole_package() {
  using render_fixtures::text_part;
  // The locations are relative to the document's folder: Tpls/Tpl_0/Content.xml is the part
  // Doc_0/Tpls/Tpl_0/Content.xml. They must match the part names listed below, or the untouched
  // package would itself give warnings.
  const std::string document =
      ns("<ofd:Document") +
      "><ofd:CommonData><ofd:MaxUnitID>99</ofd:MaxUnitID>"
      "<ofd:PageArea><ofd:PhysicalBox>0 0 100 100</ofd:PhysicalBox></ofd:PageArea>"
      "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>"
      "<ofd:TemplatePage ID=\"2\" BaseLoc=\"Tpls/Tpl_0/Content.xml\"/></ofd:CommonData>"
      "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
      "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations></ofd:Document>";
  // Each resource file is needed by one object: draw parameter 10 is in PublicRes, picture 11 in
  // DocumentRes and draw parameter 12 in PageRes. Without such a use, a row that takes a resource
  // file away would not be testing a part the page needs.
  const std::string page =
      ns("<ofd:Page") +
      "><ofd:Template TemplateID=\"2\"/><ofd:PageRes>Pages/Page_0/PageRes.xml</ofd:PageRes>"
      "<ofd:Content><ofd:Layer ID=\"3\">" +
      path_object(4, "10 10 20 20", " DrawParam=\"10\"") + path_object(5, "10 40 20 20", " DrawParam=\"12\"") +
      "<ofd:ImageObject ID=\"9\" Boundary=\"40 10 20 20\" CTM=\"20 0 0 20 0 0\" ResourceID=\"11\"/>"
      "</ofd:Layer></ofd:Content></ofd:Page>";
  auto draw_param = [](int id) {
    return fmt::format("<ofd:DrawParams><ofd:DrawParam ID=\"{}\" LineWidth=\"1\"/></ofd:DrawParams>", id);
  };
  // Two names are put together from more than one file. The picture is the BaseLoc "Res" of
  // DocumentRes plus "pic.png", so Doc_0/Res/pic.png; the annotation file is relative to the
  // folder of its index, so Doc_0/Annots/Page_0/Annotation.xml.
  const std::vector<render_fixtures::Part> parts = {
      text_part("OFD.xml", render_fixtures::ofd_xml()),
      text_part("Doc_0/Document.xml", document),
      text_part("Doc_0/PublicRes.xml", ns("<ofd:Res") + " BaseLoc=\"Res\">" + draw_param(10) + "</ofd:Res>"),
      text_part("Doc_0/DocumentRes.xml",
                ns("<ofd:Res") + " BaseLoc=\"Res\"><ofd:MultiMedias><ofd:MultiMedia ID=\"11\" Type=\"Image\">"
                                 "<ofd:MediaFile>pic.png</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias></ofd:Res>"),
      {"Doc_0/Res/pic.png", render_fixtures::png_of({64, 64, 64, 255, 64, 64, 64, 255, 64, 64, 64, 255, 64, 64, 64, 255}, 2, 2)},
      text_part("Doc_0/Pages/Page_0/Content.xml", page),
      text_part("Doc_0/Pages/Page_0/PageRes.xml", ns("<ofd:Res") + ">" + draw_param(12) + "</ofd:Res>"),
      text_part("Doc_0/Tpls/Tpl_0/Content.xml", template_page(path_object(7, "0 0 100 5"))),
      text_part("Doc_0/Annots/Annotations.xml",
                ns("<ofd:Annotations") +
                    "><ofd:Page PageID=\"1\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>"
                    "</ofd:Annotations>"),
      text_part("Doc_0/Annots/Page_0/Annotation.xml",
                annotation_file(path_object(20, "70 10 20 20"), path_object(21, "0 0 20 20"))),
  };
  PartMap map;
  for (const auto& [path, bytes] : parts) put_part(map, path, bytes);
  return map;
}

// The rows use this on paths that whole_package has already filled, so the new text has to take
// the place of the old part.
void put_text(PartMap& parts, const std::string& path, const std::string& text) {
  put_part(parts, path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// One defect and the warning it must cause, the same for the preview and for the PDF.
struct Row {
  const char* what;
  // Changes the fresh package in place, before it is zipped.
  std::function<void(PartMap&)> defect;
  // Filled with the page number and then `path`, so a template needs places for these two.
  const char* warning;  // the template of the one warning; null: none
  // Written with a leading slash, which the part names used by the defects do not have. Not read
  // when `warning` is null.
  const char* path;     // the part it names
  // Given a default so that just the row that turns annotations off has to state it.
  bool annotations = true;  // annotations drawn
};

// A second "<" inside a start tag is not well-formed XML. The part is there but cannot be read,
// which must give another warning than a missing part.
const char* const kNotXml = "<ofd:Page <<";

// The first row is the control: the whole package gives no warning, so a warning in a later row
// comes from its defect. The DocumentRes row also leaves picture 11 without its definition, and
// still one warning is expected, for the resource file and not for the picture.
const Row kRows[] = {
    {"nothing missing", [](PartMap&) {}, nullptr, ""},
    {"template page file missing", [](PartMap& p) { remove_part(p, "Doc_0/Tpls/Tpl_0/Content.xml"); },
     render::kMissingTemplateWarning, "/Doc_0/Tpls/Tpl_0/Content.xml"},
    {"template page file not XML", [](PartMap& p) { put_text(p, "Doc_0/Tpls/Tpl_0/Content.xml", kNotXml); },
     render::kUnreadableTemplateWarning, "/Doc_0/Tpls/Tpl_0/Content.xml"},
    {"template page whose objects do not parse",
     [](PartMap& p) { put_text(p, "Doc_0/Tpls/Tpl_0/Content.xml", template_page(kBadObject)); },
     render::kUnparsedTemplateWarning, "/Doc_0/Tpls/Tpl_0/Content.xml"},
    {"annotation index missing", [](PartMap& p) { remove_part(p, "Doc_0/Annots/Annotations.xml"); },
     render::kMissingAnnotationWarning, "/Doc_0/Annots/Annotations.xml"},
    {"annotation index not XML", [](PartMap& p) { put_text(p, "Doc_0/Annots/Annotations.xml", kNotXml); },
     render::kUnreadableAnnotationWarning, "/Doc_0/Annots/Annotations.xml"},
    {"annotation file missing", [](PartMap& p) { remove_part(p, "Doc_0/Annots/Page_0/Annotation.xml"); },
     render::kMissingAnnotationWarning, "/Doc_0/Annots/Page_0/Annotation.xml"},
    {"annotation file not XML", [](PartMap& p) { put_text(p, "Doc_0/Annots/Page_0/Annotation.xml", kNotXml); },
     render::kUnreadableAnnotationWarning, "/Doc_0/Annots/Page_0/Annotation.xml"},
    {"annotations not drawn do not need their files",
     [](PartMap& p) { remove_part(p, "Doc_0/Annots/Page_0/Annotation.xml"); }, nullptr, "", false},
    {"annotation PageBlock whose objects do not parse",
     [](PartMap& p) {
       // The appearance stays good, so the one warning can only come from the page block.
       put_text(p, "Doc_0/Annots/Page_0/Annotation.xml", annotation_file(kBadObject, path_object(21, "0 0 20 20")));
     },
     render::kUnparsedAnnotationBlockWarning, "/Doc_0/Annots/Page_0/Annotation.xml"},
    {"annotation Appearance whose objects do not parse",
     [](PartMap& p) {
       // The reverse of the row before: the block parses and the appearance does not.
       put_text(p, "Doc_0/Annots/Page_0/Annotation.xml", annotation_file(path_object(20, "70 10 20 20"), kBadObject));
     },
     render::kUnparsedAppearanceWarning, "/Doc_0/Annots/Page_0/Annotation.xml"},
    {"PublicRes missing", [](PartMap& p) { remove_part(p, "Doc_0/PublicRes.xml"); }, render::kMissingResourceWarning,
     "/Doc_0/PublicRes.xml"},
    {"DocumentRes not XML", [](PartMap& p) { put_text(p, "Doc_0/DocumentRes.xml", kNotXml); },
     render::kUnreadableResourceWarning, "/Doc_0/DocumentRes.xml"},
    {"the page's PageRes missing", [](PartMap& p) { remove_part(p, "Doc_0/Pages/Page_0/PageRes.xml"); },
     render::kMissingResourceWarning, "/Doc_0/Pages/Page_0/PageRes.xml"},
    {"picture missing", [](PartMap& p) { remove_part(p, "Doc_0/Res/pic.png"); }, render::kMissingImageWarning,
     "/Doc_0/Res/pic.png"},
    {"picture that does not decode", [](PartMap& p) { put_text(p, "Doc_0/Res/pic.png", "\x89PNG but no more"); },
     render::kUnreadableImageWarning, "/Doc_0/Res/pic.png"},
};

TEST(LeftOutParts, EachPartAPageNeededAndCouldNotDrawIsOneWarningNamingIt) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    // Built anew for each row, so that no defect carries over to the next.
    PartMap parts = whole_package();
    row.defect(parts);
    auto bytes = write_zip_parts(parts);
    ASSERT_TRUE(bytes.has_value());
    std::vector<std::string> expected;
    // The template is picked at run time, so fmt cannot check it while compiling and needs
    // fmt::runtime. The page number is 1 although the drawing below is asked for index 0: warnings
    // count pages from one.
    if (row.warning) expected.push_back(fmt::format(fmt::runtime(row.warning), 1, row.path));

    // The preview's drawing.
    auto package = read_package(*bytes);
    // Opening must succeed even with a part gone or spoiled; the defect is to show up as a warning
    // and not as an error here.
    ASSERT_TRUE(package.has_value()) << display_ofd_error(package.error());
    render::RenderOptions options;
    // A new list for each row, shared with the drawing, which adds its warnings to it.
    options.warnings = std::make_shared<std::vector<std::string>>();
    options.draw_annotations = row.annotations;
    auto png = render::render_page_png(*package, 0, 0, options);
    ASSERT_TRUE(png.has_value()) << png.error();
    // The whole list is compared, so a repeated warning or an additional one fails as well as an
    // absent one.
    EXPECT_EQ(*options.warnings, expected) << "the preview";

    // OFD to PDF: the file is written, with the same warning.
    Ofd2PdfOptions convert_options;
    // Set like the preview's option; otherwise the row with annotations turned off would expect
    // different warnings from the two.
    convert_options.include_annotations = row.annotations;
    // Starts again from the zipped bytes and not from the package opened above, so the conversion
    // has to find the defect by itself.
    auto pdf = convert_ofd_to_pdf(*bytes, convert_options);
    ASSERT_TRUE(pdf.has_value()) << display_convert_error(pdf.error());
    // The page is kept in the file in spite of the part that was left out.
    EXPECT_EQ(pdf->pages, 1u);
    EXPECT_EQ(pdf->warnings, expected) << "OFD to PDF";
  }
}

}  // namespace
}  // namespace ofd::ofd2pdf::left_out_parts_test
