// Kept XML: attributes and children the records do not model go back into
// the regenerated parts where they stood.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document/package_reader.h"
#include "core/document/package_writer.h"
#include "core/limits.h"
#include "core/model/document_root.h"
#include "core/model/entry_file.h"
#include "core/model/kept_xml.h"
#include "core/model/page.h"
#include "core/model/resource.h"
#include "core/package/zip_package.h"
#include "core/tests/model_xml_fixture.h"
#include "core/tests/package_compare.h"
#include "core/xml/xml_writer.h"

namespace ofd::model_kept_xml_test {
namespace {

using testing_fixture::xml;

// Serializes the whole tree, so one string comparison covers names, text, and the order of
// attributes and children, and a failure prints readable XML.
std::string text_of(const XmlElement& root) {
  auto bytes = serialize_xml_document(root);
  return std::string(bytes.begin(), bytes.end());
}

// Picks the reader and writer pair that round_trip runs. A new value needs its own case there.
enum class Part { Entry, Page, Resources, Document };

// One element and the part it is read as. In the texts the unknown attributes stand after the
// modelled ones, because the comparison is of the whole written text, order included.
struct KeptCase {
  const char* what;
  Part part;
  // Written in the writer's own form, so the written part equals it.
  const char* text;
};

// Reads the element as its part, writes it back, and reads that again.
struct RoundTrip {
  // What the writer made of the first record. It stays an empty element when the first read fails.
  XmlElement written;
  // Starts as false, so a round trip that stops early cannot pass as equal.
  bool same_record = false;
};

// A template because each part has its own record type. The read result must offer has_value and
// error, and the record must have an equality operator. The second read takes the written tree
// directly, without going through bytes.
template <typename Read, typename Write>
RoundTrip round_trip_with(const XmlElement& in, Read read, Write write) {
  auto first = read(in);
  // EXPECT and not ASSERT, since ASSERT returns without a value and this function returns one. The
  // message is evaluated only on failure, so error() is not called on a good result.
  EXPECT_TRUE(first.has_value()) << first.error().message;
  if (!first) return {};
  RoundTrip out{write(*first)};
  auto again = read(out.written);
  // A written part that the reader rejects counts as a different record. The check of again also
  // guards the dereference.
  out.same_record = again && *again == *first;
  return out;
}

// Maps the part to its functions. The records differ in type, so they stay inside round_trip_with
// and only the common RoundTrip comes out.
RoundTrip round_trip(Part part, const XmlElement& in) {
  switch (part) {
    case Part::Entry:
      // The header writer takes its fields one by one, so the lambda unpacks the record.
      return round_trip_with(in, parse_ofd_xml, [](const OfdHeader& h) {
        return write_ofd_xml(h.version, h.doc_type, h.bodies);
      });
    case Part::Page:
      return round_trip_with(in, parse_page, [](const OfdPage& p) { return write_page(p); });
    case Part::Resources:
      return round_trip_with(in, parse_resources, write_resources);
    case Part::Document:
      return round_trip_with(in, parse_document_xml, write_document_xml);
  }
  // Reached only with a value outside the enum. The default result has same_record false, so the
  // test fails.
  return {};
}

class KeptXmlRoundTrip : public ::testing::TestWithParam<KeptCase> {};

// Two separate checks: the text shows that each kept piece stands at its old place, and the record
// comparison shows that a second read gives equal data. Both texts come from the same serializer,
// so its prefix and indentation cancel out.
TEST_P(KeptXmlRoundTrip, WrittenWhereItWasRead) {
  XmlElement in = xml(GetParam().text);
  RoundTrip back = round_trip(GetParam().part, in);
  EXPECT_EQ(text_of(back.written), text_of(in));
  EXPECT_TRUE(back.same_record) << "the record read back differs";
}

// Tests are named Case0, Case1 and so on by index, because the descriptions hold spaces and
// punctuation that test names do not allow. Unknown children stand between known ones where
// possible: with Marker between two ImageObjects, moving it to the front or to the end of the
// layer would change the text.
INSTANTIATE_TEST_SUITE_P(
    Elements, KeptXmlRoundTrip,
    ::testing::Values(
        KeptCase{"OFD.xml: the Keyword children of Keywords, DocInfo's and DocBody's unknown children",
                 Part::Entry,
                 R"(<OFD Version="1.1" DocType="OFD"><DocBody><DocInfo><Title>t</Title>)"
                 R"(<Keywords><Keyword>a</Keyword><Keyword>b</Keyword></Keywords><Creator>c</Creator>)"
                 R"(<Extra>e</Extra></DocInfo><DocRoot>Doc_0/Document.xml</DocRoot><Future/>)"
                 R"(</DocBody></OFD>)"},
        KeptCase{"a path: an unknown attribute, a child between its colour and its data",
                 Part::Page,
                 R"(<Page><Content><Layer><PathObject ID="2" Boundary="0 0 10 10" x-note="a">)"
                 R"(<StrokeColor Value="0 0 0"/><Note>n</Note>)"
                 R"(<AbbreviatedData>M 0 0 L 1 1</AbbreviatedData></PathObject></Layer></Content></Page>)"},
        KeptCase{"a text: an unknown first child and one after the last code", Part::Page,
                 R"(<Page><Content><Layer><TextObject ID="3" Boundary="0 0 10 10" Font="1" Size="3">)"
                 R"(<Mark/><TextCode X="0" Y="1">a</TextCode><TextCode X="2" Y="1">b</TextCode>)"
                 R"(<Tail k="v"><Deep>1</Deep></Tail></TextObject></Layer></Content></Page>)"},
        KeptCase{"image, video and composite objects: unknown attributes", Part::Page,
                 R"(<Page><Content><Layer><ImageObject ID="4" Boundary="0 0 1 1" CTM="1 0 0 1 0 0" ResourceID="5" Dpi="300"/>)"
                 R"(<VideoObject ID="5" ResourceID="6" Loop="true"/>)"
                 R"(<CompositeObject ID="6" ResourceID="7" Group="g"/></Layer></Content></Page>)"},
        KeptCase{"a layer: an unknown attribute and a child between two objects", Part::Page,
                 R"(<Page><Content><Layer ID="1" Type="Background" Tag="t">)"
                 R"(<ImageObject ID="4" ResourceID="5"/><Marker/><ImageObject ID="5" ResourceID="5"/>)"
                 R"(</Layer></Content></Page>)"},
        KeptCase{"a page block: its unknown attribute and child", Part::Page,
                 R"(<Page><Content><Layer><PageBlock ID="6" Kind="k"><ImageObject ID="7" ResourceID="5"/>)"
                 R"(<Note/></PageBlock></Layer></Content></Page>)"},
        KeptCase{"a page: an unknown attribute and the page's Actions", Part::Page,
                 R"(<Page Version="2"><PageRes>PageRes.xml</PageRes>)"
                 R"(<Area><PhysicalBox>0 0 210 297</PhysicalBox></Area><Content><Layer/></Content>)"
                 R"(<Actions><Action Event="PO"><URI URI="u"/></Action></Actions></Page>)"},
        KeptCase{"resources: an unknown root attribute, a child between containers, record extras",
                 Part::Resources,
                 R"(<Res BaseLoc="R" Kind="x"><Fonts><Font ID="1" FontName="A" Embedded="true">)"
                 R"(<FontFile>f.ttf</FontFile><Hint/></Font></Fonts><Extra/>)"
                 R"(<ColorSpaces><ColorSpace ID="2" Type="RGB" Gamma="2.2"/></ColorSpaces>)"
                 R"(<MultiMedias><MultiMedia ID="3" Type="Image" Dpi="96"><MediaFile>a.png</MediaFile>)"
                 R"(</MultiMedia></MultiMedias><DrawParams><DrawParam ID="4" LineWidth="1" Note="n"/>)"
                 R"(</DrawParams><CompositeGraphicUnits><CompositeGraphicUnit ID="5" Width="1" Height="1" Group="g">)"
                 R"(<Content/><Tail/></CompositeGraphicUnit></CompositeGraphicUnits></Res>)"},
        KeptCase{"a document: Extensions, and CommonData's unknown child", Part::Document,
                 R"(<Document><CommonData><MaxUnitID>5</MaxUnitID><Custom>c</Custom>)"
                 R"(<PageArea><PhysicalBox>0 0 210 297</PhysicalBox></PageArea></CommonData>)"
                 R"(<Pages><Page ID="1" BaseLoc="p.xml" Extra="e"/></Pages>)"
                 R"(<Extensions><Extension AppName="x"><Property Name="k">v</Property></Extension>)"
                 R"(</Extensions></Document>)"}),
    [](const auto& row) { return "Case" + std::to_string(row.index); });

// What the tree cannot write back as read, and what the model gave up.
TEST(KeptXml, LeftOutOrMoved) {
  // An attribute of another namespace: its declaration is not in the tree.
  auto path = parse_page(xml(R"(<Page><Content><Layer><PathObject xsi:type="t" ofd:Ref="1" xml:lang="zh">)"
                             R"(<AbbreviatedData>M 0 0</AbbreviatedData></PathObject></Layer></Content></Page>)"));
  ASSERT_TRUE(path.has_value());
  // The three steps down are Content, Layer and PathObject. The page has nothing else, so Content
  // is its first child.
  XmlElement written = write_page(*path).children[0].children[0].children[0];
  // Written without its declaration, the xsi prefix would make the part malformed for
  // namespace-aware readers, so the attribute is left out.
  EXPECT_FALSE(attr_text(written, "xsi:type"));
  // The ofd prefix is the one the serializer itself writes, so this attribute can go back with its
  // prefix.
  EXPECT_EQ(attr_text(written, "ofd:Ref"), "1");
  // The xml prefix is bound by the XML standard and needs no declaration.
  EXPECT_EQ(attr_text(written, "xml:lang"), "zh");

  // The model dropped the anchor: the kept child goes last.
  auto read = parse_page(xml(R"(<Page><Content><Layer><PathObject><FillColor Value="1 2 3"/><Note/>)"
                             R"(<AbbreviatedData>M 0 0</AbbreviatedData></PathObject></Layer></Content></Page>)"));
  ASSERT_TRUE(read.has_value());
  // A reference into the parsed page, so the change below is what write_page sees.
  auto& object = std::get<PathObject>(read->layers[0].blocks[0].objects[0]);
  // Note was read after FillColor. With the colour reset, no FillColor is written and there is
  // nothing left for Note to follow.
  object.props.fill_color.reset();
  XmlElement edited = write_page(*read).children[0].children[0].children[0];
  // AbbreviatedData comes first and Note second, although Note was read before it.
  ASSERT_EQ(edited.children.size(), 2u);
  EXPECT_EQ(edited.children[1].name, "Note");

  // A set attribute of the writer is never doubled by a kept one.
  XmlElement element = xml(R"(<X A="1"/>)");
  // With empty lists of known names everything counts as unknown, so A="1" is kept even though the
  // writer also sets A.
  KeptXml kept = keep_unknown_xml(element, {});
  XmlElement rewritten = xml(R"(<X A="2"/>)");
  // The last argument is the depth of the element being restored into; 1 stands for a root.
  restore_kept_xml(rewritten, kept, 1);
  EXPECT_EQ(rewritten.attributes, (std::vector<XmlAttribute>{{"A", "2"}}));

  // A kept child that would nest deeper than a reader reads is left out.
  XmlElement deep = xml("<X><K><L/></K></X>");
  // The kept child K holds L, so restoring it adds two levels below X.
  KeptXml two_levels = keep_unknown_xml(deep, {});
  XmlElement at_bottom{"X", {}, {}, {}};
  // With X at the maximum less one, K would reach the maximum and L would pass it. The whole child
  // is left out, not just L, and at_bottom stays unchanged for the next call.
  restore_kept_xml(at_bottom, two_levels, kXmlMaxDepth - 1);
  EXPECT_TRUE(at_bottom.children.empty());
  // One level higher, L lands exactly on the maximum, which is still allowed.
  restore_kept_xml(at_bottom, two_levels, kXmlMaxDepth - 2);
  EXPECT_EQ(at_bottom.children.size(), 1u);

  // Nothing unknown: nothing allocated, and equal to a record made in code.
  EXPECT_FALSE(keep_unknown_xml(xml(R"(<X ID="1"/>)"), {}).empty());
  static constexpr std::string_view kId[] = {"ID"};
  // The first list names the known attributes and the second the known children. With ID known,
  // nothing remains to keep.
  EXPECT_TRUE(keep_unknown_xml(xml(R"(<X ID="1"/>)"), {{kId, {}}}).empty());
  // A KeptXml built from an empty record must equal a default one, or records that kept nothing
  // could compare as different.
  EXPECT_EQ(KeptXml(KeptXmlRecord{}), KeptXml());
}

// Through write_package: an edited page and Document.xml are regenerated,
// and what they held beyond the model is still there.
TEST(KeptXml, RegeneratedPartsOfAnEditedPackage) {
  const std::string ns = " xmlns:ofd=\"http://www.ofdspec.org/2016\"";
  // Beyond the model these parts hold Seq on the page entry, Extensions, and Tag and Note on the
  // path. The sources have no line breaks, which the check of Note below relies on.
  testing_support::PartList source = {
      {"OFD.xml", "<ofd:OFD" + ns +
                      " Version=\"1.1\"><ofd:DocBody><ofd:DocInfo/>"
                      "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>"},
      {"Doc_0/Document.xml",
       "<ofd:Document" + ns +
           "><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID></ofd:CommonData><ofd:Pages>"
           "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\" Seq=\"1\"/>"
           "</ofd:Pages><ofd:Extensions><ofd:Extension AppName=\"a\"/></ofd:Extensions>"
           "</ofd:Document>"},
      {"Doc_0/Pages/Page_0/Content.xml",
       "<ofd:Page" + ns +
           "><ofd:Content><ofd:Layer ID=\"2\"><ofd:PathObject ID=\"3\" Boundary=\"0 0 1 1\" "
           "Tag=\"t\"><ofd:Note/><ofd:AbbreviatedData>M 0 0</ofd:AbbreviatedData>"
           "</ofd:PathObject></ofd:Layer></ofd:Content></ofd:Page>"},
  };
  auto pkg = read_package(testing_support::zip_of(source));
  ASSERT_TRUE(pkg.has_value()) << pkg.error().message;
  // A reference, so the edits below change the package that is written.
  OfdDocument& doc = pkg->documents[0];
  // The value goes from 9 to 10, so Document.xml no longer matches its source and must be
  // regenerated.
  doc.root.common_data->max_unit_id = 10;
  // The same for the page: a new Boundary means its source bytes cannot be reused.
  std::get<PathObject>(doc.root.pages[0].layers[0].blocks[0].objects[0]).props.boundary =
      StBox{1, 1, 1, 1};
  auto bytes = write_package(*pkg);
  ASSERT_TRUE(bytes.has_value());
  auto parts = open_zip_package(*bytes);
  ASSERT_TRUE(parts.has_value());
  std::string document = testing_support::part_text(*parts, "Doc_0/Document.xml");
  EXPECT_NE(document.find("<ofd:MaxUnitID>10</ofd:MaxUnitID>"), std::string::npos);
  // Seq is checked as part of the whole tag, so it must come back on this entry and after the
  // modelled attributes.
  EXPECT_NE(document.find("<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\" Seq=\"1\"/>"),
            std::string::npos)
      << document;
  EXPECT_NE(document.find("<ofd:Extension AppName=\"a\"/>"), std::string::npos) << document;
  std::string page = testing_support::part_text(*parts, "Doc_0/Pages/Page_0/Content.xml");
  // The new Boundary and the kept Tag in one string show that edited and kept data meet in the
  // same element.
  EXPECT_NE(page.find("Boundary=\"1 1 1 1\" Tag=\"t\">"), std::string::npos) << page;
  // The line break comes from the serializer, so finding it shows that the page was written anew
  // and not copied.
  EXPECT_NE(page.find("<ofd:Note/>\n"), std::string::npos) << page;
  auto again = read_package(*bytes);
  ASSERT_TRUE(again.has_value());
  // Compares with the edited root in memory, so both the edits and the kept XML must survive the
  // zip and the second read.
  EXPECT_EQ(again->documents[0].root, doc.root);
}

}  // namespace
}  // namespace ofd::model_kept_xml_test
