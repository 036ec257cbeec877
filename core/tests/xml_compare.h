// Comparing two XML trees as an OFD reader sees them: element names, every
// attribute (in any order), character data and the children. The order of
// children counts where it means something to a reader: page objects and
// blocks (drawing order), CGTransform and TextCode (which mapping belongs
// to which code), list entries of one name; between children of different
// names (FillColor before or after AbbreviatedData) it does not. A value is
// compared token by token (split at white space); two tokens that both read
// as numbers are equal when they are the same number, so "1.50" and "1.5",
// "0" and "0.0" match, a "#FF" colour component equals "255", and the
// repeat form "g 3 1.5" of DeltaX and DeltaY equals "1.5 1.5 1.5". Texts
// are trimmed.
//
// The differences come back as one line each, naming the element by its
// path of names and child positions ("Page/Content[0]/Layer[1]").
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/xml/xml_element.h"

namespace ofd::testing_support {

inline std::vector<std::string_view> value_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !space(text[i])) ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

inline std::optional<double> token_number(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.size() > 1 && token.front() == '#') {  // a hexadecimal colour component
    unsigned value = 0;
    auto [end, ec] = std::from_chars(token.data() + 1, token.data() + token.size(), value, 16);
    if (ec != std::errc{} || end != token.data() + token.size()) return std::nullopt;
    return value;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc{} || end != token.data() + token.size()) return std::nullopt;
  return value;
}

// The "g count value" runs of a delta list written out.
inline std::vector<std::string_view> expanded_tokens(std::string_view text) {
  std::vector<std::string_view> tokens = value_tokens(text);
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] == "g" && i + 2 < tokens.size()) {
      auto count = token_number(tokens[i + 1]);
      if (count && *count >= 0 && *count < 100000) {
        out.insert(out.end(), static_cast<std::size_t>(*count), tokens[i + 2]);
        i += 2;
        continue;
      }
    }
    out.push_back(tokens[i]);
  }
  return out;
}

inline bool same_value(std::string_view a, std::string_view b) {
  auto x = expanded_tokens(a);
  auto y = expanded_tokens(b);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] == y[i]) continue;
    auto u = token_number(x[i]);
    auto v = token_number(y[i]);
    if (!u || !v || *u != *v) return false;
  }
  return true;
}

// Attribute names without a namespace prefix; namespace declarations are
// not attributes of the document.
inline std::string_view local_attr_name(std::string_view name) {
  auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

inline void xml_differences(const XmlElement& a, const XmlElement& b, const std::string& where,
                            std::vector<std::string>& out) {
  if (a.name != b.name) {
    out.push_back(where + ": element <" + a.name + "> became <" + b.name + ">");
    return;
  }
  auto find = [](const XmlElement& e, std::string_view name) -> const XmlAttribute* {
    for (const XmlAttribute& attr : e.attributes) {
      if (local_attr_name(attr.name) == name) return &attr;
    }
    return nullptr;
  };
  for (const XmlAttribute& attr : a.attributes) {
    const XmlAttribute* other = find(b, local_attr_name(attr.name));
    if (!other) {
      out.push_back(where + ": attribute " + attr.name + "=\"" + attr.value + "\" lost");
    } else if (!same_value(attr.value, other->value)) {
      out.push_back(where + ": attribute " + attr.name + "=\"" + attr.value + "\" became \"" +
                    other->value + "\"");
    }
  }
  for (const XmlAttribute& attr : b.attributes) {
    if (!find(a, local_attr_name(attr.name))) {
      out.push_back(where + ": attribute " + attr.name + "=\"" + attr.value + "\" added");
    }
  }
  if (!same_value(a.text, b.text)) {
    out.push_back(where + ": text \"" + a.text.substr(0, 60) + "\" became \"" +
                  b.text.substr(0, 60) + "\"");
  }
  // Children in reading order, grouped by name, except that the ordered
  // kinds share one group and keep their order among each other. Groups
  // are compared with their namesakes, so a child added or lost shows as
  // that and does not shift the others.
  auto key = [](const XmlElement& c) -> std::string_view {
    static constexpr std::string_view kInOrder[] = {
        "PathObject", "TextObject", "ImageObject", "VideoObject",
        "CompositeObject", "PageBlock", "CGTransform", "TextCode"};
    for (std::string_view name : kInOrder) {
      if (c.name == name) return "";
    }
    return c.name;
  };
  auto group = [&](const XmlElement& e, std::string_view k) {
    std::vector<const XmlElement*> kids;
    for (const XmlElement& c : e.children) {
      if (key(c) == k) kids.push_back(&c);
    }
    return kids;
  };
  std::vector<std::string_view> keys;
  for (const XmlElement* e : {&a, &b}) {
    for (const XmlElement& c : e->children) {
      if (std::ranges::find(keys, key(c)) == keys.end()) keys.push_back(key(c));
    }
  }
  for (std::string_view k : keys) {
    auto x = group(a, k);
    auto y = group(b, k);
    std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
      xml_differences(*x[i], *y[i], where + "/" + x[i]->name + "[" + std::to_string(i) + "]",
                      out);
    }
    for (std::size_t i = n; i < x.size(); ++i) {
      out.push_back(where + ": child <" + x[i]->name + "> [" + std::to_string(i) + "] lost");
    }
    for (std::size_t i = n; i < y.size(); ++i) {
      out.push_back(where + ": child <" + y[i]->name + "> [" + std::to_string(i) + "] added");
    }
  }
}

// Every difference between `a` and `b`; empty when a reader sees the same.
inline std::vector<std::string> xml_differences(const XmlElement& a, const XmlElement& b) {
  std::vector<std::string> out;
  xml_differences(a, b, a.name, out);
  return out;
}

}  // namespace ofd::testing_support
