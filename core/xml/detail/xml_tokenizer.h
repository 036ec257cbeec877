// The streaming XML reader under parse_xml_dom.
//
// A pull tokenizer over a whole document held in memory as UTF-8. It splits
// the text into markup events and checks only what the tree builder relies
// on: every construct is closed, end tags match the open start tags, no
// attribute name holds a quote, and every ampersand in text is closed by a
// semicolon. It does not otherwise validate names or characters, does not test comment content and never processes a
// DTD: a DOCTYPE (internal subset included) is skipped as one event, and no
// entity declared there is ever expanded. References are reported, not
// resolved; resolve_text_reference and unescape_attribute_value apply the
// two reference syntaxes (lenient in text, strict in attribute values).
//
// Error texts are "syntax error: ..." or "ill-formed document: ..." and
// reach users unchanged; attribute errors are "position N: ..." with N a
// byte offset within the tag text (the byte after "<" is offset 0).
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ofd::detail {

enum class XmlEventKind {
  StartTag,               // <name attrs>
  EmptyTag,               // <name attrs/>
  EndTag,                 // </name>
  Text,                   // character data up to the next "<" or "&"
  CData,                  // <![CDATA[...]]>, content as written
  Reference,              // &name; in text
  Comment,                // <!--...-->
  ProcessingInstruction,  // <?...?>, the XML declaration included
  DocType,                // <!DOCTYPE ...>
  EndOfInput,
};

struct XmlEvent {
  XmlEventKind kind = XmlEventKind::EndOfInput;
  // Tags: the tag name as written (prefix included). Reference: the text
  // between "&" and ";".
  std::string_view name;
  // Tags: the whole tag text between "<" and ">" without a final "/", so
  // that attribute positions count from its start. Text, CData, Comment,
  // ProcessingInstruction, DocType: the content.
  std::string_view text;
  // Tags: offset in `text` where the attribute list starts.
  std::size_t attributes_at = 0;
};

class XmlTokenizer {
 public:
  // A leading UTF-8 byte order mark is skipped.
  explicit XmlTokenizer(std::string_view document);

  // The next event, or the reader's fault text. After EndOfInput or an
  // error, further calls repeat EndOfInput.
  std::expected<XmlEvent, std::string> next();

 private:
  std::expected<XmlEvent, std::string> markup();
  std::expected<XmlEvent, std::string> bang_markup();
  std::expected<XmlEvent, std::string> end_tag();
  std::expected<XmlEvent, std::string> start_tag();

  std::string_view doc_;
  std::size_t pos_ = 0;
  std::vector<std::string_view> open_;  // names of the open start tags
};

struct RawAttribute {
  std::string_view name;   // as written
  std::string_view value;  // between the quotes, references not replaced
};

// Lists the attributes of a tag text from offset `from`, detecting
// duplicate names. The error is the "position N: ..." text, N being the
// offset of: a quote in a key; the byte found where "=" was
// expected; the end of the tag
// after a final "="; the first byte of an unquoted value; the end of the
// tag for a value whose quote never closes; the repeated key (and of the
// first one).
std::expected<std::vector<RawAttribute>, std::string> list_attributes(std::string_view tag,
                                                                      std::size_t from);

// The value with its references replaced by the strict attribute syntax
// (the five predefined names, &#digits;, &#xhex;, nonzero scalar values);
// none when any reference breaks it.
std::optional<std::string> unescape_attribute_value(std::string_view raw);

// Appends the character a text reference stands for. Lenient: an unknown
// name or an invalid number appends nothing.
void resolve_text_reference(std::string_view name, std::string& out);

}  // namespace ofd::detail
