// parse_xml_dom: encoding choice, tree building and the whitespace rule.
//
// The tree is built on an explicit stack of frames. Frame 0 is a pseudo
// frame that is never returned: it soaks up text and references that stand
// outside the root, so that stray text before or after the root does not
// fail a part. The first completed top-level element becomes the root; a
// second one is refused. Elements still open at the end of input are
// dropped, so a part whose tail was cut after a complete root still reads.
//
// The depth bound (kXmlMaxDepth open elements) is checked at every start
// tag, before anything is allocated for it; after the parse only the
// whitespace pass recurses, at most kXmlMaxDepth + 1 levels deep.
#include "core/xml/xml_reader.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "core/limits.h"
#include "core/xml/detail/xml_tokenizer.h"
#include "core/xml/text_encoding.h"

namespace ofd {

namespace {

using detail::XmlEvent;
using detail::XmlEventKind;

std::unexpected<OfdError> xml_fail(std::string message) {
  return ofd_fail(ofd_error(OfdErrorKind::Xml, std::move(message)));
}

// Appends a text run with line ends normalized: CR LF, CR NEL, a lone CR,
// NEL (U+0085) and LINE SEPARATOR (U+2028) each become one LF.
void append_normalized_text(std::string& out, std::string_view run) {
  if (run.find_first_of("\r\xC2\xE2") == std::string_view::npos) {
    out.append(run);
    return;
  }
  std::size_t i = 0;
  while (i < run.size()) {
    const char c = run[i];
    if (c == '\r') {
      out += '\n';
      if (run.substr(i + 1).starts_with('\n')) {
        i += 2;
      } else if (run.substr(i + 1).starts_with("\xC2\x85")) {
        i += 3;
      } else {
        i += 1;
      }
    } else if (run.substr(i).starts_with("\xC2\x85")) {
      out += '\n';
      i += 2;
    } else if (run.substr(i).starts_with("\xE2\x80\xA8")) {
      out += '\n';
      i += 3;
    } else {
      out += c;
      ++i;
    }
  }
}

OfdResult<XmlElement> element_from_tag(const XmlEvent& tag) {
  XmlElement element;
  const std::size_t colon = tag.name.find(':');
  element.name =
      std::string(colon == std::string_view::npos ? tag.name : tag.name.substr(colon + 1));
  auto attrs = detail::list_attributes(tag.text, tag.attributes_at);
  if (!attrs) return xml_fail("属性解析失败: " + attrs.error());
  // The writer puts names out as they stand: a quote would open a literal
  // that swallows the written tag's ">", and a final "/" would close an
  // element that has content. Such a name would not read back once
  // written, so it is refused here.
  if (const std::size_t bad = tag.name.find_first_of("\"'"); bad != std::string_view::npos) {
    return xml_fail(fmt::format("syntax error: invalid character `{}` in tag name `{}`",
                                tag.name[bad], tag.name));
  }
  if (tag.name.ends_with('/')) {
    return xml_fail(fmt::format("syntax error: invalid character `/` in tag name `{}`", tag.name));
  }
  element.attributes.reserve(attrs->size());
  for (const auto& a : *attrs) {
    if (a.name == "xmlns" || a.name.starts_with("xmlns:")) continue;
    auto value = detail::unescape_attribute_value(a.value);
    element.attributes.push_back(
        {std::string(a.name), value ? std::move(*value) : std::string(a.value)});
  }
  return element;
}

// Elements with children lose trailing whitespace of their text (all of it
// when the text is only whitespace); leaf text stays exactly as read.
void apply_whitespace_rule(XmlElement& element) {
  if (element.children.empty()) return;
  element.text.resize(base::trim_unicode_space_end(element.text).size());
  for (auto& child : element.children) apply_whitespace_rule(child);
}

OfdResult<XmlElement> build_tree(std::string_view document) {
  detail::XmlTokenizer tokenizer(document);
  std::vector<XmlElement> stack;
  stack.reserve(16);
  stack.emplace_back();  // the pseudo-frame
  bool pseudo_on_stack = true;
  std::optional<XmlElement> root;

  const auto only_pseudo_left = [&] { return pseudo_on_stack && stack.size() == 1; };

  for (;;) {
    auto event = tokenizer.next();
    if (!event) return xml_fail(std::move(event.error()));
    switch (event->kind) {
      case XmlEventKind::StartTag: {
        if (stack.size() > kXmlMaxDepth) {
          return ofd_fail(ofd_error(OfdErrorKind::Xml, "XML 嵌套超过 {} 层", kXmlMaxDepth));
        }
        auto element = element_from_tag(*event);
        if (!element) return ofd_fail(std::move(element.error()));
        stack.push_back(std::move(*element));
        break;
      }
      case XmlEventKind::EndTag: {
        if (stack.empty()) return xml_fail("多余的结束标签");
        XmlElement done = std::move(stack.back());
        stack.pop_back();
        if (stack.empty() && pseudo_on_stack) {
          pseudo_on_stack = false;
          return xml_fail("文档根之后仍有内容");
        }
        if (only_pseudo_left()) {
          if (root) return xml_fail("文档根之后仍有内容");
          root = std::move(done);
        } else {
          stack.back().children.push_back(std::move(done));
        }
        break;
      }
      case XmlEventKind::EmptyTag: {
        auto element = element_from_tag(*event);
        if (!element) return ofd_fail(std::move(element.error()));
        if (stack.empty()) return xml_fail("XML 解析栈为空");
        if (only_pseudo_left()) {
          if (root) return xml_fail("文档根之后仍有内容");
          root = std::move(*element);
        } else {
          stack.back().children.push_back(std::move(*element));
        }
        break;
      }
      case XmlEventKind::Text:
        if (stack.empty()) return xml_fail("XML 解析栈为空");
        append_normalized_text(stack.back().text, event->text);
        break;
      case XmlEventKind::CData:
        if (stack.empty()) return xml_fail("XML 解析栈为空");
        stack.back().text.append(event->text);
        break;
      case XmlEventKind::Reference:
        if (stack.empty()) return xml_fail("XML 解析栈为空");
        detail::resolve_text_reference(event->name, stack.back().text);
        break;
      case XmlEventKind::Comment:
      case XmlEventKind::ProcessingInstruction:
      case XmlEventKind::DocType:
        break;
      case XmlEventKind::EndOfInput:
        if (!root) return xml_fail("XML 文档为空或缺少根元素");
        apply_whitespace_rule(*root);
        return std::move(*root);
    }
  }
}

// True when the XML declaration at the start of `raw` names one of the
// Chinese national encodings GBK, GB2312 or GB18030 (any ASCII case). A
// UTF-8 part with a stray bad byte usually fails the GBK decoder somewhere,
// but the declaration is the producer's own word for parts that use the
// few byte codes GBK leaves unassigned.
bool declares_gb_encoding(std::string_view raw) {
  if (!raw.starts_with("<?xml")) return false;
  const std::size_t end = raw.find("?>");
  const std::string_view decl = raw.substr(0, end);
  const std::size_t key = decl.find("encoding");
  if (key == std::string_view::npos) return false;
  std::size_t p = key + 8;
  auto skip_space = [&] {
    while (p < decl.size() &&
           (decl[p] == ' ' || decl[p] == '\t' || decl[p] == '\r' || decl[p] == '\n')) {
      ++p;
    }
  };
  skip_space();
  if (p >= decl.size() || decl[p] != '=') return false;
  ++p;
  skip_space();
  if (p >= decl.size() || (decl[p] != '"' && decl[p] != '\'')) return false;
  const char quote = decl[p++];
  const std::size_t close = decl.find(quote, p);
  if (close == std::string_view::npos) return false;
  const std::string_view name = decl.substr(p, close - p);
  for (std::string_view gb : {"gbk", "gb2312", "gb18030"}) {
    if (base::equals_ascii_nocase(name, gb)) return true;
  }
  return false;
}

// Runs `use` over the part's text as UTF-8: the bytes themselves when they
// are valid UTF-8, else a decoded copy that lives for the call.
template <typename Use>
auto over_utf8_text(std::span<const std::uint8_t> bytes, Use&& use) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (base::is_valid_utf8(raw)) return use(raw);

  // Not UTF-8 as a whole: a byte order mark decides; else GBK when the part
  // says so or reads as GBK throughout; else it is UTF-8 with some damage.
  if (raw.starts_with("\xEF\xBB\xBF")) return use(utf8_from_encoded(bytes.subspan(3), TextEncoding::Utf8));
  if (raw.starts_with("\xFF\xFE")) return use(utf8_from_encoded(bytes.subspan(2), TextEncoding::Utf16Le));
  if (raw.starts_with("\xFE\xFF")) return use(utf8_from_encoded(bytes.subspan(2), TextEncoding::Utf16Be));
  if (declares_gb_encoding(raw)) return use(utf8_from_encoded(bytes, TextEncoding::Gbk));
  if (auto gbk = utf8_from_encoded_exactly(bytes, TextEncoding::Gbk)) return use(*gbk);
  return use(utf8_from_encoded(bytes, TextEncoding::Utf8));
}

// A tag's name as the tree names its element: the part after the first ":".
std::string_view local_name(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::size_t count_entries_in(std::string_view document, std::string_view root, std::string_view list,
                             std::string_view entry) {
  detail::XmlTokenizer tokenizer(document);
  // Open elements, the root at depth 1. The list is the first element of
  // its name at depth 2, as the tree's readers take the first child.
  std::size_t depth = 0;
  bool in_list = false, list_seen = false;
  std::size_t count = 0;
  for (;;) {
    auto event = tokenizer.next();
    if (!event) return count;
    switch (event->kind) {
      case XmlEventKind::StartTag:
      case XmlEventKind::EmptyTag: {
        const std::string_view name = local_name(event->name);
        const bool empty = event->kind == XmlEventKind::EmptyTag;
        if (depth == 0 && (name != root || empty)) return 0;
        if (depth == 1 && !list_seen && name == list) {
          list_seen = true;
          in_list = !empty;
        } else if (depth == 2 && in_list && name == entry) {
          ++count;
        }
        if (!empty) ++depth;
        break;
      }
      case XmlEventKind::EndTag:
        if (depth == 2) in_list = false;
        if (--depth == 0) return count;  // the root is complete
        break;
      case XmlEventKind::EndOfInput:
        return count;
      default:
        break;
    }
  }
}

// Where an event's own text begins in the document: the name of a tag or
// a reference, the content of anything else.
const char* event_start(const XmlEvent& event) {
  switch (event.kind) {
    case XmlEventKind::StartTag:
    case XmlEventKind::EmptyTag:
    case XmlEventKind::EndTag:
    case XmlEventKind::Reference:
      return event.name.data();
    default:
      return event.text.data();
  }
}

std::optional<RootTexts> root_texts_in(std::string_view document, std::string_view root, std::string_view child,
                                       std::string_view attribute) {
  // The last place the text writes the child's name: an event that starts
  // after it cannot open, hold or close such a child. The attribute stands
  // on the root's start tag, which is always read.
  const auto found = std::search(document.rbegin(), document.rend(),
                                 std::boyer_moore_horspool_searcher(child.rbegin(), child.rend()));
  const char* last = found == document.rend() ? document.data() : &*found;
  detail::XmlTokenizer tokenizer(document);
  std::optional<RootTexts> out;
  std::size_t depth = 0;  // open elements, the root at depth 1
  bool in_child = false, child_has_children = false;
  std::string text;
  for (;;) {
    auto event = tokenizer.next();
    if (!event || event->kind == XmlEventKind::EndOfInput) return out;
    if (out && event_start(*event) > last) return out;
    switch (event->kind) {
      case XmlEventKind::StartTag:
      case XmlEventKind::EmptyTag: {
        const bool empty = event->kind == XmlEventKind::EmptyTag;
        if (depth == 0) {
          if (local_name(event->name) != root) return std::nullopt;
          out.emplace();
          auto attrs = detail::list_attributes(event->text, event->attributes_at);
          if (!attrs) return out;
          for (const detail::RawAttribute& a : *attrs) {
            if (a.name != attribute) continue;
            auto value = detail::unescape_attribute_value(a.value);
            out->attribute = value ? std::move(*value) : std::string(a.value);
            break;
          }
          if (empty) return out;
        } else if (depth == 1 && local_name(event->name) == child) {
          if (empty) {
            out->children.emplace_back();
          } else {
            in_child = true;
            child_has_children = false;
            text.clear();
          }
        } else if (depth == 2 && in_child) {
          child_has_children = true;
        }
        if (!empty) ++depth;
        break;
      }
      case XmlEventKind::EndTag:
        if (depth == 2 && in_child) {
          if (child_has_children) text.resize(base::trim_unicode_space_end(text).size());
          out->children.push_back(std::move(text));
          text.clear();
          in_child = false;
        }
        if (--depth == 0) return out;  // the root is complete
        break;
      case XmlEventKind::Text:
        if (depth == 2 && in_child) append_normalized_text(text, event->text);
        break;
      case XmlEventKind::CData:
        if (depth == 2 && in_child) text.append(event->text);
        break;
      case XmlEventKind::Reference:
        if (depth == 2 && in_child) detail::resolve_text_reference(event->name, text);
        break;
      default:
        break;
    }
  }
}

}  // namespace

OfdResult<XmlElement> parse_xml_dom(std::span<const std::uint8_t> bytes) {
  return over_utf8_text(bytes, [](std::string_view text) { return build_tree(text); });
}

std::size_t count_list_entries(std::span<const std::uint8_t> bytes, std::string_view root,
                               std::string_view list, std::string_view entry) {
  return over_utf8_text(bytes,
                        [&](std::string_view text) { return count_entries_in(text, root, list, entry); });
}

OfdResult<XmlElement> parse_xml_dom(std::string_view bytes) {
  return parse_xml_dom(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<RootTexts> scan_root_texts(std::span<const std::uint8_t> bytes, std::string_view root,
                                         std::string_view child, std::string_view attribute) {
  return over_utf8_text(bytes, [&](std::string_view text) { return root_texts_in(text, root, child, attribute); });
}

}  // namespace ofd
