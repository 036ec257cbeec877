// Heap-size estimates of values. The numbers follow this implementation's
// own layout (inline texts, vector capacities); only the counting rule is
// fixed, so the object cache's accounting is deterministic.
#include "pdf/core/primitive.h"

namespace ofd::pdf {

std::size_t heap_size_name(const Name& n) {
  return sizeof(Name) + (n.is_inline() ? 0 : n.size());
}

std::size_t heap_size_pdf_string(const PdfString& s) {
  return sizeof(PdfString) + (s.is_inline() ? 0 : s.size());
}

std::size_t heap_size_dictionary(const Dictionary& d) {
  std::size_t total =
      d.entries_.capacity() * sizeof(DictEntry) + d.slots_.capacity() * sizeof(std::uint32_t);
  for (const auto& e : d.entries_) total += heap_size_name(e.key) + heap_size_primitive(e.value);
  return total;
}

namespace {

struct HeapSizeVisitor {
  std::size_t operator()(const Null&) const { return 0; }
  std::size_t operator()(std::int32_t) const { return 0; }
  std::size_t operator()(float) const { return 0; }
  std::size_t operator()(bool) const { return 0; }
  std::size_t operator()(const PlainRef&) const { return 0; }
  std::size_t operator()(const PdfString& s) const { return heap_size_pdf_string(s); }
  std::size_t operator()(const Name& n) const { return heap_size_name(n); }
  std::size_t operator()(const Dictionary& d) const { return heap_size_dictionary(d); }
  // The data of a Pending stream is shared; only the dictionary is owned.
  std::size_t operator()(const PdfStream& s) const { return heap_size_dictionary(s.info); }
  std::size_t operator()(const Array& a) const {
    std::size_t total = a.capacity() * sizeof(Primitive);
    for (const auto& p : a) total += heap_size_primitive(p);
    return total;
  }
};

}  // namespace

std::size_t heap_size_primitive(const Primitive& p) {
  return std::visit(HeapSizeVisitor{}, p.value());
}

}  // namespace ofd::pdf
