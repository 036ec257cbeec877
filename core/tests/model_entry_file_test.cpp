// OFD.xml: header attributes, DocBody and DocInfo reading, the two errors
// that end a read, and the fixed written form reading back to the record.
#include <gtest/gtest.h>

#include <string>

#include "core/model/entry_file.h"
#include "core/tests/model_xml_fixture.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"

namespace ofd::model_entry_file_test {
namespace {

using testing_fixture::xml;

// Hands back the raw result, so the same helper serves the tests that expect a header and those
// that expect an error.
OfdResult<OfdHeader> header_of(const std::string& text) {
  return parse_ofd_xml(xml(text));
}

TEST(OfdXml, VersionAndDocType) {
  struct Case {
    const char* attrs;
    const char* version;
    const char* doc_type;
  };
  // The lower-case "version" is a fallback, used when Version is missing, whichever of the two
  // comes first. DocType has no such fallback: "docType" and "doctype" are ignored. A missing
  // attribute gives the default, "1.0" or "OFD", while an empty one is kept as an empty string.
  const Case cases[] = {
      {"", "1.0", "OFD"},
      {R"(Version="1.1" DocType="OFD-A")", "1.1", "OFD-A"},
      {R"(version="1.1" DocType="OFD-A")", "1.1", "OFD-A"},
      {R"(Version="" version="2")", "", "OFD"},  // an empty Version wins over version
      {R"(version="2" Version="3")", "3", "OFD"},
      {R"(Version=" 1.2 ")", " 1.2 ", "OFD"},  // taken as stored
      {R"(docType="OFD-A" doctype="X")", "1.0", "OFD"},
      {R"(DocType="")", "1.0", ""},
      {R"(ofd:Version="9")", "1.0", "OFD"},  // a prefixed name is another attribute
  };
  for (const auto& c : cases) {
    auto h = header_of(std::string("<OFD ") + c.attrs + "><DocBody/></OFD>");
    ASSERT_TRUE(h.has_value()) << c.attrs;
    EXPECT_EQ(h->version, c.version) << c.attrs;
    EXPECT_EQ(h->doc_type, c.doc_type) << c.attrs;
  }
}

TEST(OfdXml, WithoutDocBodyGivesOneEmptyBody) {
  auto h = header_of("<OFD><Other/></OFD>");
  ASSERT_TRUE(h.has_value());
  // The list gets one default body, so a caller that takes the first body finds one even here.
  ASSERT_EQ(h->bodies.size(), 1u);
  EXPECT_EQ(h->bodies[0], DocBody{});
}

TEST(OfdXml, BodiesInDocumentOrder) {
  auto h = header_of(
      "<ofd:OFD xmlns:ofd='u'><ofd:DocBody><ofd:DocRoot>A/Document.xml</ofd:DocRoot></ofd:DocBody>"
      "<x/><ofd:DocBody><ofd:DocRoot>B</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
  ASSERT_TRUE(h.has_value());
  // The unknown element between the bodies is skipped and leaves no gap in the list.
  ASSERT_EQ(h->bodies.size(), 2u);
  EXPECT_EQ(h->bodies[0].doc_root, "A/Document.xml");
  EXPECT_EQ(h->bodies[1].doc_root, "B");
}

TEST(DocBody, LocationsAreTrimmedAndAbsentDiffersFromEmpty) {
  auto body = parse_doc_body(
      xml("<DocBody><DocRoot>  \n </DocRoot><Signatures> Doc_0/Signs/Signatures.xml </Signatures>"
          "<Annotations>a.xml</Annotations><DocRoot>second</DocRoot></DocBody>"));
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(body->doc_root, "");  // present, empty: the first DocRoot counts
  EXPECT_EQ(body->signatures, "Doc_0/Signs/Signatures.xml");
  EXPECT_EQ(body->annotations, "a.xml");
  // An element that is not there leaves its field unset, in contrast to the blank DocRoot above,
  // which gives an empty string.
  EXPECT_EQ(body->encryptions, std::nullopt);
  EXPECT_EQ(body->doc_info, std::nullopt);
}

TEST(DocBody, VersionsOfTheFirstContainerOnly) {
  auto body = parse_doc_body(
      xml("<DocBody><Versions><Version ID='1' Current='true'><Time> t </Time></Version>"
          "<Other/><Version ID='abc'/></Versions><Versions><Version ID='9'/></Versions>"
          "</DocBody>"));
  ASSERT_TRUE(body.has_value());
  // The version with ID 9 is in a second container and is not read.
  ASSERT_EQ(body->versions.size(), 2u);
  EXPECT_EQ(body->versions[0], (DocVersion{1, true, "t", std::nullopt}));
  // An ID that is not a number is dropped, but the version entry stays, with every field unset.
  EXPECT_EQ(body->versions[1],
            (DocVersion{std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(DocInfo, TextsAndCustomData) {
  auto info = parse_doc_info(
      xml("<DocInfo><Title>  A title  </Title><Author/><Keywords><Keyword>k1</Keyword>"
          "<Keyword>k2</Keyword></Keywords><CreationDate>2020-13-45</CreationDate>"
          "<CustomDatas><CustomData Name='n'> v </CustomData><CustomData Name='n'>w</CustomData>"
          "<Note Name='x'/><CustomData Name=' m'/></CustomDatas></DocInfo>"));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->title, "A title");
  EXPECT_EQ(info->author, "");
  EXPECT_EQ(info->subject, std::nullopt);
  // This field is the one text callers see, whichever form the element had; the separate keywords
  // remain available in the list checked next.
  EXPECT_EQ(info->keywords, "k1; k2");  // the Keyword children, joined
  EXPECT_EQ(info->keyword_list, (std::vector<std::string>{"k1", "k2"}));
  // The date is carried as text and not checked, so an impossible month and day pass through
  // unchanged.
  EXPECT_EQ(info->creation_date, "2020-13-45");
  // Custom data is a list of pairs, not a map: the two entries named "n" both stay, in order.
  // Their values and names keep their blanks, unlike the title. The Note element is skipped.
  ASSERT_EQ(info->custom_datas.size(), 3u);
  EXPECT_EQ(info->custom_datas[0], (std::pair<std::string, std::string>{"n", " v "}));
  EXPECT_EQ(info->custom_datas[1], (std::pair<std::string, std::string>{"n", "w"}));
  EXPECT_EQ(info->custom_datas[2], (std::pair<std::string, std::string>{" m", ""}));
}

// The written DocInfo's Keywords, as text: the element's own text, then
// each child as name:text.
std::string keywords_written(const DocInfo& info) {
  const XmlElement written = write_doc_info(info);
  for (const XmlElement& child : written.children) {
    if (child.name != "Keywords") continue;
    std::string out = child.text;
    for (const XmlElement& k : child.children) out += "[" + k.name + ":" + k.text + "]";
    return out;
  }
  // Tells a missing Keywords element from an empty one, which gives an empty string.
  return "(none)";
}

// Keywords in each form read, edited or not, and as written: Keyword
// children are the one text joined with "; " and written back as read; an
// older element's own text reads as that text and stays so until a new text
// is set, which is split into Keyword children; no text without a keyword
// makes an element.
TEST(DocInfo, KeywordsReadJoinedAndWrittenAsChildren) {
  struct Case {
    const char* what;
    const char* keywords;                  // the Keywords element read, or none
    // The two ways of changing the text are kept apart because they differ: set_keywords rewrites
    // the text in its joined form, while a plain assignment leaves it as typed and the splitting
    // shows only on writing.
    std::optional<const char*> set;        // a text given through set_keywords
    std::optional<const char*> assigned;   // a text put into `keywords` itself
    std::optional<std::string> read;       // the one text after reading (and setting)
    const char* written;
  };
  // A new text is split at commas and semicolons, both ASCII and full-width, then each piece is
  // trimmed and empty pieces are dropped: "甲；乙, 丙，;  丁 " gives four keywords, with nothing between
  // the last two separators. A comma inside a Keyword child that was read does not split it. The
  // row that assigns "x, y" over an old child shows that the writer must notice a changed text and
  // not rely on the keywords it read earlier.
  const Case cases[] = {
      {"Keyword children", "<Keywords><Keyword> 甲 </Keyword><Keyword/><Keyword>乙</Keyword></Keywords>", {}, {},
       "甲; 乙", "[Keyword:甲][Keyword:乙]"},
      {"a keyword holding a comma is kept whole", "<Keywords><Keyword>a,b</Keyword></Keywords>", {}, {}, "a,b",
       "[Keyword:a,b]"},
      {"the older own text", "<Keywords> a;b </Keywords>", {}, {}, "a;b", "a;b"},
      {"own text beside Keyword children, as older edits wrote it",
       "<Keywords>new<Keyword>old</Keyword></Keywords>", {}, {}, "new", "new[Keyword:old]"},
      {"an empty element, written back as read", "<Keywords/>", {}, {}, "", ""},
      {"a new text over Keyword children", "<Keywords><Keyword>old</Keyword></Keywords>", "甲；乙, 丙，;  丁 ", {},
       "甲; 乙; 丙; 丁", "[Keyword:甲][Keyword:乙][Keyword:丙][Keyword:丁]"},
      {"a new text over the older own text", "<Keywords>new<Keyword>old</Keyword></Keywords>", "x;y", {}, "x; y",
       "[Keyword:x][Keyword:y]"},
      {"a text without a keyword removes them", "<Keywords><Keyword>old</Keyword></Keywords>", " ; ，", {},
       std::nullopt, "(none)"},
      {"a text put into the record itself", "<Keywords><Keyword>old</Keyword></Keywords>", {}, "x, y", "x, y",
       "[Keyword:x][Keyword:y]"},
      {"a text in a record made in memory", nullptr, {}, "x", "x", "[Keyword:x]"},
      {"an empty text in a record made in memory", nullptr, {}, "", "", "(none)"},
  };
  for (const Case& c : cases) {
    // A row without an element has a null pointer, which must not be turned into a string, so
    // empty text stands in and an empty DocInfo is read.
    auto info = parse_doc_info(xml(std::string("<DocInfo>") + (c.keywords ? c.keywords : "") + "</DocInfo>"));
    ASSERT_TRUE(info.has_value()) << c.what;
    if (c.set) set_keywords(*info, *c.set);
    if (c.assigned) info->keywords = *c.assigned;
    // The text is checked before writing, so a row can fail on reading or setting apart from how
    // it is written.
    EXPECT_EQ(info->keywords, c.read) << c.what;
    EXPECT_EQ(keywords_written(*info), c.written) << c.what;
  }
}

TEST(OfdXml, ErrorsEndTheRead) {
  struct Case {
    const char* text;
    OfdErrorKind kind;
    const char* message;
  };
  // The two faults have different kinds: a custom datum without a name is an Xml error, a Current
  // value that is not exactly "true" or "false" a Parse error. Several tolerated oddities, such as
  // a version ID that is not a number, are not in this table because they do not end a read.
  const Case cases[] = {
      {"<OFD><DocBody><DocInfo><CustomDatas><CustomData>v</CustomData></CustomDatas></DocInfo>"
       "</DocBody></OFD>",
       OfdErrorKind::Xml, "元素 <CustomData> 缺少必填属性 'Name'"},
      {"<OFD><DocBody><Versions><Version Current='TRUE'/></Versions></DocBody></OFD>",
       OfdErrorKind::Parse, "元素 <Version> 属性 'Current' 不是布尔值: 'TRUE'"},
      // versions are read before DocInfo, so their error is the one reported
      {"<OFD><DocBody><DocInfo><CustomDatas><CustomData/></CustomDatas></DocInfo>"
       "<Versions><Version Current='1'/></Versions></DocBody></OFD>",
       OfdErrorKind::Parse, "元素 <Version> 属性 'Current' 不是布尔值: '1'"},
      // a later DocBody's error fails the whole entry file
      {"<OFD><DocBody><DocRoot>a</DocRoot></DocBody><DocBody><Versions>"
       "<Version Current=''/></Versions></DocBody></OFD>",
       OfdErrorKind::Parse, "元素 <Version> 属性 'Current' 不是布尔值: ''"},
  };
  for (const auto& c : cases) {
    auto h = header_of(c.text);
    ASSERT_FALSE(h.has_value()) << c.text;
    EXPECT_EQ(h.error().kind, c.kind);
    EXPECT_EQ(h.error().message, c.message);
  }
  // The first row is used again to show that the displayed text adds a prefix for the error kind,
  // which the stored message does not contain.
  auto h = header_of(cases[0].text);
  EXPECT_EQ(display_ofd_error(h.error()), "XML 错误: 元素 <CustomData> 缺少必填属性 'Name'");
}

std::vector<std::string> child_names(const XmlElement& e) {
  std::vector<std::string> names;
  for (const auto& c : e.children) names.push_back(c.name);
  return names;
}

TEST(DocBodyWriter, FixedChildOrder) {
  // The children are given in exactly the reverse of the written order, so a writer that merely
  // kept the source order would fail.
  auto body = parse_doc_body(
      xml("<DocBody><Encryptions>e</Encryptions><Signatures>s</Signatures><Versions>"
          "<Version ID='3'/></Versions><Annotations>a</Annotations><DocRoot>r</DocRoot>"
          "<DocInfo/></DocBody>"));
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(child_names(write_doc_body(*body)),
            (std::vector<std::string>{"DocInfo", "DocRoot", "Annotations", "Versions", "Signatures",
                                      "Encryptions"}));
  // An empty body writes no children, not even an empty DocInfo, because nothing in it is present.
  // Calling the DocInfo writer directly does give an element, just without children.
  EXPECT_TRUE(child_names(write_doc_body(DocBody{})).empty());
  XmlElement empty_info = write_doc_info(DocInfo{});
  EXPECT_EQ(empty_info.name, "DocInfo");
  EXPECT_TRUE(empty_info.children.empty());
}

// The producer is written as the custom datum "Producer" (the standard's
// DocInfo has no Producer child) and read from there and from the Producer
// child of older files; reading the written element gives the same record.
TEST(DocInfo, ProducerGoesIntoCustomData) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Reading takes the producer from the Producer child if there is one, otherwise from the first
  // datum with exactly that name, which is then removed from the custom data. Writing puts the
  // producer first, and that order matters: with "old" as producer and a datum "new", the output
  // is old, new, and the next read takes "old" again and leaves "new" in place.
  struct Case {
    const char* what;
    const char* children;
    std::optional<std::string> producer;
    Pairs customs;  // what stays in custom_datas
    Pairs written;  // the CustomData elements written, in order
  } cases[] = {
      {"the older Producer child", "<Producer>pdf lib</Producer>", "pdf lib", {}, {{"Producer", "pdf lib"}}},
      {"the custom datum", "<CustomDatas><CustomData Name='a'>1</CustomData><CustomData Name='Producer'> p "
       "</CustomData></CustomDatas>", " p ", {{"a", "1"}}, {{"Producer", " p "}, {"a", "1"}}},
      {"the Producer child wins over a datum", "<Producer>old</Producer><CustomDatas><CustomData "
       "Name='Producer'>new</CustomData></CustomDatas>", "old", {{"Producer", "new"}},
       {{"Producer", "old"}, {"Producer", "new"}}},
      {"the first of two data", "<CustomDatas><CustomData Name='Producer'>x</CustomData><CustomData "
       "Name='Producer'>y</CustomData></CustomDatas>", "x", {{"Producer", "y"}}, {{"Producer", "x"}, {"Producer", "y"}}},
      {"a name in other letter case is another datum", "<CustomDatas><CustomData Name='producer'>z</CustomData>"
       "</CustomDatas>", std::nullopt, {{"producer", "z"}}, {{"producer", "z"}}},
      {"an empty producer", "<Producer/>", "", {}, {{"Producer", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto info = parse_doc_info(xml(std::string("<DocInfo>") + c.children + "</DocInfo>"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->producer, c.producer);
    EXPECT_EQ(info->custom_datas, c.customs);
    const XmlElement written = write_doc_info(*info);
    // One container is the whole output, so no Producer child is written even when the source had
    // one.
    EXPECT_EQ(child_names(written), (std::vector<std::string>{"CustomDatas"}));
    Pairs data;
    // The checked access throws if nothing was written, so the test fails there instead of reading
    // past the end.
    for (const XmlElement& d : written.children.at(0).children)
      data.emplace_back(std::string(attr_text(d, "Name").value_or("")), d.text);
    EXPECT_EQ(data, c.written);
    // The bytes are kept in a named variable because the view built on them below must not outlive
    // them.
    const std::vector<std::uint8_t> bytes = serialize_xml_document(written);
    auto back = parse_doc_info(xml(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, *info);
  }
}

TEST(DocVersionWriter, AttributesThenChildren) {
  XmlElement v = write_doc_version(DocVersion{7, false, "2024", std::nullopt});
  ASSERT_EQ(v.attributes.size(), 2u);
  EXPECT_EQ(v.attributes[0], (XmlAttribute{"ID", "7"}));
  // False is a value of its own and is written; only an unset flag leaves the attribute out.
  EXPECT_EQ(v.attributes[1], (XmlAttribute{"Current", "false"}));
  // The last field is unset, so Time is the only child.
  EXPECT_EQ(child_names(v), (std::vector<std::string>{"Time"}));
}

TEST(OfdXmlWriter, ReadsBackToTheSameHeader) {
  DocInfo info;
  info.doc_id = "abc";
  info.title = "标题";
  info.abstract_text = "";
  set_keywords(info, "k");
  // The ampersand and angle brackets have to be escaped in the output, or the text would not parse
  // again.
  info.producer = "p & q <r>";
  // The values cover blanks at both ends, a repeated name, an empty value and a quotation mark
  // inside an attribute, each of which must come back unchanged and in order.
  info.custom_datas = {{"n", " spaced "}, {"n", ""}, {"e\"q", "x"}};
  DocBody first;
  first.doc_info = info;
  first.doc_root = "Doc_0/Document.xml";
  // The second version has nothing set, but it must still be written as an element, or the list
  // would read back one entry shorter.
  first.versions = {DocVersion{1, true, "t", "r"}, DocVersion{}};
  first.signatures = "Doc_0/Signs/Signatures.xml";
  DocBody second;
  // An empty root location here, against unset fields elsewhere in the two bodies, checks that
  // both states survive.
  second.doc_root = "";
  second.encryptions = "enc.xml";
  second.annotations = "ann.xml";
  OfdHeader header{"", "OFD-A", {first, second}};

  XmlElement written = write_ofd_xml(header.version, header.doc_type, header.bodies);
  ASSERT_EQ(written.attributes.size(), 2u);
  // The empty version is written out as an attribute. If it were left out, reading would put the
  // default "1.0" in its place and the headers would differ.
  EXPECT_EQ(written.attributes[0], (XmlAttribute{"Version", ""}));
  EXPECT_EQ(written.attributes[1], (XmlAttribute{"DocType", "OFD-A"}));
  auto bytes = serialize_xml_document(written);
  auto back = parse_xml_dom(bytes);
  ASSERT_TRUE(back.has_value());
  auto header_back = parse_ofd_xml(*back);
  ASSERT_TRUE(header_back.has_value());
  EXPECT_EQ(*header_back, header);
}

TEST(TextChild, OnlyWhenPresent) {
  // An unset value adds no child, while an empty string adds an empty one. The writers'
  // distinction between absent and empty fields rests on this.
  XmlElement e{"E"};
  write_text_child(e, "A", std::nullopt);
  write_text_child(e, "B", std::string());
  write_text_child(e, "C", std::string("x"));
  ASSERT_EQ(child_names(e), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(e.children[0].text, "");
  EXPECT_EQ(e.children[1].text, "x");
}

}  // namespace
}  // namespace ofd::model_entry_file_test
