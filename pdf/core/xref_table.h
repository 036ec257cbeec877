// XRefTable: where every object of an opened file lives.
//
// One table per opened file maps each object number to an offset in the
// file, a place inside an object stream, or nothing (free or missing). The
// file layer creates it from the newest trailer's Size, merges the
// cross-reference sections newest first, or fills it directly while
// repairing a damaged file, and consults it to resolve references. Reading
// the sections and resolving are the file layer's work; this header owns
// the entry kinds and the merge rule.
//
// Merge rule: a section only fills entries that are still Missing. Because
// sections are merged newest first, the first section that mentions an
// object decides its entry: an incremental update overrides the revision
// before it, and an older section can only fill numbers no newer one gave.
// Entry 0 starts Free, so no section ever overwrites it.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "pdf/core/error.h"

namespace ofd::pdf {

namespace xref_entry {
// A free object: the next free object number and the generation.
struct Free {
  std::uint64_t next_free = 0;
  std::uint64_t gen = 0;
  friend bool operator==(const Free&, const Free&) = default;
};
// An object at a byte offset of its header in the file.
struct InFile {
  std::uint64_t offset = 0;
  std::uint64_t gen = 0;
  friend bool operator==(const InFile&, const InFile&) = default;
};
// An object inside an object stream: the stream's object number and the
// object's index inside it.
struct InObjectStream {
  std::uint64_t stream_id = 0;
  std::uint64_t index = 0;
  friend bool operator==(const InObjectStream&, const InObjectStream&) = default;
};
// Never produced by the reader.
struct Reserved {
  friend bool operator==(const Reserved&, const Reserved&) = default;
};
// Not supplied by any section yet.
struct Missing {
  friend bool operator==(const Missing&, const Missing&) = default;
};
}  // namespace xref_entry

template <class K>
concept is_xref_entry_kind = std::is_same_v<K, xref_entry::Free> ||
    std::is_same_v<K, xref_entry::InFile> || std::is_same_v<K, xref_entry::InObjectStream> ||
    std::is_same_v<K, xref_entry::Reserved> || std::is_same_v<K, xref_entry::Missing>;

// One entry. The alternative's index is the tag (0 Free, 1 InFile,
// 2 InObjectStream, 3 Reserved, 4 Missing); tags 0 to 2 are also the row
// types of cross-reference streams.
struct XRefEntry {
  using Free = xref_entry::Free;
  using InFile = xref_entry::InFile;
  using InObjectStream = xref_entry::InObjectStream;
  using Reserved = xref_entry::Reserved;
  using Missing = xref_entry::Missing;

  std::variant<Free, InFile, InObjectStream, Reserved, Missing> value = Missing{};

  XRefEntry() = default;
  template <class K>
  requires is_xref_entry_kind<std::remove_cvref_t<K>> XRefEntry(K&& k)
      : value(std::forward<K>(k)) {}  // NOLINT: each kind converts

  std::size_t tag() const { return value.index(); }
  template <class K>
  const K* get_if() const {
    return std::get_if<K>(&value);
  }
  bool is_missing() const { return std::holds_alternative<Missing>(value); }

  friend bool operator==(const XRefEntry&, const XRefEntry&) = default;
};

// What one cross-reference subsection delivers: row i describes object
// first_id + i. A classic section with several subsections, or a stream
// with several Index pairs, yields several of these.
struct XRefSection {
  std::uint64_t first_id = 0;
  std::vector<XRefEntry> entries;
};

class XRefTable {
 public:
  XRefTable() = default;
  // Number of entries, fixed at creation.
  std::size_t size() const { return entries_.size(); }
  std::span<const XRefEntry> entries() const { return entries_; }

 private:
  friend XRefTable xref_table_new(std::uint64_t size);
  friend void xref_table_add_section(XRefTable& table, XRefSection section);
  friend void xref_table_set(XRefTable& table, std::uint64_t id, XRefEntry entry);

  std::vector<XRefEntry> entries_;
};

// A table of `size` entries: entry 0 Free (next 0, generation 65535), the
// others Missing; size 0 gives an empty table. The caller bounds the size
// first (the file layer refuses a Size above 1,000,000).
XRefTable xref_table_new(std::uint64_t size);
// Merges one subsection: each row fills its entry only while that entry is
// Missing; rows beyond the table are dropped silently. Never fails.
void xref_table_add_section(XRefTable& table, XRefSection section);
// Stores an entry unconditionally (the repair path). The number must be
// below size(); a store beyond it is a caller bug and changes nothing.
void xref_table_set(XRefTable& table, std::uint64_t id, XRefEntry entry);
// The entry of an object number; at or beyond size(): UnspecifiedXRefEntry.
PdfResult<XRefEntry> xref_table_get(const XRefTable& table, std::uint64_t id);

}  // namespace ofd::pdf
