// write_package on packages as other producers make them: parts shared
// between records, locations this writer would not write, page files that
// do not read, page resources in the standard's child form, and archive
// entries compressed in other ways. What the model did not change goes out
// as it came in; what it changed is written, and reads back.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/model/resource_lookup.h"
#include "core/package/zip_package.h"
#include "core/package/zip_reader.h"
#include "core/tests/package_compare.h"
#include "core/tests/zip_test_archive.h"
#include "core/xml/xml_reader.h"

namespace ofd::write_package_foreign_test {
namespace {

using testing_support::part_text;
using testing_support::PartList;
using testing_support::zip_of;

const std::string kNs = " xmlns:ofd=\"http://www.ofdspec.org/2016\"";

std::string ofd_xml() {
  return "<ofd:OFD" + kNs +
         " Version=\"1.0\"><ofd:DocBody><ofd:DocInfo><ofd:Title>t</ofd:Title></ofd:DocInfo>"
         "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
}

std::string document_xml(const std::string& pages) {
  return "<ofd:Document" + kNs +
         "><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 "
         "210 297</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>" +
         pages + "</ofd:Pages></ofd:Document>";
}

std::string page_xml(const std::string& body) {
  return "<ofd:Page" + kNs + ">" + body + "</ofd:Page>";
}

const std::string kLayer =
    "<ofd:Content><ofd:Layer ID=\"2\"><ofd:PathObject ID=\"3\" Boundary=\"0 0 10 10\">"
    "<ofd:AbbreviatedData>M 0 0 L 10 10</ofd:AbbreviatedData></ofd:PathObject></ofd:Layer>"
    "</ofd:Content>";

PartList package_with(const std::string& pages, PartList more) {
  PartList parts = {{"OFD.xml", ofd_xml()}, {"Doc_0/Document.xml", document_xml(pages)}};
  parts.insert(parts.end(), more.begin(), more.end());
  return parts;
}

OfdPackage read_ok(std::span<const std::uint8_t> bytes) {
  auto pkg = read_package(bytes);
  EXPECT_TRUE(pkg.has_value()) << display_ofd_error(pkg.error());
  return pkg ? std::move(*pkg) : OfdPackage{};
}

ziptest::RawEntry bzip2_entry(std::string name, std::string_view content) {
  ziptest::RawEntry e = ziptest::stored(std::move(name), content);
  unsigned int len = static_cast<unsigned int>(content.size() + 600);
  std::vector<std::uint8_t> out(len);
  std::string source(content);
  BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &len, source.data(),
                           static_cast<unsigned int>(source.size()), 9, 0, 0);
  out.resize(len);
  e.data = std::move(out);
  e.method = 12;
  return e;
}

void edit_title(OfdPackage& p) {
  p.bodies[0].doc_info->title = "new";
}

void add_layer_to_first_page(OfdPackage& p) {
  p.documents[0].root.pages[0].layers.push_back(Layer{.id = 8});
}

// Records of the package as read that name one part, and a location that
// read fine but that the writer would refuse to write: a write that does
// not change them keeps them, and one that changes a sharer writes it once.
TEST(WriteForeignPackage, SharedPartsAndUnwritableLocationsAreKept) {
  struct Case {
    const char* what;
    PartList parts;
    std::function<void(OfdPackage&)> edit;
    std::vector<std::string> rewritten;  // every other part comes back byte for byte
    std::size_t first_page_layers;       // after reading the written package back
  };
  const std::string shared_pages =
      "<ofd:Page ID=\"1\" BaseLoc=\"Pages/P/Content.xml\"/>"
      "<ofd:Page ID=\"2\" BaseLoc=\"Pages/P/Content.xml\"/>";
  const PartList shared =
      package_with(shared_pages, {{"Doc_0/Pages/P/Content.xml", page_xml(kLayer)}});
  // The same, the entries giving the two pages areas of their own.
  auto area = [](int side) {
    return "<ofd:Area><ofd:PhysicalBox>0 0 " + std::to_string(side) + " " + std::to_string(side) +
           "</ofd:PhysicalBox></ofd:Area>";
  };
  const PartList shared_areas =
      package_with("<ofd:Page ID=\"1\" BaseLoc=\"Pages/P/Content.xml\">" + area(10) +
                       "</ofd:Page>"
                       "<ofd:Page ID=\"2\" BaseLoc=\"Pages/P/Content.xml\">" +
                       area(20) + "</ofd:Page>",
                   {{"Doc_0/Pages/P/Content.xml", page_xml(kLayer)}});
  const auto add_layer_to_both = [](OfdPackage& p) {
    for (OfdPage& page : p.documents[0].root.pages) page.layers.push_back(Layer{.id = 8});
  };
  // A page whose PageRes is its own content file: read as a page and, whatever
  // its root, as a (then empty) resource file.
  const PartList page_as_res = package_with(
      "<ofd:Page ID=\"1\" BaseLoc=\"Pages/P/Content.xml\"/>",
      {{"Doc_0/Pages/P/Content.xml",
        "<ofd:Page" + kNs + " PageRes=\"Pages/P/Content.xml\">" + kLayer + "</ofd:Page>"}});
  const PartList control_char =
      package_with("<ofd:Page ID=\"1\" BaseLoc=\"Pages/P\x01/Content.xml\"/>",
                   {{"Doc_0/Pages/P\x01/Content.xml", page_xml(kLayer)}});
  const Case cases[] = {
      {"two pages share a content file, title edited", shared, edit_title, {"OFD.xml"}, 1},
      {"two pages share a content file, the first page edited",
       shared,
       add_layer_to_first_page,
       {"Doc_0/Pages/P/Content.xml"},
       2},
      {"a page names its content file as its PageRes, title edited",
       page_as_res,
       edit_title,
       {"OFD.xml"},
       1},
      {"a page and its PageRes in one file, the page edited",
       page_as_res,
       add_layer_to_first_page,
       {"Doc_0/Pages/P/Content.xml"},
       2},
      {"a control character in a BaseLoc, title edited", control_char, edit_title, {"OFD.xml"}, 1},
      {"two pages of their own areas share a file, title edited",
       shared_areas,
       edit_title,
       {"OFD.xml"},
       1},
      {"two pages of their own areas share a file, both edited alike",
       shared_areas,
       add_layer_to_both,
       {"Doc_0/Pages/P/Content.xml"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OfdPackage pkg = read_ok(zip_of(c.parts));
    c.edit(pkg);
    auto bytes = write_package(pkg);
    ASSERT_TRUE(bytes.has_value()) << display_ofd_error(bytes.error());
    OfdPackage back = read_ok(*bytes);
    for (const auto& [path, text] : c.parts) {
      const bool rewritten = std::ranges::find(c.rewritten, path) != c.rewritten.end();
      EXPECT_EQ(part_text(back.parts, path) == text, !rewritten) << path;
    }
    EXPECT_EQ(back.parts.size(), pkg.parts.size()) << "one part per path, nothing added";
    const auto& pages = back.documents[0].root.pages;
    ASSERT_EQ(pages.size(), pkg.documents[0].root.pages.size());
    EXPECT_EQ(pages[0].layers.size(), c.first_page_layers);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(pages[i].base_loc, pkg.documents[0].root.pages[i].base_loc) << "page " << i;
      EXPECT_EQ(pages[i].layers, pages[0].layers) << "page " << i << " names the same file";
      EXPECT_EQ(pages[i].area, pkg.documents[0].root.pages[i].area) << "page " << i;
    }
  }
}

// A page file that is there but does not read is tolerated as its entry,
// marked unread; no write ever replaces its bytes, whatever was edited.
TEST(WriteForeignPackage, UnreadPageFilesKeepTheirBytes) {
  std::string deep;
  for (int i = 0; i < 130; ++i) deep += "<ofd:PageBlock>";
  struct Case {
    const char* what;
    std::string page;
    const char* reason;
  };
  const Case cases[] = {
      {"nested deeper than the reader goes", page_xml("<ofd:Content><ofd:Layer>" + deep),
       "XML 错误: XML 嵌套超过 128 层"},
      {"a malformed element name", page_xml("<ofd:Content><ofd:Layer/ ID=\"1\"/></ofd:Content>"),
       "XML 错误: syntax error: invalid character `/` in tag name `ofd:Layer/`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PartList parts = package_with(
        "<ofd:Page ID=\"1\" BaseLoc=\"Pages/P0/Content.xml\"/>"
        "<ofd:Page ID=\"2\" BaseLoc=\"Pages/P1/Content.xml\"/>",
        {{"Doc_0/Pages/P0/Content.xml", c.page}, {"Doc_0/Pages/P1/Content.xml", page_xml(kLayer)}});
    OfdPackage pkg = read_ok(zip_of(parts));
    const OfdPage& unread = pkg.documents[0].root.pages[0];
    ASSERT_TRUE(unread.unread.has_value());
    EXPECT_TRUE(unread.unread->starts_with(c.reason)) << *unread.unread;
    EXPECT_TRUE(unread.layers.empty());
    EXPECT_FALSE(pkg.documents[0].root.pages[1].unread.has_value());

    for (const auto& edit : std::vector<std::function<void(OfdPackage&)>>{
             edit_title, add_layer_to_first_page,
             [](OfdPackage& p) { p.documents[0].root.pages[1].layers.clear(); }}) {
      OfdPackage edited = pkg;
      edit(edited);
      auto bytes = write_package(edited);
      ASSERT_TRUE(bytes.has_value()) << display_ofd_error(bytes.error());
      OfdPackage back = read_ok(*bytes);
      EXPECT_EQ(part_text(back.parts, "Doc_0/Pages/P0/Content.xml"), c.page);
      EXPECT_EQ(back.documents[0].root.pages[0].unread, unread.unread);
    }
  }
}

// PageRes as child elements, the standard's form, any number of them: each
// file is read, its fonts are found, and a write gives them back.
TEST(WriteForeignPackage, PageResourceChildrenAreReadAndWrittenBack) {
  auto res = [](const std::string& fonts) {
    return "<ofd:Res" + kNs + " BaseLoc=\"Res\"><ofd:Fonts>" + fonts + "</ofd:Fonts></ofd:Res>";
  };
  const std::string page = page_xml(
      "<ofd:Template TemplateID=\"5\"/><ofd:PageRes>Pages/P/R1.xml</ofd:PageRes>"
      "<ofd:PageRes> Pages/P/R2.xml </ofd:PageRes><ofd:Area><ofd:PhysicalBox>0 0 10 10"
      "</ofd:PhysicalBox></ofd:Area>" +
      kLayer);
  const PartList parts = package_with(
      "<ofd:Page ID=\"1\" BaseLoc=\"Pages/P/Content.xml\"/>"
      "<ofd:Page ID=\"2\" PageRes=\"Pages/P/R1.xml\"/>",  // the attribute form, inline page
      {{"Doc_0/Pages/P/Content.xml", page},
       {"Doc_0/Pages/P/R1.xml",
        res("<ofd:Font ID=\"3\" FontName=\"A\"/><ofd:Font ID=\"5\" FontName=\"early\"/>")},
       {"Doc_0/Pages/P/R2.xml",
        res("<ofd:Font ID=\"4\" FontName=\"B\"><ofd:FontFile>b.ttf</ofd:FontFile></ofd:Font>"
            "<ofd:Font ID=\"5\" FontName=\"late\"/>")}});
  OfdPackage pkg = read_ok(zip_of(parts));
  const OfdDocument& doc = pkg.documents[0];
  const OfdPage& first = doc.root.pages[0];
  ASSERT_EQ(first.page_res.size(), 2u);
  EXPECT_EQ(first.page_res[1].loc, "Pages/P/R2.xml");
  ASSERT_TRUE(first.page_res[0].resources && first.page_res[1].resources);
  const ResourceScope scope = resource_scope_of(doc, &first);
  ASSERT_NE(lookup_font(scope, 3), nullptr);
  EXPECT_EQ(lookup_font(scope, 5)->font_name, "late");  // the later file wins
  EXPECT_EQ(lookup_font_file(scope, 4), "/Doc_0/Pages/P/Res/b.ttf");
  ASSERT_EQ(doc.root.pages[1].page_res.size(), 1u);
  EXPECT_TRUE(doc.root.pages[1].page_res[0].resources.has_value());

  // A plain write keeps the page file; an edited page is written with its
  // PageRes children in the standard's place and reads back the same.
  auto plain = write_package(pkg);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(part_text(read_ok(*plain).parts, "Doc_0/Pages/P/Content.xml"), page);
  OfdPackage edited = pkg;
  edited.documents[0].root.pages[0].layers[0].id = 7;
  auto bytes = write_package(edited);
  ASSERT_TRUE(bytes.has_value()) << display_ofd_error(bytes.error());
  OfdPackage back = read_ok(*bytes);
  EXPECT_EQ(back.documents[0].root.pages, edited.documents[0].root.pages);
  auto written = parse_xml_dom(part_text(back.parts, "Doc_0/Pages/P/Content.xml"));
  ASSERT_TRUE(written.has_value());
  std::vector<std::string> names;
  for (const XmlElement& child : written->children) names.push_back(child.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Template", "PageRes", "PageRes", "Area", "Content"}));
}

// The archive a write makes: an unchanged entry that was stored or deflated
// is copied as it was (its method, compressed bytes and CRC), whatever
// compressor made it; a changed part, and a part of another method, is
// compressed here.
TEST(WriteForeignPackage, UnchangedEntriesAreCopiedNotCompressedAgain) {
  using ziptest::RawEntry;
  const PartList texts = package_with("<ofd:Page ID=\"1\" BaseLoc=\"Pages/P/Content.xml\"/>",
                                      {{"Doc_0/Pages/P/Content.xml", page_xml(kLayer)}});
  std::vector<RawEntry> entries;
  for (const auto& [path, text] : texts) {
    RawEntry e = ziptest::deflated(path, text);
    e.data = ziptest::raw_deflate(ziptest::bytes_of(text), 1);  // not our level
    entries.push_back(std::move(e));
  }
  entries.push_back(ziptest::stored("Doc_0/Stored.xml", "<a/>"));
  entries.push_back(bzip2_entry("Doc_0/Bz.xml", "bzip2 content"));
  // A deflate stream with a byte after its end: its bytes are not a copy of
  // the content alone.
  RawEntry tail = ziptest::deflated("Doc_0/Tail.xml", "tail");
  tail.data.push_back(0x00);
  entries.push_back(tail);
  const std::vector<std::uint8_t> source = ziptest::build_archive(entries);

  auto entry_data = [](std::span<const std::uint8_t> archive) {
    std::map<std::string, std::pair<std::uint16_t, std::vector<std::uint8_t>>> out;
    auto reader = ZipReader::open(archive);
    EXPECT_TRUE(reader.has_value());
    if (!reader) return out;
    for (std::size_t i = 0; i < reader->entries().size(); ++i) {
      auto data = reader->open_entry(i);
      if (!data) continue;
      out[data->entry->name] = {
          data->entry->method,
          std::vector<std::uint8_t>(data->compressed.begin(), data->compressed.end())};
    }
    return out;
  };
  const auto before = entry_data(source);

  OfdPackage pkg = read_ok(source);
  edit_title(pkg);
  auto bytes = write_package(pkg);
  ASSERT_TRUE(bytes.has_value());
  const auto after = entry_data(*bytes);
  for (const char* copied :
       {"Doc_0/Document.xml", "Doc_0/Pages/P/Content.xml", "Doc_0/Stored.xml"}) {
    EXPECT_EQ(after.at(copied), before.at(copied)) << copied;
  }
  EXPECT_EQ(after.at("Doc_0/Stored.xml").first, 0) << "stored as it was, though XML";
  for (const char* compressed : {"OFD.xml", "Doc_0/Tail.xml", "Doc_0/Bz.xml"}) {
    EXPECT_EQ(after.at(compressed).first, 8) << compressed;
    EXPECT_NE(after.at(compressed).second, before.at(compressed).second) << compressed;
  }
  // Whatever was copied reads back to the same content.
  OfdPackage back = read_ok(*bytes);
  for (const auto& [path, part] : pkg.parts) {
    if (path == "OFD.xml") continue;  // edited
    EXPECT_EQ(part_text(back.parts, path), part_text(pkg.parts, path)) << path;
  }
  // The same write twice gives the same bytes.
  EXPECT_EQ(*write_package(pkg), *bytes);
}

}  // namespace
}  // namespace ofd::write_package_foreign_test
