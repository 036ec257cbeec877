// Cross-reference table creation, merging and lookup.
#include "pdf/core/xref_table.h"

#include <algorithm>
#include <cassert>

namespace ofd::pdf {

XRefTable xref_table_new(std::uint64_t size) {
  XRefTable t;
  t.entries_.assign(static_cast<std::size_t>(size), XRefEntry(XRefEntry::Missing{}));
  if (!t.entries_.empty()) t.entries_[0] = XRefEntry::Free{0, 65535};
  return t;
}

void xref_table_add_section(XRefTable& table, XRefSection section) {
  const std::uint64_t len = table.entries_.size();
  if (section.first_id >= len) return;
  // Rows past the end are dropped; computed without first_id + i, which a
  // crafted first object number could wrap around to a low entry.
  const std::uint64_t room = len - section.first_id;
  const std::size_t rows =
      static_cast<std::size_t>(std::min<std::uint64_t>(room, section.entries.size()));
  for (std::size_t i = 0; i < rows; ++i) {
    XRefEntry& slot = table.entries_[static_cast<std::size_t>(section.first_id) + i];
    if (slot.is_missing()) slot = std::move(section.entries[i]);
  }
}

void xref_table_set(XRefTable& table, std::uint64_t id, XRefEntry entry) {
  assert(id < table.entries_.size() && "xref_table_set beyond the table");
  if (id >= table.entries_.size()) return;
  table.entries_[static_cast<std::size_t>(id)] = std::move(entry);
}

PdfResult<XRefEntry> xref_table_get(const XRefTable& table, std::uint64_t id) {
  if (id >= table.size()) return pdf_fail(PdfReadError::UnspecifiedXRefEntry{id});
  return table.entries()[static_cast<std::size_t>(id)];
}

}  // namespace ofd::pdf
