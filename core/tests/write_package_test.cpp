// write_package over packages built here: round trips, where regenerated
// parts go, what is kept byte for byte, and the locations it refuses.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/model/color.h"
#include "core/model/page_object.h"
#include "core/package/zip_package.h"
#include "core/tests/package_compare.h"
#include "core/xml/xml_reader.h"

namespace ofd::write_package_test {
namespace {

using testing_support::part_text;
using testing_support::PartList;
using testing_support::same_model;
using testing_support::zip_of;

OfdPackage read_ok(std::span<const std::uint8_t> bytes) {
  auto pkg = read_package(bytes);
  EXPECT_TRUE(pkg.has_value()) << pkg.error().message;
  return pkg ? std::move(*pkg) : OfdPackage{};
}

OfdPackage write_and_read(const OfdPackage& pkg) {
  auto bytes = write_package(pkg);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().message;
  return bytes ? read_ok(*bytes) : OfdPackage{};
}

const std::string kNs = " xmlns:ofd=\"http://www.ofdspec.org/2016\"";
const std::string kBinary("\x89PNG\r\n\x1a\n\0\xff", 10);

// Two documents: the first in Doc_0 with every list, the second with its
// Document.xml under another name in a nested folder, its signature list
// named by its Signs location.
PartList two_documents() {
  return {
      {"OFD.xml", "<ofd:OFD" + kNs +
                      " Version=\"1.1\"><ofd:DocBody><ofd:DocInfo><ofd:Title>t"
                      "</ofd:Title></ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                      "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures></ofd:DocBody>"
                      "<ofd:DocBody><ofd:DocRoot>Docs/B/Main.xml</ofd:DocRoot></ofd:DocBody>"
                      "</ofd:OFD>"},
      {"Doc_0/Document.xml",
       "<ofd:Document" + kNs +
           "><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 "
           "100 50</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" "
           "BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
           "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>"
           "<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags></ofd:Document>"},
      {"Doc_0/Pages/Page_0/Content.xml", "<ofd:Page" + kNs + "><ofd:Content/></ofd:Page>"},
      {"Doc_0/Attachs/Attachments.xml",
       "<ofd:Attachments" + kNs +
           "><ofd:Attachment ID=\"1\" Name=\"a.pdf\" Format=\"pdf\" IsEmbedded=\"true\">"
           "<ofd:FileLoc>a.pdf</ofd:FileLoc></ofd:Attachment></ofd:Attachments>"},
      {"Doc_0/Attachs/a.pdf", kBinary},
      {"Doc_0/Tags/CustomTags.xml",
       "<ofd:CustomTags" + kNs +
           "><ofd:CustomTag TypeID=\"inv\"><ofd:FileLoc>T.xml</ofd:FileLoc></ofd:CustomTag>"
           "</ofd:CustomTags>"},
      {"Doc_0/Tags/T.xml", "<Invoice>  kept as is  </Invoice>"},
      {"Doc_0/AreaHolderBlocks.xml",
       "<AreaHolderBlocks><AreaHolderBlock AreaName=\"x\" Boundary=\"1 2 3 4\"/>"
       "</AreaHolderBlocks>"},
      {"Doc_0/Signs/Signatures.xml",
       "<ofd:Signatures" + kNs +
           "><ofd:MaxSignId>1</ofd:MaxSignId><ofd:Signature ID=\"1\" Type=\"Seal\" "
           "BaseLoc=\"Sign_0/Signature.xml\"/></ofd:Signatures>"},
      {"Doc_0/Signs/Sign_0/Signature.xml",
       "<ofd:Signature" + kNs + " >  odd spacing </ofd:Signature>"},
      {"Doc_0/Signs/Sign_0/SignedValue.dat", kBinary},
      {"Docs/B/Main.xml", "<ofd:Document" + kNs +
                              "><ofd:CommonData><ofd:MaxUnitID>2</ofd:MaxUnitID></ofd:CommonData>"
                              "<ofd:Signs>Signs.xml</ofd:Signs></ofd:Document>"},
      {"Docs/B/Signs.xml", "<ofd:Signatures" + kNs +
                               "><ofd:Signature ID=\"5\" Type=\"Sign\" "
                               "BaseLoc=\"S/Signature.xml\"/></ofd:Signatures>"},
      {"Res/font.ttf", kBinary},
  };
}

TEST(WritePackage, MultiDocumentRoundTrip) {
  const PartList source = two_documents();
  OfdPackage first = read_ok(zip_of(source));
  ASSERT_EQ(first.documents.size(), 2u);

  auto written = write_package(first);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  OfdPackage second = read_ok(*written);

  // The second document's Signs location is moved into its DocBody, rooted,
  // so that the list stays where its BaseLoc entries are relative to.
  // Main.xml is otherwise unchanged, so it keeps its bytes, Signs included.
  OfdPackage expected = first;
  expected.bodies[1].signatures = "/Docs/B/Signs.xml";
  EXPECT_TRUE(same_model(second, expected));

  // Every part read is still there; parts that are not regenerated are
  // byte-identical; nothing else appears.
  std::vector<std::string> regenerated = {"OFD.xml",
                                          "Doc_0/Document.xml",
                                          "Doc_0/Pages/Page_0/Content.xml",
                                          "Doc_0/Attachs/Attachments.xml",
                                          "Doc_0/Tags/CustomTags.xml",
                                          "Doc_0/Signs/Signatures.xml",
                                          "Docs/B/Signs.xml"};
  EXPECT_EQ(second.parts.size(), source.size());
  for (const auto& [path, text] : source) {
    bool regen = std::find(regenerated.begin(), regenerated.end(), path) != regenerated.end();
    if (regen) {
      EXPECT_NE(part_text(second.parts, path), "<none>") << path;
    } else {
      EXPECT_EQ(part_text(second.parts, path), text) << path;
    }
  }

  // Written again, the model is stable and so are the bytes.
  OfdPackage third = write_and_read(second);
  EXPECT_TRUE(same_model(third, second));
  auto again = write_package(third);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *write_package(second));
}

// A write keeps the bytes of every regenerated part the model did not
// change, so the signatures over them stay valid; a part the write itself
// has to move a location out of, and a part that was edited, are written
// anew, and only they.
TEST(WritePackage, UnchangedPartsKeepTheirBytes) {
  const PartList source = two_documents();
  struct Case {
    const char* what;
    void (*edit)(OfdPackage&);
    std::vector<std::string> rewritten;  // every other part comes back byte for byte
  };
  const Case cases[] = {
      {"no edit: only the OFD.xml that now names the Signs list is rewritten",
       [](OfdPackage&) {}, {"OFD.xml"}},
      {"attachment renamed", [](OfdPackage& p) { (*p.documents[0].attachments)[0].name = "b.pdf"; },
       {"OFD.xml", "Doc_0/Attachs/Attachments.xml"}},
      {"title edited", [](OfdPackage& p) { p.bodies[0].doc_info->title = "new"; }, {"OFD.xml"}},
      {"second document's MaxUnitID raised",
       [](OfdPackage& p) { p.documents[1].root.common_data->max_unit_id = 3; },
       {"OFD.xml", "Docs/B/Main.xml"}},
      {"page object added",
       [](OfdPackage& p) {
         p.documents[0].root.pages[0].layers.push_back(Layer{});
       },
       {"OFD.xml", "Doc_0/Pages/Page_0/Content.xml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OfdPackage pkg = read_ok(zip_of(source));
    c.edit(pkg);
    OfdPackage back = write_and_read(pkg);
    for (const auto& [path, text] : source) {
      bool rewritten = std::ranges::find(c.rewritten, path) != c.rewritten.end();
      EXPECT_EQ(part_text(back.parts, path) == text, !rewritten) << path;
    }
  }
}

// A package whose skeleton does not read (built in memory) has nothing to
// keep: every regenerated part is written from the model.
TEST(WritePackage, NothingToKeepWithoutAReadablePackage) {
  OfdPackage pkg = new_package();
  put_part(pkg.parts, "Doc_0/Document.xml", std::vector<std::uint8_t>{'x'});
  OfdPackage back = write_and_read(pkg);
  EXPECT_NE(part_text(back.parts, "Doc_0/Document.xml"), "x");
}

// A value without ColorSpace is in the default colour space: the
// document's DefaultCS decides, a page's own DefaultCS for its content. A
// value of the default's kind is written in its own components (gray in one
// under a Gray default), a gray value under an RGB default in three equal
// ones, and any other names a declared space of its own kind; where the
// resources declare none, the write declares one (in PublicRes here, past
// MaxUnitID 9) and raises MaxUnitID. Read back, every value draws as it
// did: the pictures do not change.
TEST(WritePackage, ValuesFollowTheDefaultColourSpace) {
  const std::string all_spaces =
      "<ofd:ColorSpace ID=\"4\" Type=\"Gray\"/><ofd:ColorSpace ID=\"5\" Type=\"RGB\"/>"
      "<ofd:ColorSpace ID=\"6\" Type=\"GRAY\"/><ofd:ColorSpace ID=\"7\" Type=\"CMYK\"/>";
  // CMYK and Gray defaults only, and an RGB space the values cannot name.
  const std::string bare_spaces =
      "<ofd:ColorSpace ID=\"4\" Type=\"Gray\"/><ofd:ColorSpace ID=\"7\" Type=\"CMYK\"/>"
      "<ofd:ColorSpace ID=\"8\" Type=\"RGB\" Profile=\"srgb.icc\"/>";
  const ColorValue gray = color::Gray{128}, rgb = color::Rgb{1, 2, 3}, cmyk = color::Cmyk{4, 5, 6, 7};
  struct Case {
    const char* what;
    const std::string* spaces;  // the ColorSpaces of PublicRes
    const char* doc_cs;         // the document's DefaultCS text, or none
    const char* page_cs;        // the page's DefaultCS text, or none
    ColorValue value;
    const char* written;        // the Value written
    const char* space;          // the ColorSpace written, or none
    const char* declared;       // the space the write declares ("10 RGB"), or none
  };
  const Case cases[] = {
      {"gray, no default space", &all_spaces, nullptr, nullptr, gray, "128 128 128", nullptr, nullptr},
      {"gray, a Gray default", &all_spaces, "4", nullptr, gray, "128", nullptr, nullptr},
      {"gray, a default whose type is in capitals", &all_spaces, "6", nullptr, gray, "128", nullptr, nullptr},
      {"gray, an RGB default", &all_spaces, "5", nullptr, gray, "128 128 128", nullptr, nullptr},
      {"gray, a default naming no colour space", &all_spaces, "9", nullptr, gray, "128 128 128", nullptr, nullptr},
      {"gray, an RGB document, a Gray page", &all_spaces, "5", "4", gray, "128", nullptr, nullptr},
      {"gray, a Gray document, an RGB page", &all_spaces, "4", "5", gray, "128 128 128", nullptr, nullptr},
      {"gray, a CMYK default", &all_spaces, "7", nullptr, gray, "128", "4", nullptr},
      {"RGB, a CMYK default", &all_spaces, "7", nullptr, rgb, "1 2 3", "5", nullptr},
      {"RGB, a CMYK page", &all_spaces, nullptr, "7", rgb, "1 2 3", "5", nullptr},
      {"CMYK, a CMYK default", &all_spaces, "7", nullptr, cmyk, "4 5 6 7", nullptr, nullptr},
      {"RGB, a Gray default", &all_spaces, "4", nullptr, rgb, "1 2 3", "5", nullptr},
      {"CMYK, a Gray default", &all_spaces, "4", nullptr, cmyk, "4 5 6 7", "7", nullptr},
      {"RGB, a CMYK default, no plain RGB space", &bare_spaces, "7", nullptr, rgb, "1 2 3", "10", "10 RGB"},
      {"gray, a CMYK default, an RGB space with a profile beside", &bare_spaces, "7", nullptr, gray, "128", "4",
       nullptr},
  };
  for (const Case& c : cases) {
    const std::string doc_cs = c.doc_cs ? std::string("<ofd:DefaultCS>") + c.doc_cs + "</ofd:DefaultCS>" : "";
    const std::string page_cs = c.page_cs ? std::string("<ofd:DefaultCS>") + c.page_cs + "</ofd:DefaultCS>" : "";
    const PartList parts = {
        {"OFD.xml", "<ofd:OFD" + kNs + " Version=\"1.1\"><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                    "</ofd:DocBody></ofd:OFD>"},
        {"Doc_0/Document.xml", "<ofd:Document" + kNs + "><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID>"
                               "<ofd:PublicRes>PublicRes.xml</ofd:PublicRes>" + doc_cs +
                               "</ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Page_0.xml\"/></ofd:Pages>"
                               "</ofd:Document>"},
        {"Doc_0/PublicRes.xml", "<ofd:Res" + kNs + "><ofd:ColorSpaces>" + *c.spaces + "</ofd:ColorSpaces></ofd:Res>"},
        {"Doc_0/Page_0.xml", "<ofd:Page" + kNs + ">" + page_cs + "<ofd:Content><ofd:Layer ID=\"2\">"
                             "<ofd:PathObject ID=\"3\" Boundary=\"0 0 10 10\"><ofd:FillColor Value=\"0 0 0\"/>"
                             "<ofd:AbbreviatedData>M 0 0 L 5 5</ofd:AbbreviatedData></ofd:PathObject>"
                             "</ofd:Layer></ofd:Content></ofd:Page>"},
    };
    OfdPackage pkg = read_ok(zip_of(parts));
    ASSERT_EQ(pkg.documents.size(), 1u) << c.what;
    auto object_of = [](OfdPackage& p) -> PathObject* {
      OfdPage& page = p.documents[0].root.pages.at(0);
      if (page.layers.empty() || page.layers[0].blocks.empty() || page.layers[0].blocks[0].objects.empty()) return nullptr;
      return std::get_if<PathObject>(&page.layers[0].blocks[0].objects[0]);
    };
    PathObject* path = object_of(pkg);
    ASSERT_NE(path, nullptr) << c.what;
    path->props.fill_color = ColorFill(c.value);
    const OfdPackage before = pkg;
    OfdPackage back = write_and_read(pkg);
    EXPECT_TRUE(same_model(pkg, before)) << c.what;  // declaring changes a copy
    auto page_xml = parse_xml_dom(part_text(back.parts, "Doc_0/Page_0.xml"));
    ASSERT_TRUE(page_xml.has_value()) << c.what;
    const XmlElement* fill = &*page_xml;
    for (const char* name : {"Content", "Layer", "PathObject", "FillColor"}) {
      fill = find_child(*fill, name);
      if (!fill) break;
    }
    ASSERT_NE(fill, nullptr) << c.what;
    EXPECT_EQ(attr_text(*fill, "Value"), c.written) << c.what;
    EXPECT_EQ(attr_text(*fill, "ColorSpace"), c.space ? std::optional<std::string_view>(c.space) : std::nullopt)
        << c.what;
    PathObject* again = object_of(back);
    ASSERT_NE(again, nullptr) << c.what;
    // Gray in three components reads as the equal RGB.
    EXPECT_EQ(again->props.fill_color, ColorFill(*parse_color(c.written))) << c.what;
    const OfdDocument& doc = back.documents[0];
    std::string last_space;
    for (const ColorSpaceResource& r : doc.public_res->color_spaces)
      last_space = fmt::format("{} {}", r.id.value_or(0), r.space_type.value_or(""));
    if (c.declared) {
      EXPECT_EQ(last_space, c.declared) << c.what;
      EXPECT_EQ(doc.root.common_data->max_unit_id, 10u) << c.what;
    } else {
      EXPECT_EQ(doc.public_res->color_spaces.size(), c.spaces == &all_spaces ? 4u : 3u) << c.what;
      EXPECT_EQ(doc.root.common_data->max_unit_id, 9u) << c.what;
    }
  }
}

TEST(WritePackage, NewPackageRoundTrip) {
  OfdPackage pkg = new_package();
  auto bytes = write_package(pkg);
  ASSERT_TRUE(bytes.has_value());
  OfdPackage back = read_ok(*bytes);
  ASSERT_EQ(back.documents.size(), 1u);
  EXPECT_TRUE(back.documents[0].root.pages.empty());
  EXPECT_EQ(back.documents[0].root.common_data->max_unit_id, 1u);
  EXPECT_TRUE(same_model(back, pkg));
  std::vector<std::string> keys;
  for (const auto& [path, part] : back.parts) keys.push_back(path);
  EXPECT_EQ(keys, (std::vector<std::string>{"Doc_0/Document.xml", "OFD.xml"}));
  // The model handed in is not changed.
  EXPECT_TRUE(pkg.parts.empty());
}

TEST(WritePackage, PagesWithAPageFileAreReferencedFromDocumentXml) {
  OfdPackage pkg = new_package();
  std::vector<OfdPage>& pages = pkg.documents[0].root.pages;
  pages.push_back(OfdPage{.id = 1,
                          .base_loc = "Pages/Page_1/Content.xml",
                          .page_res = {{"Pages/Page_1/Res.xml", std::nullopt}},
                          .template_ids = {4},
                          .default_cs = 7,
                          .annotations_loc = "Annot_1.xml"});
  pages.push_back(OfdPage{.id = 2, .default_cs = 8});  // no page file: written inline
  OfdPackage back = write_and_read(pkg);
  ASSERT_EQ(back.documents[0].root.pages, pages);

  auto doc_xml = parse_xml_dom(part_text(back.parts, "Doc_0/Document.xml"));
  ASSERT_TRUE(doc_xml.has_value());
  const XmlElement* list = find_child(*doc_xml, "Pages");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->children.size(), 2u);
  const XmlElement& entry = list->children[0];
  // The entry is ID and BaseLoc; the rest is in the page file.
  EXPECT_EQ(entry.attributes, (std::vector<XmlAttribute>{{"ID", "1"},
                                                         {"BaseLoc", "Pages/Page_1/Content.xml"}}));
  EXPECT_TRUE(entry.children.empty());
  EXPECT_EQ(child_text(list->children[1], "DefaultCS"), "8");

  auto page_xml = parse_xml_dom(part_text(back.parts, "Doc_0/Pages/Page_1/Content.xml"));
  ASSERT_TRUE(page_xml.has_value());
  EXPECT_EQ(child_text(*page_xml, "DefaultCS"), "7");
  EXPECT_EQ(child_text(*page_xml, "PageRes"), "Pages/Page_1/Res.xml");
  EXPECT_NE(find_child(*page_xml, "Template"), nullptr);
  EXPECT_EQ(back.parts.size(), 3u);  // OFD.xml, Document.xml, one page file
}

TEST(WritePackage, ResourcesAndAnnotationsAtTheirDefaultLocations) {
  OfdPackage pkg = new_package();
  OfdDocument& doc = pkg.documents[0];
  ResourceSet fonts;
  fonts.base_loc = "Res";
  // Page ids are not positions: the default resource part follows the
  // position in the page list.
  doc.root.pages.push_back(OfdPage{.id = 9, .base_loc = "Pages/P/Content.xml"});
  doc.root.pages.push_back(OfdPage{.id = 3, .base_loc = "Pages/Q/Content.xml"});
  doc.root.pages[1].page_res = {{std::nullopt, fonts}};
  doc.root.pages.push_back(OfdPage{.id = 4, .page_res = {{"Own.xml", ResourceSet{}}}});  // inline
  doc.public_res = fonts;
  doc.document_res = ResourceSet{};
  doc.root.common_data->document_res = "Res/DocRes.xml";
  doc.annotations = std::vector<OfdAnnot>{};

  OfdPackage back = write_and_read(pkg);
  const OfdDocument& d = back.documents.at(0);
  EXPECT_TRUE(has_part(back.parts, "Doc_0/Pages/Page_2/PageRes.xml"));
  EXPECT_FALSE(has_part(back.parts, "Doc_0/Pages/Page_3/PageRes.xml"));
  EXPECT_TRUE(has_part(back.parts, "Doc_0/Own.xml"));
  EXPECT_TRUE(has_part(back.parts, "Doc_0/PublicRes.xml"));
  EXPECT_TRUE(has_part(back.parts, "Doc_0/Res/DocRes.xml"));
  EXPECT_TRUE(has_part(back.parts, "Doc_0/Annots/Annotations.xml"));
  ASSERT_EQ(d.root.pages.size(), 3u);
  EXPECT_TRUE(d.root.pages[0].page_res.empty());
  EXPECT_EQ(d.root.pages[1].page_res,
            (std::vector<PageResource>{{"Pages/Page_2/PageRes.xml", fonts}}));
  EXPECT_EQ(d.root.pages[2].page_res, (std::vector<PageResource>{{"Own.xml", ResourceSet{}}}));
  EXPECT_EQ(d.root.common_data->public_res, "PublicRes.xml");
  EXPECT_EQ(d.public_res, fonts);
  EXPECT_EQ(d.public_res_base, "/Doc_0/Res/Res.xml");
  EXPECT_EQ(d.document_res, ResourceSet{});
  EXPECT_EQ(d.root.annotations_loc, "Annots/Annotations.xml");
  EXPECT_EQ(d.annotations, std::vector<OfdAnnot>{});
  // The page file names the default PageRes it was given, in the standard's
  // form; the Document.xml entry stays a reference.
  auto page_xml = parse_xml_dom(part_text(back.parts, "Doc_0/Pages/Q/Content.xml"));
  ASSERT_TRUE(page_xml.has_value());
  EXPECT_EQ(child_text(*page_xml, "PageRes"), "Pages/Page_2/PageRes.xml");
  auto doc_xml = parse_xml_dom(part_text(back.parts, "Doc_0/Document.xml"));
  ASSERT_TRUE(doc_xml.has_value());
  EXPECT_TRUE(find_child(*doc_xml, "Pages")->children[1].children.empty());
}

TEST(WritePackage, DocumentGoesBackWhereItWasRead) {
  OfdPackage pkg = read_ok(zip_of(two_documents()));
  pkg.documents[1].root.common_data->max_unit_id = 77;
  OfdPackage back = write_and_read(pkg);
  EXPECT_EQ(back.documents[1].root.common_data->max_unit_id, 77u);
  EXPECT_EQ(back.documents[1].doc_root_path, "/Docs/B/Main.xml");
  EXPECT_FALSE(has_part(back.parts, "Docs/B/Document.xml"));
}

TEST(WritePackage, DefaultsForListsBuiltInMemory) {
  OfdPackage pkg = new_package();
  OfdDocument& doc = pkg.documents[0];
  doc.root.common_data.reset();
  doc.root.signs_loc = "Old/Signs.xml";
  doc.attachments = std::vector<Attachment>{{.name = "n", .file_loc = "n.bin"}};
  doc.custom_tags = std::vector<CustomTag>{{.type_id = "t"}};
  doc.signatures = SignatureList{.max_sign_id = 0};
  // A second document beyond the DocBody list.
  OfdDocument extra = doc;
  extra.folder = "Doc_1";
  extra.folder_path = "/Doc_1";
  extra.doc_root_path = "/Doc_1/Document.xml";
  extra.root.signs_loc.reset();
  extra.signatures = SignatureList{.max_sign_id = 5};
  pkg.documents.push_back(extra);
  const OfdDocument& first = pkg.documents[0];  // push_back moved the documents

  OfdPackage back = write_and_read(pkg);
  EXPECT_TRUE(has_part(back.parts, "Doc_0/Attachs/Attachments.xml"));
  EXPECT_TRUE(has_part(back.parts, "Doc_0/Tags/CustomTags.xml"));
  const OfdDocument& d = back.documents.at(0);
  EXPECT_EQ(d.root.attachments_loc, "Attachs/Attachments.xml");
  EXPECT_EQ(d.root.custom_tags_loc, "Tags/CustomTags.xml");
  EXPECT_EQ(d.attachments, first.attachments);
  EXPECT_EQ(d.custom_tags, first.custom_tags);
  // With no DocBody location the list goes to the model's Signs location,
  // which OFD.xml then names; Document.xml names no Signs part.
  EXPECT_FALSE(d.root.signs_loc.has_value());
  EXPECT_EQ(back.bodies.at(0).signatures, "/Doc_0/Old/Signs.xml");
  EXPECT_EQ(d.signatures, first.signatures);
  // No CommonData: the default one.
  ASSERT_TRUE(d.root.common_data.has_value());
  EXPECT_EQ(d.root.common_data->max_unit_id, 1u);
  EXPECT_EQ(d.root.common_data->page_area->physical_box, (StBox{0, 0, 210, 297}));
  // The document beyond the DocBody list puts its list at the root, where
  // no DocBody names it.
  EXPECT_EQ(back.bodies.size(), 1u);
  EXPECT_NE(part_text(back.parts, "Signatures.xml").find("<ofd:MaxSignId>5</ofd:MaxSignId>"),
            std::string::npos);
}

TEST(WritePackage, SignatureListWithoutAnyLocationGoesToTheRoot) {
  OfdPackage pkg = new_package();
  pkg.documents[0].signatures = SignatureList{.max_sign_id = 2};
  OfdPackage back = write_and_read(pkg);
  EXPECT_EQ(back.bodies.at(0).signatures, "Signatures.xml");
  EXPECT_TRUE(has_part(back.parts, "Signatures.xml"));
  EXPECT_EQ(back.documents[0].signatures, pkg.documents[0].signatures);
}

TEST(WritePackage, FoundCustomTagListStaysInPlace) {
  PartList parts = {
      {"OFD.xml", "<ofd:OFD" + kNs +
                      "><ofd:DocBody><ofd:DocRoot>Doc_0</ofd:DocRoot>"
                      "</ofd:DocBody></ofd:OFD>"},
      {"Doc_0/Document.xml", "<ofd:Document" + kNs + "/>"},
      {"Doc_0/CustomTags.xml",
       "<CustomTags><CustomTag TypeID=\"t\"><FileLoc>T.xml</FileLoc></CustomTag></CustomTags>"}};
  OfdPackage pkg = read_ok(zip_of(parts));
  ASSERT_EQ(pkg.documents[0].custom_tags_loc, "Doc_0/CustomTags.xml");
  OfdPackage back = write_and_read(pkg);
  EXPECT_FALSE(has_part(back.parts, "Doc_0/Tags/CustomTags.xml"));
  EXPECT_EQ(back.documents[0].root.custom_tags_loc, "CustomTags.xml");
  EXPECT_EQ(back.documents[0].custom_tags, pkg.documents[0].custom_tags);
}

TEST(WritePackage, LocationsThatNameNoFile) {
  struct Case {
    const char* loc;
    std::optional<std::string> stored;  // none: refused
    const char* message;
  } cases[] = {
      {"", std::nullopt, "位置 '' 不指向包内文件"},
      {".", std::nullopt, "位置 '.' 不指向包内文件"},
      {"..", std::nullopt, "位置 '..' 不指向包内文件"},
      {"../..", std::nullopt, "位置 '../..' 不指向包内文件"},
      {"Attachs/", std::nullopt, "位置 'Attachs/' 不指向包内文件"},
      {"A\\..", std::nullopt, "位置 'A\\..' 不指向包内文件"},
      {"Pages", std::nullopt, "位置 'Pages' 与包内路径 Doc_0/Pages/Page_0/Content.xml 冲突"},
      {"Document.xml/A.xml", std::nullopt,
       "位置 'Document.xml/A.xml' 与包内路径 Doc_0/Document.xml 冲突"},
      {"./X/../A.xml", "Doc_0/A.xml", ""},
      {"../../../A.xml", "A.xml", ""},
      {"Attachs\\A.xml", "Doc_0/Attachs/A.xml", ""},
  };
  for (const auto& c : cases) {
    OfdPackage pkg = new_package();
    put_part(pkg.parts, "Doc_0/Pages/Page_0/Content.xml", std::vector<std::uint8_t>{'x'});
    put_part(pkg.parts, "Doc_0/Document.xml", std::vector<std::uint8_t>{'x'});
    pkg.documents[0].attachments = std::vector<Attachment>{{.name = "a"}};
    pkg.documents[0].root.attachments_loc = c.loc;
    const OfdPackage before = pkg;
    auto bytes = write_package(pkg);
    EXPECT_TRUE(same_model(pkg, before)) << c.loc;
    if (!c.stored) {
      ASSERT_FALSE(bytes.has_value()) << c.loc;
      EXPECT_EQ(bytes.error().kind, OfdErrorKind::InvalidPackage);
      EXPECT_EQ(bytes.error().message, c.message);
      continue;
    }
    ASSERT_TRUE(bytes.has_value()) << c.loc << ": " << bytes.error().message;
    OfdPackage back = read_ok(*bytes);
    EXPECT_TRUE(has_part(back.parts, *c.stored)) << c.loc;
    EXPECT_EQ(back.documents[0].attachments, pkg.documents[0].attachments) << c.loc;
    // Only the list, Document.xml, OFD.xml and the two parts above.
    EXPECT_EQ(back.parts.size(), 4u) << c.loc;
  }
}

TEST(PutPartAtLoc, SlotAndDefault) {
  PartMap parts;
  std::optional<std::string> slot;
  ASSERT_TRUE(
      put_part_at_loc("/Doc_0/Document.xml", parts, slot, "Annots/Annotations.xml", std::nullopt));
  EXPECT_TRUE(parts.empty());
  EXPECT_FALSE(slot.has_value());
  ASSERT_TRUE(put_part_at_loc("/Doc_0/Document.xml", parts, slot, "Annots/Annotations.xml",
                              std::vector<std::uint8_t>{'a'}));
  EXPECT_EQ(slot, "Annots/Annotations.xml");
  EXPECT_EQ(part_text(parts, "Doc_0/Annots/Annotations.xml"), "a");
  slot = "/Top.xml";
  ASSERT_TRUE(
      put_part_at_loc("/Doc_0/Document.xml", parts, slot, "x.xml", std::vector<std::uint8_t>{'b'}));
  EXPECT_EQ(part_text(parts, "Top.xml"), "b");
  EXPECT_EQ(slot, "/Top.xml");
  slot = "..";
  EXPECT_FALSE(
      put_part_at_loc("/Doc_0/Document.xml", parts, slot, "x.xml", std::vector<std::uint8_t>{'c'}));
  EXPECT_EQ(slot, "..");
  EXPECT_EQ(parts.size(), 2u);
}

}  // namespace
}  // namespace ofd::write_package_test
