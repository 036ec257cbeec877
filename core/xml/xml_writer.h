// The serializer: one fixed byte form for every written XML part.
//
//   <?xml version="1.0" encoding="utf-8"?>LF
//   <ofd:Root xmlns:ofd="http://www.ofdspec.org/2016" a="1">LF
//     <ofd:Child>text</ofd:Child>LF
//     <ofd:Empty/>LF
//   </ofd:Root>
//
// Every element is written with the prefix "ofd:"; only the root carries the
// namespace declaration, before its own attributes. Two spaces of indentation
// per level; an element with only text stays on one line; nothing follows
// the root's closing tag. Attribute values are double-quoted.
//
// Escapes: & < > always, " in attribute values only. So that every written
// part reads back, and reads back as UTF-8:
//   - characters an XML reader must refuse (C0 controls other than tab, LF
//     and CR; U+FFFE, U+FFFF) and bytes that are not well-formed UTF-8 are
//     written as U+FFFD (one per character or bad byte run);
//   - in element text, CR, U+0085 and U+2028 are written as &#13;, &#133;
//     and &#8232;, which the reader keeps (raw, it would make them LF);
//   - in attribute values, tab, LF and CR are written as &#x9;, &#xA; and
//     &#xD; (raw, a conforming reader would read each as a space);
//   - of attributes sharing a name only the first is written, and the root's
//     namespace declaration replaces any xmlns:ofd attribute of the root
//     (the reader refuses a repeated attribute name).
// Names are written as given, unescaped. The writer cannot shorten a tree:
// one nested deeper than kXmlMaxDepth (limits.h) does not read back, so
// element writers stay within it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/xml/xml_element.h"

namespace ofd {

// The namespace name of OFD documents, declared on every written root.
inline constexpr std::string_view kOfdNamespaceUri = "http://www.ofdspec.org/2016";

// The complete bytes of a part: the XML declaration, LF, then the root.
std::vector<std::uint8_t> serialize_xml_document(const XmlElement& root);

// Appends one element and its subtree, indented by `depth` levels; the root
// flag adds the namespace declaration.
void write_xml_element(const XmlElement& element, std::vector<std::uint8_t>& out, std::size_t depth,
                       bool root);

// True when escape_xml_text writes every character of `text` as itself
// (escaped or not), so that the text reads back unchanged: well-formed
// UTF-8 without C0 controls other than tab, LF and CR, and without U+FFFE
// and U+FFFF.
bool is_xml_writable(std::string_view text);

// Appends text escaped as element content or (in_attribute) as an attribute
// value, replacing the characters no reader accepts (see above).
void escape_xml_text(std::string_view text, bool in_attribute, std::vector<std::uint8_t>& out);

}  // namespace ofd
