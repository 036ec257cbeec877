// The serializer's exact bytes, its escaping, and read-back of what it
// writes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/limits.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"

namespace ofd::xml_writer_test {
namespace {

std::string serialized(const XmlElement& root) {
  const std::vector<std::uint8_t> bytes = serialize_xml_document(root);
  return std::string(bytes.begin(), bytes.end());
}

std::string escaped(std::string_view text, bool in_attribute) {
  std::vector<std::uint8_t> out;
  escape_xml_text(text, in_attribute, out);
  return std::string(out.begin(), out.end());
}

XmlElement leaf(std::string name, std::string text = {}) {
  return XmlElement{std::move(name), {}, {}, std::move(text)};
}

const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ofd:";
const std::string kNs = " xmlns:ofd=\"http://www.ofdspec.org/2016\"";

TEST(XmlWriter, GoldenBytes) {
  XmlElement root =
      with_attr(with_attr(XmlElement{"Document"}, "Version", "1.0"), "DocType", "OFD");
  XmlElement body{"DocBody"};
  XmlElement info = with_attr(XmlElement{"DocInfo"}, "a", "x");
  info.children.push_back(leaf("DocID", "0C1D4F7159954EEEDE517F7285E84DC4"));
  info.children.push_back(leaf("Title", "\xE6\xA0\x87\xE9\xA2\x98"));
  info.children.push_back(leaf("Empty"));
  body.children.push_back(std::move(info));
  body.children.push_back(leaf("DocRoot", "Doc_0/Document.xml"));
  root.children.push_back(std::move(body));
  XmlElement mixed = leaf("Mixed", "lead");
  mixed.children.push_back(leaf("Kid"));
  root.children.push_back(std::move(mixed));

  const std::string expected = kHead + "Document" + kNs +
                               " Version=\"1.0\" DocType=\"OFD\">\n"
                               "  <ofd:DocBody>\n"
                               "    <ofd:DocInfo a=\"x\">\n"
                               "      <ofd:DocID>0C1D4F7159954EEEDE517F7285E84DC4</ofd:DocID>\n"
                               "      <ofd:Title>\xE6\xA0\x87\xE9\xA2\x98</ofd:Title>\n"
                               "      <ofd:Empty/>\n"
                               "    </ofd:DocInfo>\n"
                               "    <ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>\n"
                               "  </ofd:DocBody>\n"
                               "  <ofd:Mixed>lead\n"
                               "    <ofd:Kid/>\n"
                               "  </ofd:Mixed>\n"
                               "</ofd:Document>";
  EXPECT_EQ(serialized(root), expected);
}

TEST(XmlWriter, SmallDocuments) {
  struct Case {
    XmlElement root;
    std::string bytes;
  };
  const Case cases[] = {
      {leaf("Page"), kHead + "Page" + kNs + "/>"},
      {with_attr(leaf("Page"), "ID", "1"), kHead + "Page" + kNs + " ID=\"1\"/>"},
      {leaf("T", "a b"), kHead + "T" + kNs + ">a b</ofd:T>"},
      // An element with text only stays on one line, even with line feeds.
      {leaf("T", "l1\nl2"), kHead + "T" + kNs + ">l1\nl2</ofd:T>"},
      // The root's own declaration is written once, before its attributes.
      {with_attr(with_attr(leaf("R"), "xmlns:ofd", "urn:other"), "k", "v"),
       kHead + "R" + kNs + " k=\"v\"/>"},
      // A repeated attribute name keeps its first value only.
      {with_attr(with_attr(with_attr(leaf("R"), "ID", "1"), "x", "2"), "ID", "3"),
       kHead + "R" + kNs + " ID=\"1\" x=\"2\"/>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serialized(c.root), c.bytes);
  }
}

TEST(XmlWriter, OnlyTheRootDeclaresTheNamespace) {
  XmlElement root = leaf("A");
  XmlElement b = with_attr(leaf("B"), "xmlns:ofd", "kept-below-root");
  root.children.push_back(b);
  EXPECT_EQ(serialized(root),
            kHead + "A" + kNs + ">\n  <ofd:B xmlns:ofd=\"kept-below-root\"/>\n</ofd:A>");
}

TEST(XmlWriter, EscapeTable) {
  struct Case {
    std::string in;
    const char* content;
    const char* attribute;
  };
  const Case cases[] = {
      {"a&b<c>d", "a&amp;b&lt;c&gt;d", "a&amp;b&lt;c&gt;d"},
      {"say \"hi\"", "say \"hi\"", "say &quot;hi&quot;"},
      {"it's", "it's", "it's"},
      // A conforming reader turns raw tab, LF and CR in an attribute into
      // spaces; as references they read back as themselves.
      {"tab\tlf\n", "tab\tlf\n", "tab&#x9;lf&#xA;"},
      {"]]>", "]]&gt;", "]]&gt;"},
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80",
       "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      // Raw CR, NEL and LINE SEPARATOR would read back as LF in text.
      {"a\r\nb", "a&#13;\nb", "a&#xD;&#xA;b"},
      {"x\xC2\x85y\xE2\x80\xA8z", "x&#133;y&#8232;z", "x\xC2\x85y\xE2\x80\xA8z"},
      {"\xE2\x80\xA9", "\xE2\x80\xA9", "\xE2\x80\xA9"},  // U+2029 is not a line end here
      // Characters no XML reader accepts become U+FFFD, one each.
      {std::string("a\0b\x01\x1F"
                   "c",
                   6),
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\xEF\xBF\xBD"
       "c",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\xEF\xBF\xBD"
       "c"},
      {"\x0B\x0C", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a\xEF\xBF\xBE\xEF\xBF\xBF", "a\xEF\xBF\xBD\xEF\xBF\xBD", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x7F\xC2\x80", "\x7F\xC2\x80", "\x7F\xC2\x80"},  // DEL and C1 are characters
      // Bytes that are not UTF-8 become U+FFFD, one per bad subpart.
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE4\xB8", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escaped(c.in, false), c.content) << c.in;
    EXPECT_EQ(escaped(c.in, true), c.attribute) << c.in;
  }
}

// Long runs are scanned several bytes at a time: a byte that needs a look
// is found in any place of such a run, and escaped as it would be alone.
TEST(XmlWriter, EveryByteIsSeenWhereverItStandsInALongRun) {
  const std::string plain = "0123456789 abcdefgh.-";
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    for (bool in_attribute : {false, true}) {
      const std::string alone = escaped(byte, in_attribute);
      for (std::size_t at = 0; at <= plain.size(); ++at) {
        const std::string text = plain.substr(0, at) + byte + plain.substr(at);
        ASSERT_EQ(escaped(text, in_attribute), plain.substr(0, at) + alone + plain.substr(at))
            << "byte " << b << " at " << at;
      }
    }
  }
}

TEST(XmlWriter, WriteElementIndentsByDepth) {
  XmlElement e = leaf("A");
  e.children.push_back(leaf("B", "t"));
  std::vector<std::uint8_t> out;
  write_xml_element(e, out, 2, false);
  EXPECT_EQ(std::string(out.begin(), out.end()),
            "    <ofd:A>\n      <ofd:B>t</ofd:B>\n    </ofd:A>");
}

// Trees in the form the reader produces must come back unchanged.
XmlElement sample_tree() {
  XmlElement root = with_attr(with_attr(leaf("Page"), "ID", "1"), "ofd:Name", "a&b <\"q\"> 'x'");
  XmlElement area{"Area"};
  area.children.push_back(leaf("PhysicalBox", "0 0 210 297"));
  area.children.push_back(leaf("Note", "  spaced  \n\ttabbed "));
  area.children.push_back(leaf("CR",
                               "a\r\nb\rc\xC2\x85"
                               "d\xE2\x80\xA8"
                               "e"));
  area.children.push_back(with_attr(leaf("Attr"), "v", "line\nbreak\r\ttab  end "));
  area.children.push_back(leaf("Refs", "&lt; &amp;amp; &#65; ]]>"));
  area.children.push_back(leaf("Chinese", "\xE4\xB8\xAD\xE6\x96\x87\xE3\x80\x80"));
  root.children.push_back(std::move(area));
  XmlElement mixed = leaf("Mixed", "  lead");
  mixed.children.push_back(leaf("x:Sub"));
  root.children.push_back(std::move(mixed));
  root.children.push_back(with_attr(leaf("Empty"), "a", ""));
  return root;
}

TEST(XmlWriter, RoundTripKeepsTheTree) {
  const XmlElement tree = sample_tree();
  auto back = parse_xml_dom(serialize_xml_document(tree));
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  EXPECT_EQ(*back, tree);
  // And writing the read-back tree gives the same bytes again.
  EXPECT_EQ(serialize_xml_document(*back), serialize_xml_document(tree));
}

TEST(XmlWriter, RoundTripAtTheDepthLimit) {
  // kXmlMaxDepth open elements plus one empty leaf is the deepest readable tree.
  XmlElement tree = leaf("Leaf");
  for (std::size_t i = 0; i < kXmlMaxDepth; ++i) {
    XmlElement parent = leaf("E");
    parent.children.push_back(std::move(tree));
    tree = std::move(parent);
  }
  auto back = parse_xml_dom(serialize_xml_document(tree));
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  EXPECT_EQ(*back, tree);
}

TEST(XmlWriter, UnreadableCharactersAreRepairedNotRefused) {
  XmlElement tree = with_attr(leaf("R"), "v", std::string("a\x01\xFF", 3));
  tree.children.push_back(leaf("T", std::string("x\0y\xC0\xAF\xEF\xBF\xBF", 8)));
  tree.children.push_back(leaf("GBK", "\xD6\xD0\xCE\xC4"));  // legacy bytes, not UTF-8
  auto back = parse_xml_dom(serialize_xml_document(tree));
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  EXPECT_EQ(back->attributes[0].value, "a\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(back->children[0].text, "x\xEF\xBF\xBDy\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // A control character standing for a glyph keeps its place.
  XmlElement code{"TextCode",
                  {},
                  {},
                  std::string("a\x02"
                              "b",
                              3)};
  EXPECT_EQ(parse_xml_dom(serialize_xml_document(code))->text,
            "a\xEF\xBF\xBD"
            "b");
  // The bad bytes did not turn the part into GBK: the part stays UTF-8.
  EXPECT_EQ(back->children[1].text, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(XmlWriter, DuplicateAttributesStillReadBack) {
  XmlElement tree = with_attr(with_attr(leaf("R"), "ID", "first"), "ID", "second");
  auto back = parse_xml_dom(serialize_xml_document(tree));
  ASSERT_TRUE(back.has_value()) << display_ofd_error(back.error());
  EXPECT_EQ(back->attributes, (std::vector<XmlAttribute>{{"ID", "first"}}));
  EXPECT_EQ(attr_text(*back, "ID"), attr_text(tree, "ID"));
}

}  // namespace
}  // namespace ofd::xml_writer_test
