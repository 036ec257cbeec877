// Primitive: an untyped PDF value, and the dictionary, stream and reference
// types it is built from.
//
// Every object the reader touches is first a Primitive: the object parser
// makes them from bytes, the file layer resolves references to them, and the
// typed record readers take them apart with the accessors at the end of this
// header. Those accessors are called from every typed reader, so their exact
// refusals (kind and text) decide which malformed files fail and how.
//
// Ownership: a Primitive owns its payload; arrays and dictionaries own their
// elements; a Pending stream's bytes are shared and immutable. The "into"
// accessors take the value over (a refused value is dropped).
//
// Dictionary keeps insertion order with unique keys:
//   - inserting a present key replaces its value in place (same position);
//   - removing a key moves the last entry into the freed position, so after
//     a removal the former last entry stands where the removed one stood.
// Record readers remove their fields one by one; the order left behind is
// the order the "rest of dictionary" fields see, so it is part of the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "pdf/core/error.h"
#include "pdf/core/name.h"
#include "pdf/core/parse_flags.h"

namespace ofd::pdf {

class Primitive;
struct DictEntry;

// An indirect reference: object number and generation. Equal when both are.
struct PlainRef {
  std::uint64_t id = 0;
  std::uint64_t gen = 0;
  friend bool operator==(const PlainRef&, const PlainRef&) = default;
  friend auto operator<=>(const PlainRef&, const PlainRef&) = default;
};
// The debug text: "PlainRef { id: 3, gen: 0 }".
std::string fmt_plain_ref_debug(const PlainRef& r);

// Insertion-ordered map from Name to Primitive (see the header note).
// Lookup compares key text; small dictionaries are searched directly, larger
// ones through a hash index keyed per dictionary (the keys come from the
// file, so a fixed hash would let a crafted file force collisions).
class Dictionary {
 public:
  using const_iterator = std::vector<DictEntry>::const_iterator;
  using iterator = std::vector<DictEntry>::iterator;

  Dictionary();
  ~Dictionary();
  Dictionary(const Dictionary& o);
  Dictionary(Dictionary&& o) noexcept;
  Dictionary& operator=(const Dictionary& o);
  Dictionary& operator=(Dictionary&& o) noexcept;

  std::size_t size() const;
  bool empty() const;

  // Inserts or replaces. A present key keeps its position; its old value is
  // returned. A new key is appended and none is returned.
  std::optional<Primitive> insert(Name key, Primitive value);
  // The value of key, or null.
  const Primitive* get(std::string_view key) const;
  Primitive* get(std::string_view key);
  bool contains(std::string_view key) const { return get(key) != nullptr; }
  // Takes the value of key out (the last entry moves into its place); none
  // when absent, the dictionary unchanged.
  std::optional<Primitive> remove(std::string_view key);

  // Entries in order; values may be changed in place, keys may not.
  const_iterator begin() const;
  const_iterator end() const;
  iterator begin();
  iterator end();
  const DictEntry& entry(std::size_t i) const;

  // Same entries in the same order.
  friend bool operator==(const Dictionary& a, const Dictionary& b);
  friend std::size_t heap_size_dictionary(const Dictionary& d);

 private:
  std::size_t find_index(std::string_view key) const;  // size() when absent
  void rebuild_index();
  void index_insert(std::size_t entry_pos);
  void index_erase(std::size_t entry_pos);
  std::size_t slot_of(std::string_view key) const;

  std::vector<DictEntry> entries_;
  // Open-addressing table of entry positions + 1 (0 = empty slot), kept
  // only while the dictionary is larger than a direct scan is worth.
  std::vector<std::uint32_t> slots_;
  std::uint64_t hash_key_ = 0;
};

// Start and end (exclusive) byte offsets of raw data in the file.
struct StreamFileRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const StreamFileRange&, const StreamFileRange&) = default;
};
// Stream data still in the file: still filtered and, in an encrypted file,
// still encrypted. The parser always produces this form.
struct StreamInFile {
  PlainRef id;  // the stream object's reference
  StreamFileRange file_range;
  friend bool operator==(const StreamInFile&, const StreamInFile&) = default;
};
// Stream data already in memory.
struct StreamPending {
  std::shared_ptr<const std::vector<std::uint8_t>> data;
  friend bool operator==(const StreamPending& a, const StreamPending& b) {
    if (a.data == b.data) return true;
    return a.data && b.data && *a.data == *b.data;
  }
};

// A stream object: its dictionary and where its raw data is.
struct PdfStream {
  using FileRange = StreamFileRange;
  using InFile = StreamInFile;
  using Pending = StreamPending;

  Dictionary info;  // the stream dictionary, unchanged (Length, Filter, ...)
  std::variant<StreamInFile, StreamPending> inner;

  friend bool operator==(const PdfStream&, const PdfStream&) = default;
};

// The null value.
struct Null {
  friend bool operator==(const Null&, const Null&) = default;
};

using Array = std::vector<Primitive>;

// The kinds, in tag order.
enum class PrimitiveKind : std::uint8_t {
  Null,
  Integer,
  Number,
  Boolean,
  String,
  Stream,
  Dictionary,
  Array,
  Reference,
  Name,
};

class Primitive {
 public:
  // Alternatives in kind order: index() == static_cast<size_t>(kind()).
  using Value = std::variant<Null, std::int32_t, float, bool, PdfString, PdfStream, Dictionary,
                             Array, PlainRef, Name>;

  Primitive() = default;                             // Null
  Primitive(Null) {}                                 // NOLINT
  Primitive(PdfString s) : value_(std::move(s)) {}   // NOLINT
  Primitive(PdfStream s) : value_(std::move(s)) {}   // NOLINT
  Primitive(Dictionary d) : value_(std::move(d)) {}  // NOLINT
  Primitive(Array a) : value_(std::move(a)) {}       // NOLINT
  Primitive(PlainRef r) : value_(r) {}               // NOLINT
  Primitive(Name n) : value_(std::move(n)) {}        // NOLINT
  // Scalars are made explicitly: integer, number and boolean all convert
  // from each other in C++, and a silent mix-up would change the kind.
  static Primitive integer(std::int32_t v) { return Primitive(Value(std::in_place_index<1>, v)); }
  static Primitive number(float v) { return Primitive(Value(std::in_place_index<2>, v)); }
  static Primitive boolean(bool v) { return Primitive(Value(std::in_place_index<3>, v)); }
  static Primitive name(std::string_view text) { return Primitive(Name(text)); }
  static Primitive string(std::string_view bytes) { return Primitive(PdfString(bytes)); }

  PrimitiveKind kind() const { return static_cast<PrimitiveKind>(value_.index()); }
  const Value& value() const { return value_; }
  Value& value() { return value_; }

  // The payload when the value is of type T, else null.
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value_);
  }
  template <class T>
  T* get_if() {
    return std::get_if<T>(&value_);
  }
  bool is_null() const { return kind() == PrimitiveKind::Null; }

  friend bool operator==(const Primitive&, const Primitive&) = default;

 private:
  explicit Primitive(Value v) : value_(std::move(v)) {}
  Value value_;
};

struct DictEntry {
  Name key;
  Primitive value;
  friend bool operator==(const DictEntry&, const DictEntry&) = default;
};

// ---- Kind names -----------------------------------------------------------

// "Null", "Integer", "Number", "Boolean", "String", "Stream", "Dictionary",
// "Array", "Reference", "Name": the found (and often expected) text of
// UnexpectedPrimitive.
std::string_view primitive_kind_name(PrimitiveKind k);
inline std::string_view primitive_kind_name(const Primitive& p) {
  return primitive_kind_name(p.kind());
}

// ---- Dictionary operations -----------------------------------------------

// An empty dictionary with fresh hash keys.
Dictionary dictionary_new();
// The value of key, or null.
const Primitive* dictionary_get(const Dictionary& dict, std::string_view key);
// Takes the value of key out of the dictionary; none when absent.
std::optional<Primitive> dictionary_remove(Dictionary& dict, std::string_view key);
// As dictionary_remove; an absent key fails with MissingEntry {typ, key}.
PdfResult<Primitive> dictionary_require(Dictionary& dict, std::string_view typ,
                                        std::string_view key);
// Checks, without removing it, that key holds the Name `name`:
// same name: success; other name: KeyValueMismatch {key, name, found};
// other kind: UnexpectedPrimitive {"Name", kind}; absent: MissingEntry
// {typ, key} when required, else success.
PdfResult<void> dictionary_expect_name(const Dictionary& dict, std::string_view typ,
                                       std::string_view key, std::string_view name, bool required);

// ---- Conversions ---------------------------------------------------------
// Refusals are UnexpectedPrimitive {expected, kind name of the value}. A
// Number is never taken where an integer is asked for, nor the reverse.

// The refusal of `found` where `expected` was wanted: UnexpectedPrimitive
// {expected, primitive_kind_name(found)}. Every typed reader refuses a
// value's kind with it.
PdfReadError unexpected_primitive(std::string_view expected, const Primitive& found);

PdfResult<Array> primitive_into_array(Primitive p);
PdfResult<PdfString> primitive_into_string(Primitive p);
// A Stream is refused (found "Stream").
PdfResult<Dictionary> primitive_into_dictionary(Primitive p);
// Integer 0..255; other integers: Other "invalid integer".
PdfResult<std::uint8_t> primitive_as_u8(const Primitive& p);
// Integer >= 0; negative: Other "negative integer".
PdfResult<std::uint32_t> primitive_as_u32(const Primitive& p);
PdfResult<std::size_t> primitive_as_usize(const Primitive& p);
// A view of a Name's text (valid while p lives).
PdfResult<std::string_view> primitive_as_name(const Primitive& p);
// A Name's text, or a String decoded: at least 4 bytes starting FE FF as
// UTF-16BE, FF FE as UTF-16LE (from after the mark, a final odd byte
// ignored); anything else as lenient UTF-8. Other kinds: expected "Name".
PdfResult<std::string> primitive_into_text(Primitive p);

// Bytes FE FF ... (at least 2 bytes) as lenient UTF-16BE after the mark,
// anything else as lenient UTF-8.
std::string pdf_string_to_text(const PdfString& s);
// Strict UTF-16 (an unpaired surrogate fails with Utf16Decode).
PdfResult<std::string> utf16_units_to_text(std::span<const std::uint16_t> units);

// ---- Text forms ----------------------------------------------------------

// "/" then the text, unescaped.
std::string fmt_name(const Name& n);
// Double-quoted: '"' as \", bytes 32..126 as themselves (backslash too),
// bytes 0..7 as \digit, any other byte as \xhh (lowercase).
std::string fmt_pdf_string(const PdfString& s);
// The Display form: null, 12, -3, 1.5 (shortest plain decimal, never an
// exponent, 2 for 2.0), true, "str", stream, </K=v, /L=w>, [a, b], @12, /Name.
std::string fmt_primitive(const Primitive& p);
// A dictionary shown alone: "{\n" then "/Key: value\n" per entry, then "}".
std::string fmt_dictionary(const Dictionary& d);
// The shortest plain decimal text that reads back as the same float.
std::string fmt_pdf_number(float v);

// ---- Heap-size estimates -------------------------------------------------
// What a value owns on the heap, in bytes, for the object cache's size
// accounting: a text counts its handle plus its length when stored outside
// the handle; a list counts its reserved slots times the element size plus
// the elements' estimates; a dictionary counts its entry and index storage
// plus every key's and value's estimate. Shared stream bytes count nothing.

std::size_t heap_size_name(const Name& n);
std::size_t heap_size_pdf_string(const PdfString& s);
std::size_t heap_size_dictionary(const Dictionary& d);
std::size_t heap_size_primitive(const Primitive& p);

}  // namespace ofd::pdf

template <>
struct fmt::formatter<ofd::pdf::Primitive> : fmt::formatter<std::string_view> {
  auto format(const ofd::pdf::Primitive& p, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(ofd::pdf::fmt_primitive(p), ctx);
  }
};
template <>
struct fmt::formatter<ofd::pdf::Name> : fmt::formatter<std::string_view> {
  auto format(const ofd::pdf::Name& n, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(ofd::pdf::fmt_name(n), ctx);
  }
};
