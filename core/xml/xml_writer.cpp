// The serializer: the one byte form of every written XML part.
//
// The output goes straight into one buffer reserved from a size estimate
// (96 bytes, then per element twice its prefixed name and indentation, the
// text and 7, per attribute name, value and 5, per child 3): unless text
// needs escaping, the buffer never grows. Nothing is formatted into
// intermediate strings.
//
// What is written always reads back through parse_xml_dom, so the escaping
// goes a little beyond & < > and the attribute quote:
//   - a character that no XML 1.0 reader accepts (C0 controls other than
//     tab, LF and CR; U+FFFE and U+FFFF) and every maximal subpart of bytes
//     that are not well-formed UTF-8 is written as U+FFFD. A single stray
//     byte would otherwise make the reader take the whole part for GBK and
//     garble every other text in it. Replacing rather than dropping keeps
//     the character count, which glyph positions of text code rely on, and
//     keeps a text from turning into whitespace (which the reader drops);
//   - in element text, CR, NEL (U+0085) and LINE SEPARATOR (U+2028) are
//     written as character references, because the reader turns them into
//     LF when they stand raw in text; tab and LF stay raw there;
//   - in attribute values, tab, LF and CR are written as &#x9;, &#xA; and
//     &#xD;. Our reader would keep them raw, but every conforming XML
//     reader normalizes a raw one to a space, so a location holding a tab
//     would name another part for them;
//   - of several attributes with one name only the first is written (the
//     one attr_text sees), since the reader refuses duplicated attributes;
//     the root's own namespace declaration wins over an attribute that
//     repeats it.
#include "core/xml/xml_writer.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "base/utf8.h"

namespace ofd {

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
constexpr std::string_view kPrefix = "ofd:";
constexpr std::string_view kNamespaceAttribute = "xmlns:ofd";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void put(std::vector<std::uint8_t>& out, std::string_view s) {
  out.insert(out.end(), s.begin(), s.end());
}

// Bytes that need a look in text or attribute values: C0 controls, & < >
// the quote, and every byte of a multi-byte character.
constexpr auto kAttention = [] {
  std::array<bool, 256> table{};
  for (int b = 0; b < 256; ++b) {
    table[b] = b < 0x20 || b >= 0x80 || b == '&' || b == '<' || b == '>' || b == '"';
  }
  return table;
}();

// True when none of the eight bytes at `p` needs a look (as kAttention), tested
// on the word at once. Each test is exact as a whole (a borrow can only mark
// bytes above one that matched), so a false answer just leaves the bytes to
// the table.
bool plain_word(const char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  const auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t flagged = (w & kHighs) | ((w - kOnes * 0x20) & ~w & kHighs) |
                                has_zero_byte(w ^ (kOnes * '&')) | has_zero_byte(w ^ (kOnes * '<')) |
                                has_zero_byte(w ^ (kOnes * '>')) | has_zero_byte(w ^ (kOnes * '"'));
  return flagged == 0;
}

void indent(std::vector<std::uint8_t>& out, std::size_t depth) {
  out.insert(out.end(), depth * 2, static_cast<std::uint8_t>(' '));
}

std::size_t estimate_size(const XmlElement& e, std::size_t depth) {
  std::size_t n = 2 * (e.name.size() + kPrefix.size() + 2 * depth) + e.text.size() + 7;
  for (const auto& a : e.attributes) n += a.name.size() + a.value.size() + 5;
  for (const auto& c : e.children) n += 3 + estimate_size(c, depth + 1);
  return n;
}

// Attributes to write: all but later repeats of a name (and, on the root,
// any that repeats the namespace declaration). Small lists are scanned,
// large ones hashed, so writing stays linear.
bool is_repeat(const std::vector<XmlAttribute>& attrs, std::size_t index,
               std::unordered_set<std::string_view>& seen) {
  constexpr std::size_t kLinearScan = 16;
  const std::string_view name = attrs[index].name;
  if (attrs.size() <= kLinearScan) {
    for (std::size_t k = 0; k < index; ++k) {
      if (attrs[k].name == name) return true;
    }
    return false;
  }
  return !seen.insert(name).second;
}

}  // namespace

bool is_xml_writable(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
      ++i;
      continue;
    }
    const base::DecodedChar d = base::decode_utf8(text, i);
    if (d.code == base::kBadSequence || d.code == 0xFFFE || d.code == 0xFFFF) return false;
    i += d.size;
  }
  return true;
}

void escape_xml_text(std::string_view text, bool in_attribute, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Copy the longest run that needs no attention in one go.
    std::size_t run = i;
    while (run + 8 <= text.size() && plain_word(text.data() + run)) run += 8;
    while (run < text.size() && !kAttention[static_cast<unsigned char>(text[run])]) ++run;
    put(out, text.substr(i, run - i));
    i = run;
    if (i >= text.size()) break;

    const char c = text[i];
    switch (c) {
      case '&':
        put(out, "&amp;");
        ++i;
        continue;
      case '<':
        put(out, "&lt;");
        ++i;
        continue;
      case '>':
        put(out, "&gt;");
        ++i;
        continue;
      case '"':
        put(out, in_attribute ? "&quot;" : "\"");
        ++i;
        continue;
      case '\t':
        put(out, in_attribute ? "&#x9;" : "\t");
        ++i;
        continue;
      case '\n':
        put(out, in_attribute ? "&#xA;" : "\n");
        ++i;
        continue;
      case '\r':
        put(out, in_attribute ? "&#xD;" : "&#13;");
        ++i;
        continue;
      default:
        break;
    }
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20) {  // other C0 controls
      put(out, kReplacement);
      ++i;
      continue;
    }
    const base::DecodedChar d = base::decode_utf8(text, i);
    if (d.code == base::kBadSequence || d.code == 0xFFFE || d.code == 0xFFFF) {
      put(out, kReplacement);
    } else if (!in_attribute && d.code == 0x85) {
      put(out, "&#133;");
    } else if (!in_attribute && d.code == 0x2028) {
      put(out, "&#8232;");
    } else {
      put(out, text.substr(i, d.size));
    }
    i += d.size;
  }
}

void write_xml_element(const XmlElement& element, std::vector<std::uint8_t>& out, std::size_t depth,
                       bool root) {
  indent(out, depth);
  out.push_back('<');
  put(out, kPrefix);
  put(out, element.name);
  if (root) {
    put(out, " ");
    put(out, kNamespaceAttribute);
    put(out, "=\"");
    put(out, kOfdNamespaceUri);
    put(out, "\"");
  }
  std::unordered_set<std::string_view> seen;
  for (std::size_t k = 0; k < element.attributes.size(); ++k) {
    const XmlAttribute& a = element.attributes[k];
    if (is_repeat(element.attributes, k, seen)) continue;
    if (root && a.name == kNamespaceAttribute) continue;
    out.push_back(' ');
    put(out, a.name);
    put(out, "=\"");
    escape_xml_text(a.value, true, out);
    out.push_back('"');
  }
  if (element.children.empty() && element.text.empty()) {
    put(out, "/>");
    return;
  }
  out.push_back('>');
  if (!element.text.empty()) escape_xml_text(element.text, false, out);
  for (const auto& child : element.children) {
    out.push_back('\n');
    write_xml_element(child, out, depth + 1, false);
  }
  if (!element.children.empty()) {
    out.push_back('\n');
    indent(out, depth);
  }
  put(out, "</");
  put(out, kPrefix);
  put(out, element.name);
  out.push_back('>');
}

std::vector<std::uint8_t> serialize_xml_document(const XmlElement& root) {
  // Starting from the declaration, rather than inserting it into the
  // reserved buffer, keeps GCC 12's -O3 from a false overflow warning.
  std::vector<std::uint8_t> out(kDeclaration.begin(), kDeclaration.end());
  out.reserve(96 + estimate_size(root, 0));
  write_xml_element(root, out, 0, true);
  return out;
}

}  // namespace ofd
