#include "archive/repair/object_refs.h"

#include <string>
#include <string_view>

namespace ofd::archive {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The digits of `text` between its white space, as a number and its place
// (offset, length) in `text`; none for anything else.
struct Number {
  std::uint64_t value = 0;
  std::size_t at = 0, length = 0;
};
std::optional<Number> plain_decimal(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && is_space(text[b])) ++b;
  while (e > b && is_space(text[e - 1])) --e;
  if (b == e || e - b > 19) return std::nullopt;  // beyond 19 digits it may not fit
  std::uint64_t v = 0;
  for (std::size_t k = b; k < e; ++k) {
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(text[k] - '0');
  }
  return Number{v, b, e - b};
}

struct Edit {
  std::size_t at, length;
  std::string with;
};

// One start tag from its "<" at `at`: its local name (the prefix up to the
// first colon removed), whether it closes itself, the place of its PageRef
// value, and where it ends (past its ">"). None when it does not end.
struct StartTag {
  std::string_view local;
  bool empty = false;
  std::optional<std::pair<std::size_t, std::size_t>> page_ref;
  std::size_t end = 0;
};

std::optional<StartTag> start_tag(std::string_view text, std::size_t at) {
  StartTag tag;
  std::size_t j = at + 1;
  while (j < text.size() && !is_space(text[j]) && text[j] != '/' && text[j] != '>') ++j;
  std::string_view name = text.substr(at + 1, j - at - 1);
  const std::size_t colon = name.find(':');
  tag.local = colon == std::string_view::npos ? name : name.substr(colon + 1);
  while (j < text.size()) {
    while (j < text.size() && is_space(text[j])) ++j;
    if (j >= text.size()) return std::nullopt;
    if (text[j] == '>') break;
    if (text[j] == '/') {
      tag.empty = true;
      ++j;
      continue;
    }
    const std::size_t name_at = j;
    while (j < text.size() && text[j] != '=' && !is_space(text[j]) && text[j] != '>') ++j;
    const std::string_view attribute = text.substr(name_at, j - name_at);
    while (j < text.size() && (is_space(text[j]) || text[j] == '=')) ++j;
    if (j >= text.size() || (text[j] != '"' && text[j] != '\'')) return std::nullopt;
    const char quote = text[j];
    const std::size_t value_at = j + 1;
    const std::size_t value_end = text.find(quote, value_at);
    if (value_end == std::string_view::npos) return std::nullopt;
    if (attribute == "PageRef") tag.page_ref = std::pair{value_at, value_end - value_at};
    j = value_end + 1;
  }
  if (j >= text.size()) return std::nullopt;
  tag.end = j + 1;
  return tag;
}

// Where the markup at `at` that is no element ends: a comment, a CDATA
// section, a processing instruction or a declaration; none for an element.
std::optional<std::size_t> skipped_markup(std::string_view text, std::size_t at) {
  const auto past = [&](std::string_view close, std::size_t from) {
    const std::size_t e = text.find(close, from);
    return e == std::string_view::npos ? text.size() : e + close.size();
  };
  const std::string_view rest = text.substr(at);
  if (rest.starts_with("<!--")) return past("-->", at + 4);
  if (rest.starts_with("<![CDATA[")) return past("]]>", at + 9);
  if (rest.starts_with("<?")) return past("?>", at + 2);
  if (rest.starts_with("<!") || rest.starts_with("</")) return past(">", at + 2);
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> rewrite_object_refs(std::span<const std::uint8_t> xml,
                                                             const std::map<std::uint64_t, std::uint64_t>& pages,
                                                             const ObjectRenames& objects) {
  const std::string_view text(reinterpret_cast<const char*>(xml.data()), xml.size());
  std::vector<Edit> edits;
  std::size_t i = 0;
  while ((i = text.find('<', i)) != std::string_view::npos) {
    if (const auto skipped = skipped_markup(text, i)) {
      i = *skipped;
      continue;
    }
    const std::optional<StartTag> tag = start_tag(text, i);
    if (!tag) break;
    i = tag->end;
    if (tag->local != "ObjectRef" || tag->empty || !tag->page_ref) continue;
    const auto [value_at, value_length] = *tag->page_ref;
    const std::optional<Number> page = plain_decimal(text.substr(value_at, value_length));
    const std::size_t close = text.find('<', tag->end);
    if (!page || close == std::string_view::npos) continue;
    const std::optional<Number> object = plain_decimal(text.substr(tag->end, close - tag->end));
    if (!object) continue;
    // The PageRef comes before the text in the file: edits stay in order.
    if (const auto p = pages.find(page->value); p != pages.end())
      edits.push_back({value_at + page->at, page->length, std::to_string(p->second)});
    if (const auto on_page = objects.find(page->value); on_page != objects.end()) {
      if (const auto o = on_page->second.find(object->value); o != on_page->second.end())
        edits.push_back({tag->end + object->at, object->length, std::to_string(o->second)});
    }
  }
  if (edits.empty()) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(xml.size() + 16 * edits.size());
  std::size_t from = 0;
  for (const Edit& e : edits) {
    out.insert(out.end(), xml.begin() + static_cast<std::ptrdiff_t>(from), xml.begin() + static_cast<std::ptrdiff_t>(e.at));
    out.insert(out.end(), e.with.begin(), e.with.end());
    from = e.at + e.length;
  }
  out.insert(out.end(), xml.begin() + static_cast<std::ptrdiff_t>(from), xml.end());
  return out;
}

}  // namespace ofd::archive
