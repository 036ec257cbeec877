// KeptXml: what an element of a regenerated part held that its record does
// not model, carried from the reader to the writer, so that a read and a
// write lose nothing of a file from another producer.
//
//   <ofd:PathObject ID="3" Boundary="0 0 10 10" x-layer="7">   x-layer: unknown
//     <ofd:StrokeColor Value="0 0 0"/>
//     <ofd:Note>n</ofd:Note>                 unknown, after StrokeColor number 0
//     <ofd:AbbreviatedData>M 0 0 L 1 1</ofd:AbbreviatedData>
//   </ofd:PathObject>
//
// A reader names the attributes and children it takes (KnownNames, every
// name it looks at, the forms it also reads included); every other
// attribute, in order, and every other child element go into the record.
// A child is anchored to the known sibling before it: that sibling's name
// and which child of that name it is. The writer builds the element from
// the record's fields, then restore_kept_xml adds the kept attributes
// (never one the writer has set) after its own and puts each kept child
// right after its anchor in the written element: first when nothing known
// came before it, last when its anchor was not written (the model no
// longer has it). Children sharing an anchor keep their order.
//
// Left out: attributes with a namespace prefix other than "ofd" and "xml"
// (the tree keeps no namespace declaration, so written back they would
// carry an undeclared prefix that a namespace-aware reader refuses), the
// element's own character data, and a kept child that would nest deeper
// than the XML reader reads (kXmlMaxDepth) where the element is written.
//
// An element with nothing unknown costs one null pointer in its record;
// the record is allocated only when something is kept. Copies are deep;
// two records compare equal when they keep the same (null and empty alike).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/xml/xml_element.h"

namespace ofd {

// One unknown child and where it stood.
struct KeptChild {
  XmlElement element;
  std::string after;             // name of the known sibling before it; empty: none
  std::uint32_t after_index = 0;  // which child of that name, counted from 0

  friend bool operator==(const KeptChild&, const KeptChild&) = default;
};

struct KeptXmlRecord {
  std::vector<XmlAttribute> attributes;  // in document order
  std::vector<KeptChild> children;       // in document order

  friend bool operator==(const KeptXmlRecord&, const KeptXmlRecord&) = default;
};

class KeptXml {
 public:
  KeptXml() = default;
  // Holds nothing when the record is empty.
  explicit KeptXml(KeptXmlRecord record);
  KeptXml(const KeptXml& other);
  KeptXml& operator=(const KeptXml& other);
  KeptXml(KeptXml&&) noexcept = default;
  KeptXml& operator=(KeptXml&&) noexcept = default;
  ~KeptXml() = default;

  bool empty() const { return !record_; }
  // Null when empty.
  const KeptXmlRecord* record() const { return record_.get(); }

  friend bool operator==(const KeptXml& a, const KeptXml& b);

 private:
  std::unique_ptr<KeptXmlRecord> record_;
};

static_assert(sizeof(KeptXml) == sizeof(void*), "an empty kept record costs one pointer");

// A child name the reader takes that the writer writes under another
// name ("Outline" is written as "Outlines"). An unknown child after it is
// anchored to the written name, so it goes back beside what the writer
// made of its neighbour and reads back with the same anchor.
struct NameAlias {
  std::string_view read;
  std::string_view written;
};

// Names a reader takes from an element: exact attribute names (as
// attr_text compares them) and child element names, with the aliases
// among the latter.
struct KnownNames {
  std::span<const std::string_view> attributes;
  std::span<const std::string_view> children;
  std::span<const NameAlias> aliases = {};
};

// What `element` holds outside every list of known names.
KeptXml keep_unknown_xml(const XmlElement& element, std::initializer_list<KnownNames> known);

// Puts the kept attributes and children back into `element`, written at
// nesting level `depth` of its part (1 for a root).
void restore_kept_xml(XmlElement& element, const KeptXml& kept, std::size_t depth);

namespace detail {
class DebugOut;
// The kept attributes and children in their written form.
void debug_append(DebugOut& out, const KeptXml& kept);
}  // namespace detail

}  // namespace ofd
