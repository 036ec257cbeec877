// The XML reader: fault texts, the tree it builds, references and the
// lenient rules that keep sloppy producers' parts readable.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/limits.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_writer.h"

namespace ofd::xml_reader_test {
namespace {

// The display text of a failed parse, or "" when it succeeded.
std::string parse_error(std::string_view xml) {
  auto r = parse_xml_dom(xml);
  // A document that parses gives "", which matches none of the fault texts, so an input wrongly
  // accepted shows up as a plain text mismatch.
  if (r) return "";
  // The kind is checked here once, so the fault table needs to compare nothing but the text.
  EXPECT_EQ(r.error().kind, OfdErrorKind::Xml);
  return display_ofd_error(r.error());
}

// The failure is non-fatal and an empty element comes back, so a table loop goes on to its next
// case. Reading r.error() in the message is allowed because the streamed operands are evaluated
// after the check has failed, when r does hold an error.
XmlElement parse_ok(std::string_view xml) {
  auto r = parse_xml_dom(xml);
  EXPECT_TRUE(r.has_value()) << xml << " -> " << display_ofd_error(r.error());
  return r ? *r : XmlElement{};
}

// Wraps innermost in depth open elements: nested(2, "<leaf/>") gives "<e><e><leaf/></e></e>". The
// end tags are written even when innermost opens an element of its own, so nested(n, "<e>") holds
// n + 1 start tags and n end tags.
std::string nested(std::size_t depth, std::string_view innermost) {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += "<e>";
  s += innermost;
  for (std::size_t i = 0; i < depth; ++i) s += "</e>";
  return s;
}

// One row of the fault table. The strings are owned because many rows are put together at run time
// from a shared prefix or from nested().
struct FaultCase {
  const char* what;
  std::string xml;
  std::string message;  // full display text

  // googletest finds this by argument-dependent lookup and prints the label as the parameter's
  // value; without it the report would dump the raw bytes of the struct.
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }
};

// TEST_P needs a named fixture to hang the parameter on; there is no state to set up.
class XmlReaderFault : public testing::TestWithParam<FaultCase> {};

TEST_P(XmlReaderFault, FailsWithItsText) {
  EXPECT_EQ(parse_error(GetParam().xml), GetParam().message) << GetParam().what;
}

// The part up to the first colon is put in front by display_ofd_error; error().message holds the
// rest. The three prefixes separate broken markup, tags or references that do not fit together,
// and attribute faults.
const std::string kSyntax = "XML 错误: syntax error: ";
const std::string kIllFormed = "XML 错误: ill-formed document: ";
const std::string kAttr = "XML 错误: 属性解析失败: ";

// Positions in attribute faults are zero-based offsets from the byte after `<`. In `a b="1" b="2"`
// the tag name is 0, the first b is 2 and the second is 8, hence "position 8" and "position 2". A
// fault at the end of the tag gives the length of its content, without the `/` of an empty tag: `a
// key` is 5 and `a b=` is 4. The depth rows both reach 129 open elements, one past the limit, and
// the one with its end tags missing must report the depth, not the missing tags.
INSTANTIATE_TEST_SUITE_P(
    Faults, XmlReaderFault,
    testing::Values(
        FaultCase{"unknown markup", "<a><!FOO></a>",
                  kSyntax + "unknown or missed symbol in markup"},
        FaultCase{"lone <! at end", "<a/><!", kSyntax + "unknown or missed symbol in markup"},
        FaultCase{"unclosed declaration", "<?xml version=\"1.0\"",
                  kSyntax + "processing instruction or xml declaration not closed: `?>` not found "
                            "before end of input"},
        FaultCase{"unclosed PI", "<a/><?pi data",
                  kSyntax + "processing instruction or xml declaration not closed: `?>` not found "
                            "before end of input"},
        FaultCase{"unclosed comment", "<a><!-- x -- </a>",
                  kSyntax + "comment not closed: `-->` not found before end of input"},
        FaultCase{"comment cut inside its opener", "<a/><!-",
                  kSyntax + "comment not closed: `-->` not found before end of input"},
        FaultCase{"unclosed DOCTYPE", "<!DOCTYPE a [ <!ENTITY x 'y'> ",
                  kSyntax + "DOCTYPE not closed: `>` not found before end of input"},
        FaultCase{"DOCTYPE cut inside its keyword", "<!DOCT",
                  kSyntax + "DOCTYPE not closed: `>` not found before end of input"},
        FaultCase{"unclosed CDATA", "<a><![CDATA[x]]</a>",
                  kSyntax + "CDATA not closed: `]]>` not found before end of input"},
        FaultCase{"CDATA cut inside its opener", "<a><![CDA",
                  kSyntax + "CDATA not closed: `]]>` not found before end of input"},
        FaultCase{"unclosed start tag", "<a b=\"1\"",
                  kSyntax + "tag not closed: `>` not found before end of input"},
        FaultCase{"> inside a quoted value does not close the tag", "<a b='>'",
                  kSyntax + "tag not closed: `>` not found before end of input"},
        FaultCase{"unclosed end tag", "<a></a",
                  kSyntax + "tag not closed: `>` not found before end of input"},
        FaultCase{"lone < at end", "<a/><",
                  kSyntax + "tag not closed: `>` not found before end of input"},
        FaultCase{"end tag with nothing open", "</a>",
                  kIllFormed + "close tag `</a>` does not match any open tag"},
        FaultCase{"end tag after the root", "<a/></b>",
                  kIllFormed + "close tag `</b>` does not match any open tag"},
        FaultCase{"mismatched end tag", "<a><b></a></b>",
                  kIllFormed + "expected `</b>`, but `</a>` was found"},
        FaultCase{"prefix is part of the end tag name", "<ofd:a></a>",
                  kIllFormed + "expected `</ofd:a>`, but `</a>` was found"},
        FaultCase{
            "ampersand before another ampersand", "<a>x &amp &lt;</a>",
            kIllFormed +
                "entity or character reference not closed: `;` not found before end of input"},
        FaultCase{
            "ampersand before markup", "<a>AT&T</a>",
            kIllFormed +
                "entity or character reference not closed: `;` not found before end of input"},
        FaultCase{
            "ampersand at end", "<a/>&",
            kIllFormed +
                "entity or character reference not closed: `;` not found before end of input"},
        FaultCase{"key not followed by =", "<a b c=\"1\"/>",
                  kAttr + "position 4: attribute key must be directly followed by `=` or space"},
        FaultCase{"key at end of tag", "<a key>",
                  kAttr + "position 5: attribute key must be directly followed by `=` or space"},
        FaultCase{"= at end of tag", "<a b=/>",
                  kAttr + "position 4: `=` must be followed by an attribute value"},
        FaultCase{"unquoted value", "<a b=1/>",
                  kAttr + "position 4: attribute value must be enclosed in `\"` or `'`"},
        // The tag scan pairs the quote in the name with the one after the
        // value, so the value's own apostrophe never closes.
        FaultCase{"value quote never closed", "<x\" a='1\">",
                  kAttr + "position 8: missing closing quote `'` in attribute value"},
        FaultCase{"duplicate attribute", "<a b=\"1\" b=\"2\"/>",
                  kAttr + "position 8: duplicated attribute, previous declaration at position 2"},
        FaultCase{
            "duplicate among many attributes",
            [] {
              std::string s = "<a";
              // Offsets of this row: the name takes 1 byte, k0 to k9 take 7 bytes each with their
              // leading space, and k10 to k39 take 8, so 1 + 70 + 240 = 311 is the space before
              // the repeated key and 312 the key. The first k7 starts at 1 + 7 * 7 + 1 = 51.
              // Changing the count or the value moves both numbers in the expected text.
              for (int i = 0; i < 40; ++i) s += " k" + std::to_string(i) + "=\"v\"";
              return s + " k7='x'/>";
            }(),
            kAttr + "position 312: duplicated attribute, previous declaration at position 51"},
        FaultCase{"same prefixed name twice", "<a ofd:ID='1' ofd:ID='2'></a>",
                  kAttr + "position 13: duplicated attribute, previous declaration at position 2"},
        FaultCase{"empty input", "", "XML 错误: XML 文档为空或缺少根元素"},
        FaultCase{"only whitespace", " \n\t", "XML 错误: XML 文档为空或缺少根元素"},
        FaultCase{"declaration and comments only", "<?xml version=\"1.0\"?>\n<!-- a --><!-- b -->",
                  "XML 错误: XML 文档为空或缺少根元素"},
        FaultCase{"root never closed", "<a><b/>text", "XML 错误: XML 文档为空或缺少根元素"},
        FaultCase{"second root with end tag", "<a/><b></b>", "XML 错误: 文档根之后仍有内容"},
        FaultCase{"second root as empty tag", "<a></a><b/>", "XML 错误: 文档根之后仍有内容"},
        FaultCase{"depth limit", nested(kXmlMaxDepth + 1, ""), "XML 错误: XML 嵌套超过 128 层"},
        FaultCase{"depth limit with the rest unclosed", nested(kXmlMaxDepth, "<e>"),
                  "XML 错误: XML 嵌套超过 128 层"},
        FaultCase{"empty tag name", "<a>< b/></a>", kSyntax + "tag name missing after `<`"},
        FaultCase{"quote in a tag name, closed later", "<r><ofd:c\"/>\"></r>",
                  kSyntax + "invalid character `\"` in tag name `ofd:c\"/>\"`"},
        FaultCase{"slash ending a start tag's name", "<r><a/ x='1'></a/></r>",
                  kSyntax + "invalid character `/` in tag name `a/`"},
        FaultCase{"quote in an attribute key", "<r a'b'='1'/>",
                  kAttr + "position 3: invalid character `'` in attribute key"}));

// Names are written as they stand, so a name the reader keeps must be one
// that reads back the same once written. Every printable ASCII character
// is tried inside an element name and an attribute key: the reader either
// refuses the document or gives a tree that survives a write and a read.
TEST(XmlReader, EveryNameItKeepsReadsBackOnceWritten) {
  // Runs from `!` to `~`; space and the control characters are left out.
  for (int c = 0x21; c < 0x7F; ++c) {
    const std::string ch(1, static_cast<char>(c));
    // The same character is tried in three places because its meaning depends on where it stands:
    // a `/` may end an empty tag, a `>` closes the tag early, and `=` in the key gives `k=k="1"`,
    // which is refused as an unquoted value.
    const std::string docs[] = {
        "<r><x" + ch + "y/></r>",              // inside an empty element's name
        "<r><x" + ch + "><z/></x" + ch + "></r>",  // at the end of a name with children
        "<r k" + ch + "k=\"1\"/>",               // inside an attribute key
    };
    for (const std::string& doc : docs) {
      const auto tree = parse_xml_dom(doc);
      // A refusal is a valid outcome here; the promise covers just the names that made it into a
      // tree.
      if (!tree) continue;
      const auto back = parse_xml_dom(serialize_xml_document(*tree));
      // Must be fatal, since the next line dereferences back.
      ASSERT_TRUE(back.has_value()) << doc << " -> " << display_ofd_error(back.error());
      EXPECT_EQ(*back, *tree) << doc;
    }
  }
}

TEST(XmlReader, DepthLimitCountsOpenElements) {
  // The fault text spells out 128, so a changed limit has to fail here as well as in the text.
  EXPECT_EQ(kXmlMaxDepth, 128u);
  const XmlElement deep = parse_ok(nested(kXmlMaxDepth, "<leaf/>"));
  const XmlElement* e = &deep;
  // Starts at 1 for the root, then adds one for each step down the first child.
  std::size_t depth = 1;
  while (!e->children.empty()) {
    e = &e->children.front();
    ++depth;
  }
  // An empty tag inside 128 open elements is accepted, while a start tag in the same place is the
  // depth fault of the table above.
  EXPECT_EQ(depth, kXmlMaxDepth + 1);  // 128 open elements plus the empty leaf
  EXPECT_EQ(e->name, "leaf");
}

TEST(XmlReader, NamesAttributesAndNamespaces) {
  // Element names lose their prefix up to the first colon, so `a:b:c` becomes `b:c`. Attribute
  // keys keep theirs, and both forms of xmlns declaration are left out of the list, which leaves
  // two of the four attributes written. Spaces around `=` are accepted.
  const XmlElement root = parse_ok(
      "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\" xmlns=\"urn:x\" ofd:ID='7' "
      "BaseLoc = \"a.xml\"><a:b:c/></ofd:Page>");
  EXPECT_EQ(root.name, "Page");
  ASSERT_EQ(root.attributes.size(), 2u);
  EXPECT_EQ(root.attributes[0], (XmlAttribute{"ofd:ID", "7"}));
  EXPECT_EQ(root.attributes[1], (XmlAttribute{"BaseLoc", "a.xml"}));
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].name, "b:c");
}

TEST(XmlReader, TextIsCollectedAroundChildren) {
  struct Case {
    const char* xml;
    const char* text;
  };
  // Text pieces are joined first and trimmed afterwards, and just in elements with children: "  x
  // " and "  " join to "  x   ", which is cut to "  x". In plain text CR LF, CR, CR U+0085, U+0085
  // and U+2028 each become one line feed. The literals are split after a hex escape because a
  // following d, e or f would be read as another digit of it.
  const Case cases[] = {
      {"<a>x<b/>y</a>", "xy"},
      {"<a>\n  <b/>\n</a>", ""},
      {"<a>  x <b/>  </a>", "  x"},               // trailing whitespace goes, leading stays
      {"<a>x\xE3\x80\x80<b/>\xC2\xA0</a>", "x"},  // U+3000, U+00A0 are whitespace too
      {"<a>  x  </a>", "  x  "},                  // a leaf keeps its text exactly
      {"<a>\n</a>", "\n"},
      {"<a>x<!-- c -->y<?pi z?>z</a>", "xyz"},  // comments and PIs are dropped
      {"<a>a\r\nb\rc\xC2\x85"
       "d\r\xC2\x85"
       "e\xE2\x80\xA8"
       "f</a>",
       "a\nb\nc\nd\ne\nf"},
      {"<a><![CDATA[a\r\nb <&>]]></a>", "a\r\nb <&>"},  // CDATA is kept as written
      {"<a>1<![CDATA[2]]>3</a>", "123"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_ok(c.xml).text, c.text) << c.xml;
  }
}

TEST(XmlReader, WhitespaceRuleAppliesAtEveryLevel) {
  // The root and `a` have children, so their indentation goes; `b` is a leaf and keeps both
  // spaces.
  const XmlElement root = parse_ok("<r>\n <a>\n  <b> x </b>\n </a>\n</r>");
  EXPECT_EQ(root.text, "");
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].text, "");
  ASSERT_EQ(root.children[0].children.size(), 1u);
  EXPECT_EQ(root.children[0].children[0].text, " x ");
}

TEST(XmlReader, ReferencesInText) {
  struct Case {
    const char* xml;
    // A std::string, because one expected text contains a NUL that would end a C string early.
    std::string text;
  };
  // A reference that is unknown or names no character vanishes without a fault, so the long row
  // leaves just its brackets. It covers a surrogate, a value above 10FFFF, one that overflows 32
  // bits, missing or bad digits, and names in the wrong case. A plus sign and a capital X are
  // accepted in text, as is code 0.
  const Case cases[] = {
      {"<a>&lt;&gt;&amp;&apos;&quot;</a>", "<>&'\""},
      {"<a>&#65;&#x41;&#X41;&#+65;&#x+41;</a>", "AAAAA"},
      {"<a>&#x4e2D;&#x1F600;</a>", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"<a>[&#0;]</a>", std::string("[\0]", 3)},
      {"<a>[&nbsp;&#xD800;&#x110000;&#4294967296;&#;&#x;&#12a;&LT;&;]</a>", "[]"},
      {"<a>&#4294967295;x</a>", "x"},  // fits 32 bits but is no scalar value
      {"<a>x&lt;<b/>&gt;y</a>", "x<>y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_ok(c.xml).text, c.text) << c.xml;
  }
}

TEST(XmlReader, ReferencesInAttributeValues) {
  struct Case {
    const char* value;     // as written between the quotes
    const char* expected;  // as stored
  };
  // Attribute values follow stricter rules than text: `&#X41;`, `&#+65;` and `&#0;` are decoded in
  // text but stay raw here. A bare ampersand, a fault in text, is kept too, and line ends are not
  // normalised.
  const Case cases[] = {
      {"Tom &amp; Jerry", "Tom & Jerry"},
      {"&lt;&gt;&apos;&quot;", "<>'\""},
      {"&#65;&#x41;&#x4e2d;", "AA\xE4\xB8\xAD"},
      // Any reference outside the strict syntax leaves the whole value raw.
      {"a &amp; b &nbsp;", "a &amp; b &nbsp;"},
      {"&#X41;", "&#X41;"},
      {"&#+65;", "&#+65;"},
      {"&#0;", "&#0;"},
      {"&#xD800;", "&#xD800;"},
      {"&#x110000;", "&#x110000;"},
      {"&#4294967296;", "&#4294967296;"},
      {"&#;", "&#;"},
      {"AT&T", "AT&T"},
      {"&amp", "&amp"},
      {"line\nbreak\ttab\r", "line\nbreak\ttab\r"},  // stored as written
      {"x > y", "x > y"},
  };
  for (const auto& c : cases) {
    // The value goes between double quotes, so a row cannot hold a bare `"`; the two checks after
    // the loop cover a quote of the other kind.
    const std::string xml = std::string("<a v=\"") + c.value + "\"/>";
    const XmlElement e = parse_ok(xml);
    ASSERT_EQ(e.attributes.size(), 1u) << xml;
    EXPECT_EQ(e.attributes[0].value, c.expected) << xml;
  }
  EXPECT_EQ(parse_ok("<a v='say \"hi\"'/>").attributes[0].value, "say \"hi\"");
  EXPECT_EQ(parse_ok("<a v=\"it's\"/>").attributes[0].value, "it's");
}

TEST(XmlReader, LenientAroundTheRoot) {
  struct Case {
    const char* what;
    const char* xml;
    const char* root;
  };
  // Text outside the root is dropped. In the DOCTYPE row neither the `>` in the quoted value nor
  // the `] >` in the comment ends the declaration. `<a/><b>` passes although `<a/><b></b>` is a
  // fault: a second root counts once it is complete.
  const Case cases[] = {
      {"text and comments outside the root",
       "junk<?xml version='1.0' encoding='GBK'?><!-- c --><a/>\n trailing", "a"},
      {"DOCTYPE with internal subset, comment and quoted >",
       "<!DOCTYPE a [ <!ENTITY e \"x>y\"> <!-- ] > --> ]><a/>", "a"},
      {"lower-case doctype", "<!doctype a><a/>", "a"},
      {"unclosed element after the root", "<a/><b>", "a"},
      {"whitespace before > of an end tag", "<a></a \n>", "a"},
      {"declared entities are never expanded", "<!DOCTYPE a [<!ENTITY e 'boom'>]><a>&e;</a>", "a"},
      {"no whitespace between attributes", "<a x='1'y='2'/>", "a"},
      {"comment with -- inside", "<a><!-- a -- b --></a>", "a"},
  };
  for (const auto& c : cases) {
    const XmlElement e = parse_ok(c.xml);
    EXPECT_EQ(e.name, c.root) << c.what;
  }
  // The name and the root alone would not show what became of the reference: it leaves no text,
  // neither "boom" nor "&e;".
  EXPECT_EQ(parse_ok("<!DOCTYPE a [<!ENTITY e 'boom'>]><a>&e;</a>").text, "");
  EXPECT_EQ(parse_ok("<a x='1'y='2'/>").attributes.size(), 2u);
  EXPECT_EQ(parse_ok("<a><b>x</b><c/></a>").children.size(), 2u);
}

TEST(XmlReader, ByteOrderMarkIsNoText) {
  // EF BB BF is U+FEFF in UTF-8; it must neither raise a fault nor show up in the tree.
  const XmlElement e = parse_ok("\xEF\xBB\xBF<a>x</a>");
  EXPECT_EQ(e.name, "a");
  EXPECT_EQ(e.text, "x");
}

// The reader therefore has to scan to the end of the input and cannot return as soon as the root
// closes.
TEST(XmlReader, FailedParseAfterAGoodRootStillFails) {
  // A fault after a complete root is still a fault: the part is damaged.
  EXPECT_EQ(parse_error("<a/><!-- x"),
            kSyntax + "comment not closed: `-->` not found before end of input");
}

}  // namespace
}  // namespace ofd::xml_reader_test
