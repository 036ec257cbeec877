// How a written package lays out its annotations: an index in the older
// form (one "Annot" entry and one part per annotation) goes out as the
// standard's "Page" entries with one "PageAnnot" part per page, and reads
// back to the same annotations; what cannot be carried over keeps the
// older form, which still reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/model/annotation.h"
#include "core/tests/package_compare.h"
#include "core/xml/xml_reader.h"

namespace ofd::write_package_annotations_test {
namespace {

using testing_support::part_text;
using testing_support::PartList;
using testing_support::zip_of;

const std::string kNs = " xmlns:ofd=\"http://www.ofdspec.org/2016\"";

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

std::string path_object(int id, const char* box) {
  return "<ofd:PathObject ID=\"" + std::to_string(id) + "\" Boundary=\"" + box +
         "\" AbbreviatedData=\"M 0 0 L 5 5\"/>";
}

// A package as older builds wrote it: two pages (IDs 5 and 6), an index
// of "Annot" entries, one part per annotation rooted "Annot" with
// "PageBlock" children in page coordinates.
PartList older_layout(const std::string& index_entries, const PartList& annot_parts) {
  PartList parts = {
      {"OFD.xml", "<ofd:OFD" + kNs +
                      " Version=\"1.1\"><ofd:DocBody><ofd:DocInfo><ofd:ModDate>2024-02-03"
                      "</ofd:ModDate></ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                      "</ofd:DocBody></ofd:OFD>"},
      {"Doc_0/Document.xml",
       "<ofd:Document" + kNs +
           "><ofd:CommonData><ofd:MaxUnitID>20</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 "
           "210 297</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>"
           "<ofd:Page ID=\"5\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
           "<ofd:Page ID=\"6\" BaseLoc=\"Pages/Page_1/Content.xml\"/></ofd:Pages>"
           "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations></ofd:Document>"},
      {"Doc_0/Pages/Page_0/Content.xml", "<ofd:Page" + kNs + "><ofd:Content/></ofd:Page>"},
      {"Doc_0/Pages/Page_1/Content.xml", "<ofd:Page" + kNs + "><ofd:Content/></ofd:Page>"},
      {"Doc_0/Annots/Annotations.xml", "<ofd:Annotations" + kNs + ">" + index_entries + "</ofd:Annotations>"},
  };
  parts.insert(parts.end(), annot_parts.begin(), annot_parts.end());
  return parts;
}

std::string block_part(const std::string& objects) {
  return "<ofd:Annot" + kNs + "><ofd:PageBlock>" + objects + "</ofd:PageBlock></ofd:Annot>";
}

// The objects of all groups, nested blocks opened: what gets drawn, in order.
std::vector<PageObject> flat(const std::vector<AnnotObjectGroup>& groups) {
  std::vector<PageObject> out;
  const auto walk = [&](const auto& self, const std::vector<PageObject>& objects) -> void {
    for (const PageObject& o : objects) {
      if (const auto* block = std::get_if<PageBlock>(&o)) {
        self(self, block->objects);
      } else {
        out.push_back(o);
      }
    }
  };
  for (const AnnotObjectGroup& g : groups) walk(walk, g);
  return out;
}

std::vector<PageObject> objects_of(const std::string& part) {
  auto root = parse_xml_dom(part);
  EXPECT_TRUE(root.has_value());
  auto groups = root ? collect_annot_appearance(*root) : OfdResult<std::vector<AnnotObjectGroup>>{};
  EXPECT_TRUE(groups.has_value());
  return groups ? flat(*groups) : std::vector<PageObject>{};
}

std::vector<PageAnnotEntry> page_annots(const PartMap& parts, const std::string& path) {
  auto root = parse_xml_dom(part_text(parts, path));
  EXPECT_TRUE(root.has_value()) << path;
  if (!root) return {};
  EXPECT_EQ(root->name, "PageAnnot");
  auto entries = parse_page_annot(*root);
  EXPECT_TRUE(entries.has_value());
  return entries ? std::move(*entries) : std::vector<PageAnnotEntry>{};
}

TEST(AnnotationLayout, OlderIndexIsWrittenInTheStandardLayout) {
  const std::string link = path_object(1, "10.5 20.25 30 40");
  const std::string two = path_object(2, "10 20 5 5") + path_object(3, "30 40 5 5");
  const std::string wide = path_object(4, "0 7 5 5");
  const PartList annot_parts = {
      {"Doc_0/Annots/Annot_11/Annot.xml", block_part(link)},
      {"Doc_0/Annots/Annot_12/Annot.xml", block_part(two)},
      {"Doc_0/Annots/Annot_14/Annot.xml", block_part(wide)},
  };
  const std::string index =
      "<ofd:Annot ID=\"11\" Type=\"Link\" PageRef=\"5\" Remark=\"see\" Author=\"Li\" "
      "CreatTime=\"2021-03-07T09:05:00\" File=\"Annot_11/Annot.xml\"/>"
      "<ofd:Annot ID=\"12\" Type=\"Stamp\" PageRef=\"6\" File=\"Annot_12/Annot.xml\"/>"
      "<ofd:Annot ID=\"13\" Type=\"Popup\" PageRef=\"5\"/>"
      "<ofd:Annot Type=\"Highlight\" PageRef=\"5\" File=\"Annot_14/Annot.xml\"/>"
      "<ofd:Annot Type=\"Other\" PageRef=\"6\"/>";
  const OfdPackage pkg = read_ok(zip_of(older_layout(index, annot_parts)));
  // The older form reads as it always did.
  ASSERT_TRUE(pkg.documents[0].annotations.has_value());
  ASSERT_EQ(pkg.documents[0].annotations->size(), 5u);
  EXPECT_EQ((*pkg.documents[0].annotations)[0].file, "Annot_11/Annot.xml");

  const OfdPackage back = write_and_read(pkg);
  const OfdDocument& doc = back.documents.at(0);
  // The index: one Page entry per page, in the order the pages first come.
  ASSERT_TRUE(doc.annotations.has_value());
  EXPECT_EQ(*doc.annotations, (std::vector<OfdAnnot>{{.page_ref = 5, .file = "Page_0/Annotation.xml"},
                                                     {.page_ref = 6, .file = "Page_1/Annotation.xml"}}));
  auto index_xml = parse_xml_dom(part_text(back.parts, "Doc_0/Annots/Annotations.xml"));
  ASSERT_TRUE(index_xml.has_value());
  for (const XmlElement& entry : index_xml->children) {
    EXPECT_EQ(entry.name, "Page");
    EXPECT_TRUE(attr_text(entry, "PageID").has_value());
    EXPECT_TRUE(child_text(entry, "FileLoc").has_value());
  }
  // The parts they came from are gone; the ID the highlight lacked is new,
  // and so is that of the block the stamp's appearance needs (below).
  for (const auto& [path, text] : annot_parts) EXPECT_FALSE(has_part(back.parts, path)) << path;
  EXPECT_EQ(doc.root.common_data->max_unit_id, 22u);

  const std::vector<PageAnnotEntry> first = page_annots(back.parts, "Doc_0/Annots/Page_0/Annotation.xml");
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].annot, (OfdAnnot{.id = 11, .kind = AnnotType::Link, .remark = "see",
                                      .author = "Li", .creat_time = "2021-03-07"}));
  EXPECT_EQ(flat(first[0].groups), objects_of(block_part(link)));
  // Other is no type of the standard: a path, the type as read its subtype.
  EXPECT_EQ(first[1].annot, (OfdAnnot{.id = 13, .kind = AnnotType::Path, .author = "OrvaneOFD",
                                      .creat_time = "2024-02-03"}));
  EXPECT_TRUE(first[1].groups.empty() || flat(first[1].groups).empty());
  EXPECT_EQ(first[2].annot.id, 21u);
  EXPECT_EQ(first[2].annot.kind, AnnotType::Highlight);
  EXPECT_EQ(flat(first[2].groups), objects_of(block_part(wide)));
  const std::vector<PageAnnotEntry> second = page_annots(back.parts, "Doc_0/Annots/Page_1/Annotation.xml");
  ASSERT_EQ(second.size(), 1u);  // the entry that said nothing is dropped
  EXPECT_EQ(second[0].annot.kind, AnnotType::Stamp);
  EXPECT_EQ(flat(second[0].groups), objects_of(block_part(two)));
  // Its objects do not all sit at the appearance's origin: they are wrapped
  // in one block, which carries the ID every block needs.
  ASSERT_EQ(second[0].groups.size(), 1u);
  ASSERT_EQ(second[0].groups[0].size(), 1u);
  const auto* wrap = std::get_if<PageBlock>(&second[0].groups[0][0]);
  ASSERT_NE(wrap, nullptr);
  EXPECT_EQ(wrap->id, 22u);

  // Each Annot carries the attributes the standard requires, and its
  // appearance is placed by its Boundary with the objects relative to it.
  auto part_xml = parse_xml_dom(part_text(back.parts, "Doc_0/Annots/Page_0/Annotation.xml"));
  ASSERT_TRUE(part_xml.has_value());
  for (const XmlElement& annot : part_xml->children) {
    for (const char* required : {"ID", "Type", "Creator", "LastModDate"})
      EXPECT_TRUE(attr_text(annot, required).has_value()) << required;
    EXPECT_NE(find_child(annot, "Appearance"), nullptr);
  }
  const XmlElement* appearance = find_child(part_xml->children[0], "Appearance");
  EXPECT_EQ(attr_text(*appearance, "Boundary"), "10.5 20.25 30 40");
  EXPECT_EQ(attr_text(appearance->children.at(0), "Boundary"), "0 0 30 40");
  EXPECT_EQ(child_text(part_xml->children[0], "Remark"), "see");
  EXPECT_EQ(attr_text(part_xml->children[1], "Subtype"), "Popup");

  // Written again, nothing changes.
  auto again = write_package(back);
  ASSERT_TRUE(again.has_value());
  const OfdPackage third = read_ok(*again);
  EXPECT_EQ(part_text(third.parts, "Doc_0/Annots/Annotations.xml"),
            part_text(back.parts, "Doc_0/Annots/Annotations.xml"));
  EXPECT_EQ(part_text(third.parts, "Doc_0/Annots/Page_1/Annotation.xml"),
            part_text(back.parts, "Doc_0/Annots/Page_1/Annotation.xml"));
}

// LastModDate is a day of the calendar: an annotation's time that is none
// (month 00, 29 February of a common year) takes the document's date, and
// a document ModDate that is none gives way to its CreationDate.
TEST(AnnotationLayout, LastModDateIsADayOfTheCalendar) {
  struct Row {
    const char* creat_time;
    const char* written;
  };
  const Row rows[] = {
      {"2021-03-07T09:05:00", "2021-03-07"}, {"2024-02-29", "2024-02-29"},   {"2024-02-29+08:00", "2024-02-29"},
      {"0122-00-11T12:00:00", "2023-05-06"}, {"2023-02-29", "2023-05-06"},   {"0000-01-01", "2023-05-06"},
      {"2021-03-07junk", "2023-05-06"},
  };
  std::string index;
  PartList annot_parts;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string id = std::to_string(11 + i);
    index += "<ofd:Annot ID=\"" + id + "\" Type=\"Link\" PageRef=\"5\" CreatTime=\"" + rows[i].creat_time +
             "\" File=\"Annot_" + id + "/Annot.xml\"/>";
    annot_parts.push_back({"Doc_0/Annots/Annot_" + id + "/Annot.xml", block_part(path_object(1, "10 20 5 5"))});
  }
  PartList parts = older_layout(index, annot_parts);
  std::string& entry = parts.front().second;
  entry.replace(entry.find("<ofd:ModDate>2024-02-03"), std::string_view("<ofd:ModDate>2024-02-03").size(),
                "<ofd:CreationDate>2023-05-06</ofd:CreationDate><ofd:ModDate>2024-13-03");
  const OfdPackage back = write_and_read(read_ok(zip_of(parts)));
  auto part_xml = parse_xml_dom(part_text(back.parts, "Doc_0/Annots/Page_0/Annotation.xml"));
  ASSERT_TRUE(part_xml.has_value());
  ASSERT_EQ(part_xml->children.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(attr_text(part_xml->children[i], "LastModDate"), std::string_view(rows[i].written)) << rows[i].creat_time;
}

TEST(AnnotationLayout, WhatCannotBeCarriedOver) {
  const std::string standard_part = "<ofd:PageAnnot" + kNs +
                                    "><ofd:Annot ID=\"30\" Type=\"Watermark\" Creator=\"x\" "
                                    "LastModDate=\"2020-01-01\"><ofd:Appearance Boundary=\"1 2 5 5\">" +
                                    path_object(31, "0 0 5 5") + "</ofd:Appearance></ofd:Annot></ofd:PageAnnot>";
  const PartList annot_parts = {
      // Page 6 holds only a standard entry: kept byte for byte.
      {"Doc_0/Annots/Page_1/Annotation.xml", standard_part},
      // Page 5 mixes a standard entry with an older one: one new part.
      {"Doc_0/Annots/Mixed/Annotation.xml", standard_part},
      {"Doc_0/Annots/Annot_12/Annot.xml", block_part(path_object(2, "10 20 5 5"))},
      {"Doc_0/Annots/Annot_15/Annot.xml", "<ofd:Annot" + kNs + "><ofd:PageBlock>"},
  };
  const std::string index =
      "<ofd:Annot ID=\"12\" Type=\"Stamp\" PageRef=\"5\" File=\"Annot_12/Annot.xml\"/>"
      // no page: it belongs to no page part
      "<ofd:Annot ID=\"16\" Type=\"Stamp\" File=\"Annot_12/Annot.xml\"/>"
      // a part that does not read
      "<ofd:Annot ID=\"15\" Type=\"Path\" PageRef=\"5\" File=\"Annot_15/Annot.xml\"/>"
      "<ofd:Page PageID=\"5\"><ofd:FileLoc>Mixed/Annotation.xml</ofd:FileLoc></ofd:Page>"
      "<ofd:Page PageID=\"6\"><ofd:FileLoc>Page_1/Annotation.xml</ofd:FileLoc></ofd:Page>";
  const OfdPackage back = write_and_read(read_ok(zip_of(older_layout(index, annot_parts))));
  const OfdDocument& doc = back.documents.at(0);
  ASSERT_TRUE(doc.annotations.has_value());
  EXPECT_EQ(*doc.annotations,
            (std::vector<OfdAnnot>{
                {.id = 16, .kind = AnnotType::Stamp, .file = "Annot_12/Annot.xml"},
                {.id = 15, .kind = AnnotType::Path, .page_ref = 5, .file = "Annot_15/Annot.xml"},
                {.page_ref = 5, .file = "Page_0/Annotation.xml"},
                {.page_ref = 6, .file = "Page_1/Annotation.xml"},
            }));
  EXPECT_EQ(part_text(back.parts, "Doc_0/Annots/Page_1/Annotation.xml"), standard_part);
  // Still named by the entry without a page, the older part stays.
  EXPECT_TRUE(has_part(back.parts, "Doc_0/Annots/Annot_12/Annot.xml"));
  EXPECT_TRUE(has_part(back.parts, "Doc_0/Annots/Annot_15/Annot.xml"));
  EXPECT_FALSE(has_part(back.parts, "Doc_0/Annots/Mixed/Annotation.xml"));
  const std::vector<PageAnnotEntry> mixed = page_annots(back.parts, "Doc_0/Annots/Page_0/Annotation.xml");
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_EQ(mixed[0].annot.id, 12u);
  EXPECT_EQ(mixed[1].annot.id, 30u);
  EXPECT_EQ(mixed[1].annot.author, "x");
  // The standard entry's appearance, copied, still places its object.
  ASSERT_EQ(flat(mixed[1].groups).size(), 1u);
  EXPECT_EQ(std::get<PathObject>(flat(mixed[1].groups)[0]).props.boundary, (StBox{1, 2, 5, 5}));
}

TEST(AnnotationLayout, NewPartsGoWhereNothingStands) {
  // A file where the page's folder would be, and an unrelated part at the
  // next name: the page part takes the one after, both stay.
  const PartList annot_parts = {
      {"Doc_0/Annots/Annot_12/Annot.xml", block_part(path_object(2, "10 20 5 5"))},
      {"Doc_0/Annots/Page_0", "not a folder"},
      {"Doc_0/Annots/Page_0_1/Annotation.xml", "<other/>"},
  };
  const std::string index = "<ofd:Annot ID=\"12\" Type=\"Stamp\" PageRef=\"5\" File=\"Annot_12/Annot.xml\"/>";
  const OfdPackage back = write_and_read(read_ok(zip_of(older_layout(index, annot_parts))));
  ASSERT_TRUE(back.documents.at(0).annotations.has_value());
  EXPECT_EQ(*back.documents[0].annotations,
            (std::vector<OfdAnnot>{{.page_ref = 5, .file = "Page_0_2/Annotation.xml"}}));
  EXPECT_EQ(page_annots(back.parts, "Doc_0/Annots/Page_0_2/Annotation.xml").size(), 1u);
  EXPECT_EQ(part_text(back.parts, "Doc_0/Annots/Page_0"), "not a folder");
  EXPECT_EQ(part_text(back.parts, "Doc_0/Annots/Page_0_1/Annotation.xml"), "<other/>");
}

}  // namespace
}  // namespace ofd::write_package_annotations_test
