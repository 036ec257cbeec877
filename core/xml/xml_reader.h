// parse_xml_dom: the bytes of one XML part to an XmlElement tree.
//
// The encoding is chosen from the bytes alone (the XML declaration is never
// consulted): valid UTF-8 as is (a leading BOM skipped); otherwise a UTF-8
// BOM means UTF-8 with malformed sequences replaced by U+FFFD; FF FE / FE FF
// mean UTF-16 LE / BE; anything else is GBK as the WHATWG Encoding Standard
// decodes it (every GB18030 sequence accepted). Undecodable bytes become
// U+FFFD and are not an error.
//
// The reader is lenient where OFD producers are sloppy: undefined entity
// references and invalid character references in text are dropped, text
// outside the root is ignored, elements still open at the end are discarded
// once a root was completed. No DTD is processed and nothing is fetched: a
// DOCTYPE is skipped, only the five predefined entities and character
// references are expanded.
//
// Failures are OfdError kind Xml; the message is one of
//   the reader's fault: "syntax error: {}" / "ill-formed document: {}"
//     (an element name holding a quote or ending in "/" is a syntax error,
//     an attribute name holding a quote an attribute error: the writer
//     could not write them back)
//   "属性解析失败: {}"            malformed or duplicate attribute
//   "XML 嵌套超过 {} 层"          a start tag while kXmlMaxDepth elements are open
//   "多余的结束标签"
//   "文档根之后仍有内容"          a second top-level element
//   "XML 解析栈为空"
//   "XML 文档为空或缺少根元素"    no completed root element
#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

// Parses a whole part held in memory. Returns the root element.
OfdResult<XmlElement> parse_xml_dom(std::span<const std::uint8_t> bytes);

// The character a reference in text stands for, from its name (what stands
// between the "&" and the ";"): one of the five predefined entities (lt gt
// amp apos quot), or a decimal ("#65", "#+65") or hexadecimal ("#x41",
// "#X41") character reference whose digits name a Unicode scalar value
// (zero included; no surrogate, nothing above U+10FFFF). None for anything
// else: the tree drops such a reference; other readers may put U+FFFD in
// its place.
std::optional<char32_t> text_reference_char(std::string_view name);

// The same over text bytes (convenience for callers holding a string).
OfdResult<XmlElement> parse_xml_dom(std::string_view bytes);

// How many elements of local name `entry` the tree of parse_xml_dom would
// hold in the first element of local name `list` under a root of local
// name `root` (for Document.xml: root Document, list Pages, entry Page),
// counted by a pass of the tokenizer over the text as parse_xml_dom
// decodes it, with no tree built: a part may list millions of entries
// whose tree would cost gigabytes, and a caller that bounds their number
// learns it before paying for them. 0 when the root has another name. The
// pass checks only the markup the tokenizer checks and stops at its first
// fault, giving what stood before it; a part that fails there or in the
// tree's own checks (attributes, depth) would not parse anyway.
std::size_t count_list_entries(std::span<const std::uint8_t> bytes, std::string_view root,
                               std::string_view list, std::string_view entry);

// What the tree of parse_xml_dom would hold in the root's attribute named
// exactly `attribute` (its value, references replaced as the tree replaces
// them) and in each child of the root of local name `child` (its own
// text, its children's left out, with the tree's whitespace rule), in
// document order.
struct RootTexts {
  std::optional<std::string> attribute;
  std::vector<std::string> children;
};

// The RootTexts of a root of local name `root`; none when the root has
// another name or no root starts. Found by a pass of the tokenizer over the
// text as parse_xml_dom decodes it, with no tree built, that ends with the
// last markup event starting before the last place the text writes
// `child`: past it no such child can stand, so a part that lists them
// near its start (a page file its resource files) costs a search of its
// text and the tokens of its head. Like count_list_entries it checks only
// what the tokenizer checks: a part that would not parse may give what
// stood before its fault.
std::optional<RootTexts> scan_root_texts(std::span<const std::uint8_t> bytes, std::string_view root,
                                         std::string_view child, std::string_view attribute);

}  // namespace ofd
