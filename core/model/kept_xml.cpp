// Kept XML. Reading is on the path of every page object, so an element
// with nothing unknown is looked at without allocating: the names are
// compared against short lists and the record is made on the first find.
#include "core/model/kept_xml.h"

#include <algorithm>
#include <utility>

#include "core/limits.h"
#include "core/model/detail/debug_text.h"
#include "core/xml/xml_writer.h"

namespace ofd {

namespace {

bool is_known(std::string_view name, std::initializer_list<KnownNames> known,
              std::span<const std::string_view> KnownNames::*list) {
  for (const KnownNames& names : known) {
    if (std::ranges::find(names.*list, name) != (names.*list).end()) return true;
  }
  return false;
}

// The name a known child is written under.
std::string_view written_name(std::string_view name, std::initializer_list<KnownNames> known) {
  for (const KnownNames& names : known) {
    for (const NameAlias& alias : names.aliases) {
      if (alias.read == name) return alias.written;
    }
  }
  return name;
}

// An attribute name this tree can write back as it was read.
bool writable_attribute(std::string_view name) {
  std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return true;
  std::string_view prefix = name.substr(0, colon);
  return prefix == "ofd" || prefix == "xml";
}

// Drops, inside a kept subtree, the attributes that cannot be written back.
void drop_unwritable_attributes(XmlElement& element) {
  std::erase_if(element.attributes,
                [](const XmlAttribute& a) { return !writable_attribute(a.name); });
  for (XmlElement& child : element.children) drop_unwritable_attributes(child);
}

// Levels of the subtree, the element itself counted.
std::size_t height_of(const XmlElement& element) {
  std::size_t below = 0;
  for (const XmlElement& child : element.children) below = std::max(below, height_of(child));
  return below + 1;
}

}  // namespace

KeptXml::KeptXml(KeptXmlRecord record) {
  if (!record.attributes.empty() || !record.children.empty()) {
    record_ = std::make_unique<KeptXmlRecord>(std::move(record));
  }
}

KeptXml::KeptXml(const KeptXml& other)
    : record_(other.record_ ? std::make_unique<KeptXmlRecord>(*other.record_) : nullptr) {}

KeptXml& KeptXml::operator=(const KeptXml& other) {
  if (this != &other) {
    record_ = other.record_ ? std::make_unique<KeptXmlRecord>(*other.record_) : nullptr;
  }
  return *this;
}

bool operator==(const KeptXml& a, const KeptXml& b) {
  if (!a.record_ || !b.record_) return !a.record_ && !b.record_;
  return *a.record_ == *b.record_;
}

KeptXml keep_unknown_xml(const XmlElement& element, std::initializer_list<KnownNames> known) {
  KeptXmlRecord record;
  for (const XmlAttribute& attr : element.attributes) {
    if (is_known(attr.name, known, &KnownNames::attributes)) continue;
    if (!writable_attribute(attr.name)) continue;
    record.attributes.push_back(attr);
  }
  // The anchor's number is counted only when an unknown child needs it: a
  // layer holds thousands of known children and seldom anything else.
  const XmlElement* anchor = nullptr;
  for (const XmlElement& child : element.children) {
    if (is_known(child.name, known, &KnownNames::children)) {
      anchor = &child;
      continue;
    }
    KeptChild kept{child, {}, 0};
    if (anchor) {
      std::string_view name = written_name(anchor->name, known);
      kept.after = name;
      for (const XmlElement* k = element.children.data(); k != anchor; ++k) {
        if (is_known(k->name, known, &KnownNames::children) && written_name(k->name, known) == name) {
          ++kept.after_index;
        }
      }
    }
    drop_unwritable_attributes(kept.element);
    record.children.push_back(std::move(kept));
  }
  return KeptXml(std::move(record));
}

void restore_kept_xml(XmlElement& element, const KeptXml& kept, std::size_t depth) {
  const KeptXmlRecord* record = kept.record();
  if (!record) return;
  for (const XmlAttribute& attr : record->attributes) {
    if (!attr_text(element, attr.name)) element.attributes.push_back(attr);
  }
  if (record->children.empty()) return;

  // Where each kept child goes: after the written child at that position
  // (-1: before all of them; the child count: after all of them).
  const auto written = static_cast<std::ptrdiff_t>(element.children.size());
  std::vector<std::pair<std::ptrdiff_t, const XmlElement*>> placed;
  for (const KeptChild& child : record->children) {
    if (depth + height_of(child.element) > kXmlMaxDepth) continue;  // would not read back
    std::ptrdiff_t slot = -1;
    if (!child.after.empty()) {
      slot = written;
      std::uint32_t seen = 0;
      for (std::ptrdiff_t k = 0; k < written; ++k) {
        if (element.children[static_cast<std::size_t>(k)].name != child.after) continue;
        if (seen++ == child.after_index) {
          slot = k;
          break;
        }
      }
    }
    placed.emplace_back(slot, &child.element);
  }
  if (placed.empty()) return;
  std::ranges::stable_sort(placed, {}, [](const auto& p) { return p.first; });

  std::vector<XmlElement> children;
  children.reserve(element.children.size() + placed.size());
  auto next = placed.begin();
  auto flush_up_to = [&](std::ptrdiff_t slot) {
    for (; next != placed.end() && next->first <= slot; ++next) children.push_back(*next->second);
  };
  flush_up_to(-1);
  for (std::ptrdiff_t k = 0; k < written; ++k) {
    children.push_back(std::move(element.children[static_cast<std::size_t>(k)]));
    flush_up_to(k);
  }
  flush_up_to(written);
  element.children = std::move(children);
}

namespace detail {

void debug_append(DebugOut& out, const KeptXml& kept) {
  const KeptXmlRecord* record = kept.record();
  if (!record) {
    out += "None";
    return;
  }
  XmlElement holder;
  holder.name = "Kept";
  holder.attributes = record->attributes;
  std::vector<std::uint8_t> bytes;
  write_xml_element(holder, bytes, 0, false);
  for (const KeptChild& child : record->children) {
    std::string anchor = child.after + "#" + std::to_string(child.after_index);
    bytes.insert(bytes.end(), anchor.begin(), anchor.end());
    write_xml_element(child.element, bytes, 0, false);
  }
  debug_append(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace detail

}  // namespace ofd
