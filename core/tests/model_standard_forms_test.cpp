// Elements in the forms of GB/T 33190, read and written again: the written
// element says to a reader what the source said (xml_compare.h), so no
// field is lost and the standard's form, not an earlier one of this tool,
// is what goes out. One row per form or field that a write once lost.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/model/annotation.h"
#include "core/model/attachment.h"
#include "core/model/document_root.h"
#include "core/model/entry_file.h"
#include "core/model/layer.h"
#include "core/model/page.h"
#include "core/model/page_object.h"
#include "core/model/resource.h"
#include "core/model/signature_list.h"
#include "core/tests/model_xml_fixture.h"
#include "core/tests/xml_compare.h"

namespace ofd::model_standard_forms_test {
namespace {

using testing_fixture::xml;

// Binds a reader and a writer of one record type into a single element-to-element step. The record
// type vanishes behind std::function, which lets layers, pages and signatures share one table. The
// caller gets the element of the first write, or an error if a read fails or the record does not
// settle.
template <typename Read, typename Write>
std::function<OfdResult<XmlElement>(const XmlElement&)> through(Read read, Write write) {
  // Captured by value, since the closure outlives the arguments of through.
  return [=](const XmlElement& e) -> OfdResult<XmlElement> {
    auto record = read(e);
    // The reader's own error is passed on, so a failing row prints the real message.
    if (!record) return ofd_fail(std::move(record.error()));
    // Writing may settle a form once (a gray value in three components, a
    // clip given its Boundary); from then on read and write are a fixed
    // point: the same record, the same element.
    auto written = write(*record);
    auto back = read(written);
    if (!back) return ofd_fail(ofd_error(OfdErrorKind::Parse, "record changed on a second read"));
    // record is not compared with back, since the first write may change it. What must hold is
    // that back survives another round and that writing back gives written again: the first check
    // catches a record that keeps drifting, the second a change of form that the records do not
    // show.
    auto again = read(write(*back));
    if (!again || !(*again == *back) || !(write(*back) == written)) {
      return ofd_fail(ofd_error(OfdErrorKind::Parse, "record changed on a second read"));
    }
    // A stable round does not prove that nothing was lost: a field ignored by both reader and
    // writer is just as stable. So the first written element is handed back for comparison with
    // the source.
    return written;
  };
}

// One row: what labels it in a failure, round is a closure made by through, and source is parsed
// afresh by the test.
struct FormCase {
  const char* what;
  std::function<OfdResult<XmlElement>(const XmlElement&)> round;
  const char* source;
};

// Builds the rows. The lambda around a writer fixes its argument type, and one closure serves the
// rows that use the same record. A new form needs a row with a small source; a new record type
// also needs its reader and writer paired here.
std::vector<FormCase> form_cases() {
  auto layer = through(parse_layer, [](const Layer& l) { return write_layer(l); });
  auto path = through(parse_path_object, [](const PathObject& o) { return write_path_object(o); });
  auto text = through(parse_text_object, [](const TextObject& o) { return write_text_object(o); });
  auto res = through(parse_resources, [](const ResourceSet& s) { return write_resources(s); });
  auto info = through(parse_doc_info, [](const DocInfo& i) { return write_doc_info(i); });
  auto document =
      through(parse_document_xml, [](const DocumentRoot& r) { return write_document_xml(r); });
  auto page = through(parse_page, [](const OfdPage& p) { return write_page(p); });
  auto attachments =
      through(parse_attachments, [](const std::vector<Attachment>& a) { return write_attachments(a); });
  auto signatures =
      through(parse_signatures_xml, [](const SignatureList& l) { return write_signatures_xml(l); });
  // The reader is wrapped as well: its stated return type gives through a result it can test,
  // dereference and take an error from.
  auto annotations = through(
      [](const XmlElement& e) -> OfdResult<std::vector<OfdAnnot>> {
        return parse_annotations_xml(e);
      },
      [](const std::vector<OfdAnnot>& a) { return write_annotations_xml(a); });
  // Rows to read with care: Alpha='0' must not be taken for a missing Alpha; Template entries
  // appear with and without ZOrder; "s4" must survive although it is no number; the Res row with
  // two Fonts containers must keep them apart and keep the empty MultiMedias. The PageBlock after
  // a text keeps its ID 2 and its place, so it cannot be flattened into the layer.
  return {
      {"path data as an AbbreviatedData element, close as C", path,
       "<PathObject ID='1'><AbbreviatedData>M 0 0 L 1 0 C</AbbreviatedData></PathObject>"},
      {"colours as elements, Alpha kept (0 included)", path,
       "<PathObject><FillColor Value='255 0 0' Alpha='102'/><StrokeColor Value='0 0 0' "
       "Alpha='0'/><AbbreviatedData>M 0 0</AbbreviatedData></PathObject>"},
      {"colour space of a colour", path,
       "<PathObject><FillColor Value='1' ColorSpace='4'/><AbbreviatedData/></PathObject>"},
      {"CGTransform beside TextCode, CodeCount and GlyphCount kept", text,
       "<TextObject Font='3' Size='3'><CGTransform CodePosition='0' CodeCount='1' "
       "GlyphCount='1'><Glyphs>12</Glyphs></CGTransform><TextCode X='1' Y='2'>a</TextCode>"
       "</TextObject>"},
      {"text colour with Alpha", text,
       "<TextObject><FillColor Value='0 0 0' Alpha='80'/><TextCode X='0' Y='0'>a</TextCode>"
       "</TextObject>"},
      {"CharDirection and ReadDirection", text,
       "<TextObject CharDirection='90' ReadDirection='180'><TextCode X='0' Y='0'>a</TextCode>"
       "</TextObject>"},
      {"layer types Background and Foreground", layer, "<Layer Type='Background'/>"},
      {"foreground layer", layer, "<Layer Type='Foreground'/>"},
      {"a block drawn after text stays after it, with its ID", layer,
       "<Layer><TextObject ID='1'><TextCode X='0' Y='0'>a</TextCode></TextObject>"
       "<PageBlock ID='2'><PathObject ID='3'><AbbreviatedData>M 0 0</AbbreviatedData>"
       "</PathObject></PageBlock></Layer>"},
      {"CompositeGraphicUnits with Width and Height", res,
       "<Res><CompositeGraphicUnits><CompositeGraphicUnit ID='5' Width='10' Height='20'>"
       "<Content><PathObject ID='6'><AbbreviatedData>M 0 0</AbbreviatedData></PathObject>"
       "</Content></CompositeGraphicUnit></CompositeGraphicUnits></Res>"},
      {"colour space BitsPerComponent and palette", res,
       "<Res><ColorSpaces><ColorSpace ID='1' Type='RGB' BitsPerComponent='8'><Palette>"
       "<CV>0 0 0</CV></Palette></ColorSpace></ColorSpaces></Res>"},
      {"drawing parameter colours as elements", res,
       "<Res><DrawParams><DrawParam ID='2' LineWidth='0.5'><FillColor Value='1 2 3'/>"
       "</DrawParam></DrawParams></Res>"},
      {"annotation index as Page entries with FileLoc", annotations,
       "<Annotations><Page PageID='1'><FileLoc>Page_0/Annotation.xml</FileLoc></Page>"
       "<Page PageID='5'><FileLoc>Page_4/Annotation.xml</FileLoc></Page></Annotations>"},
      {"a page's template references with ZOrder", page,
       "<Page><Template TemplateID='2' ZOrder='Foreground'/><Template TemplateID='3'/>"
       "<Template TemplateID='4' ZOrder='Background'/></Page>"},
      {"attachment Size and Visible", attachments,
       "<Attachments><Attachment ID='1' Name='a' Format='pdf' Size='12.5' Visible='false'>"
       "<FileLoc>a.pdf</FileLoc></Attachment></Attachments>"},
      {"MaxSignId as a number", signatures, "<Signatures><MaxSignId>2</MaxSignId></Signatures>"},
      {"MaxSignId that is not a number", signatures,
       "<Signatures><MaxSignId>s4</MaxSignId></Signatures>"},
      {"clip path Fill and Stroke", path,
       "<PathObject><Clips><Clip><Area><Path Boundary='0 0 5 5' Fill='true' Stroke='false'>"
       "<AbbreviatedData>M 0 0 L 5 5 C</AbbreviatedData></Path></Area></Clip></Clips>"
       "<AbbreviatedData>M 0 0</AbbreviatedData></PathObject>"},
      {"drawing parameter colour with its colour space", res,
       "<Res><DrawParams><DrawParam ID='2'><FillColor Value='1' ColorSpace='5'/>"
       "<StrokeColor Value='0' ColorSpace='5' Alpha='10'/></DrawParam></DrawParams></Res>"},
      {"a composite unit's Content ID", res,
       "<Res><CompositeGraphicUnits><CompositeGraphicUnit ID='5'><Content ID='9'/>"
       "</CompositeGraphicUnit></CompositeGraphicUnits></Res>"},
      {"resource containers in their own order, split and empty", res,
       "<Res><Fonts><Font ID='1'/></Fonts><ColorSpaces><ColorSpace ID='2'/></ColorSpaces>"
       "<Fonts><Font ID='3'/></Fonts><MultiMedias/></Res>"},
      {"templates as CommonData/TemplatePage", document,
       "<Document><CommonData><MaxUnitID>5</MaxUnitID><TemplatePage ID='2' ZOrder='Background' "
       "BaseLoc='Tpls/T.xml'/></CommonData><Pages><Page ID='1' BaseLoc='P.xml'/></Pages>"
       "</Document>"},
      {"the document's Bookmarks with their destinations", document,
       "<Document><Pages/><Bookmarks><Bookmark Name='b'><Dest Type='XYZ' PageID='1' "
       "Right='167.873' Bottom='131.0356'/></Bookmark></Bookmarks></Document>"},
      {"outline Expanded, Count and a Goto with Left, Top and Zoom", document,
       "<Document><Pages/><Outlines><OutlineElem Title='t' Count='1' Expanded='false'>"
       "<Actions><Action Event='CLICK'><Goto><Dest Type='XYZ' PageID='3' Left='10' Top='20' "
       "Zoom='1.5'/></Goto></Action></Actions><OutlineElem Title='u'><Actions><Action "
       "Event='CLICK'><Goto><Dest Type='XYZ' PageID='4'/></Goto></Action></Actions>"
       "</OutlineElem></OutlineElem></Outlines></Document>"},
      {"the document's Actions and viewer preferences as children", document,
       "<Document><Pages/><Actions><Action Event='CLICK'><URI URI='https://e.org'/></Action>"
       "</Actions><VPreferences><PageMode>UseOutlines</PageMode><HideToolbar>true"
       "</HideToolbar><Zoom>2</Zoom></VPreferences></Document>"},
      {"CreatorVersion", info,
       "<DocInfo><DocID>x</DocID><Creator>c</Creator><CreatorVersion>1.2</CreatorVersion>"
       "</DocInfo>"},
  };
}

// Puts the rows through three checks: the round succeeds, the written element matches the source,
// and for resources the containers keep their order.
TEST(StandardForms, ReadWriteSaysTheSame) {
  for (const FormCase& c : form_cases()) {
    // Names the row in failures reported from the rest of the loop body.
    SCOPED_TRACE(c.what);
    XmlElement source = xml(c.source);
    auto written = c.round(source);
    // A fatal assertion: the first row that fails to read or settle ends the test, and later rows
    // do not run. The checks below are non-fatal, so a difference in one row does not hide the
    // others.
    ASSERT_TRUE(written.has_value()) << written.error().message;
    std::vector<std::string> diffs = testing_support::xml_differences(source, *written);
    // diffs.front() would be undefined on an empty list, but gtest evaluates the streamed message
    // only when the check fails, which is when there is at least one difference. Only the first
    // one is printed.
    EXPECT_TRUE(diffs.empty()) << diffs.front();
    // Container order is not a matter of xml_differences (children of
    // different names); a reader that walks the containers sees it.
    if (source.name == "Res") {
      // For the split row both lists are Fonts, ColorSpaces, Fonts, MultiMedias. Comparing names
      // in sequence catches merged, reordered and dropped containers alike.
      std::vector<std::string> source_names, written_names;
      for (const XmlElement& kid : source.children) source_names.push_back(kid.name);
      for (const XmlElement& kid : written->children) written_names.push_back(kid.name);
      EXPECT_EQ(source_names, written_names);
    }
  }
}

// The comparison itself: what it must tell apart and what it must not.
// xml_differences does not look at the order of children of different
// names; the standard's schemas fix it, and readers that walk a sequence
// see it.
TEST(StandardForms, RegeneratedChildrenInTheStandardOrder) {
  // The sources below list their children out of order, so a writer that echoed its input would
  // fail. The closures again come from through, which means the order must also be stable over a
  // second write.
  auto page = through(parse_page, [](const OfdPage& p) { return write_page(p); });
  auto path = through(parse_path_object, [](const PathObject& o) { return write_path_object(o); });
  auto text = through(parse_text_object, [](const TextObject& o) { return write_text_object(o); });
  auto image = through(parse_image_object, [](const ImageObject& o) { return write_image_object(o); });
  struct Case {
    const char* what;
    std::function<OfdResult<XmlElement>(const XmlElement&)> round;
    const char* source;
    // Names of the written children in full and in order; an extra or repeated child fails as much
    // as a misplaced one.
    std::vector<std::string> children;
  };
  // Path and text objects differ in their colour order: a path writes StrokeColor before
  // FillColor, a text FillColor before StrokeColor. Code shared between the two writers must keep
  // this difference.
  const Case cases[] = {
      {"page: Template, PageRes, Area, Content",
       page,
       "<Page><Area><PhysicalBox>0 0 1 1</PhysicalBox></Area><Content><Layer/></Content>"
       "<PageRes>R.xml</PageRes><Template TemplateID='1'/></Page>",
       {"Template", "PageRes", "Area", "Content"}},
      {"path object: Actions, Clips, StrokeColor, FillColor, then its data",
       path,
       "<PathObject><FillColor Value='1'/><Clips><Clip><Area><Path><AbbreviatedData>M 0 0</AbbreviatedData>"
       "</Path></Area></Clip></Clips><StrokeColor Value='0'/><Actions><Action><URI URI='u'/></Action></Actions>"
       "<AbbreviatedData>M 0 0</AbbreviatedData></PathObject>",
       {"Actions", "Clips", "StrokeColor", "FillColor", "AbbreviatedData"}},
      {"text object: Actions, Clips, FillColor, StrokeColor, then its codes",
       text,
       "<TextObject Font='1' Size='3'><StrokeColor Value='0'/><TextCode X='0' Y='1'>a</TextCode>"
       "<Clips><Clip><Area><Path><AbbreviatedData>M 0 0</AbbreviatedData></Path></Area></Clip></Clips>"
       "<FillColor Value='1'/><Actions><Action><URI URI='u'/></Action></Actions></TextObject>",
       {"Actions", "Clips", "FillColor", "StrokeColor", "TextCode"}},
      {"image object: Actions, Clips",
       image,
       "<ImageObject CTM='1 0 0 1 0 0' ResourceID='2'><Clips><Clip><Area><Path><AbbreviatedData>M 0 0"
       "</AbbreviatedData></Path></Area></Clip></Clips><Actions><Action><URI URI='u'/></Action></Actions>"
       "</ImageObject>",
       {"Actions", "Clips"}},
  };
  for (const Case& c : cases) {
    auto written = c.round(xml(c.source));
    ASSERT_TRUE(written.has_value()) << c.what << ": " << written.error().message;
    std::vector<std::string> names;
    for (const XmlElement& kid : written->children) names.push_back(kid.name);
    // Only names are compared, so a lost attribute would pass here; ReadWriteSaysTheSame is the
    // test that looks at content.
    EXPECT_EQ(names, c.children) << c.what;
  }
}

// The form rows are worth only as much as this comparison. Equal here: 1.50 and 1.5; the run "g 3
// 1.5 2" and its expansion 1.5 1.5 1.5 2; #FF and 255; children B and C in either order.
// Different: a path and a text object swapped, because their order is the drawing order; an
// attribute present on one side only, whichever side it is; other text; and a missing child.
TEST(XmlCompare, NormalisesNumbersOnly) {
  struct Row {
    const char* a;
    const char* b;
    bool same;
  } rows[] = {
      {"<A X='1.50'/>", "<A X='1.5'/>", true},
      {"<A X='g 3 1.5 2'/>", "<A X='1.5 1.5 1.5 2'/>", true},
      {"<A X='#FF 0 0'/>", "<A X='255 0 0'/>", true},
      {"<A><B/><C/></A>", "<A><C/><B/></A>", true},
      {"<A><PathObject ID='1'/><TextObject/></A>", "<A><TextObject/><PathObject ID='1'/></A>",
       false},
      {"<A X='1'/>", "<A/>", false},
      {"<A/>", "<A X='1'/>", false},
      {"<A X='a'/>", "<A X='b'/>", false},
      {"<A><B/></A>", "<A/>", false},
  };
  for (const Row& r : rows) {
    // Only emptiness is checked, not the wording of the differences.
    EXPECT_EQ(testing_support::xml_differences(xml(r.a), xml(r.b)).empty(), r.same)
        << r.a << " vs " << r.b;
  }
}

}  // namespace
}  // namespace ofd::model_standard_forms_test
