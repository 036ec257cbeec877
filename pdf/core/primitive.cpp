// Accessors of Primitive: the dictionary operations and conversions that
// every typed reader calls. Their refusals are fixed (kind and text):
// malformed files fail through them, so the messages are part of the
// program's output.
#include "pdf/core/primitive.h"

#include <limits>

#include "pdf/core/text.h"

namespace ofd::pdf {

// Both texts are copied into the error, so it outlives a refused value that the into accessors
// drop.
PdfReadError unexpected_primitive(std::string_view expected, const Primitive& found) {
  return PdfReadError::UnexpectedPrimitive{std::string(expected),
                                           std::string(primitive_kind_name(found))};
}

std::string_view primitive_kind_name(PrimitiveKind k) {
  switch (k) {
    case PrimitiveKind::Null:
      return "Null";
    case PrimitiveKind::Integer:
      return "Integer";
    case PrimitiveKind::Number:
      return "Number";
    case PrimitiveKind::Boolean:
      return "Boolean";
    case PrimitiveKind::String:
      return "String";
    case PrimitiveKind::Stream:
      return "Stream";
    case PrimitiveKind::Dictionary:
      return "Dictionary";
    case PrimitiveKind::Array:
      return "Array";
    case PrimitiveKind::Reference:
      return "Reference";
    case PrimitiveKind::Name:
      return "Name";
  }
  // Reached only by a kind outside the enumerators: a variant left valueless by an exception has
  // index variant_npos, which kind() narrows to 255.
  return "";
}

Dictionary dictionary_new() {
  return Dictionary();
}

const Primitive* dictionary_get(const Dictionary& dict, std::string_view key) {
  return dict.get(key);
}

std::optional<Primitive> dictionary_remove(Dictionary& dict, std::string_view key) {
  return dict.remove(key);
}

PdfResult<Primitive> dictionary_require(Dictionary& dict, std::string_view typ,
                                        std::string_view key) {
  // Only presence counts: a Null or a Reference is handed back as it is, as a success.
  if (auto v = dict.remove(key)) return std::move(*v);
  return pdf_fail(PdfReadError::MissingEntry{std::string(typ), std::string(key)});
}

PdfResult<void> dictionary_expect_name(const Dictionary& dict, std::string_view typ,
                                       std::string_view key, std::string_view name, bool required) {
  const Primitive* v = dict.get(key);
  if (v == nullptr) {
    // The required flag matters only for an absent key; a present value of the wrong kind or name
    // fails either way.
    if (required) return pdf_fail(PdfReadError::MissingEntry{std::string(typ), std::string(key)});
    return {};
  }
  const Name* n = v->get_if<Name>();
  // References are not resolved here, so a Reference is refused even if it leads to the wanted
  // Name.
  if (n == nullptr) return pdf_fail(unexpected_primitive("Name", *v));
  if (n->text() != name) {
    return pdf_fail(PdfReadError::KeyValueMismatch{std::string(key), std::string(name), n->str()});
  }
  return {};
}

PdfResult<Array> primitive_into_array(Primitive p) {
  // Moves the payload out of the local p, so no elements are copied here. A failed get_if leaves p
  // untouched, so the refusal can still name its kind; the next two conversions work the same way.
  if (auto* a = p.get_if<Array>()) return std::move(*a);
  return pdf_fail(unexpected_primitive("Array", p));
}

PdfResult<PdfString> primitive_into_string(Primitive p) {
  if (auto* s = p.get_if<PdfString>()) return std::move(*s);
  return pdf_fail(unexpected_primitive("String", p));
}

PdfResult<Dictionary> primitive_into_dictionary(Primitive p) {
  if (auto* d = p.get_if<Dictionary>()) return std::move(*d);
  return pdf_fail(unexpected_primitive("Dictionary", p));
}

PdfResult<std::uint8_t> primitive_as_u8(const Primitive& p) {
  const auto* i = p.get_if<std::int32_t>();
  if (i == nullptr) return pdf_fail(unexpected_primitive("Integer", p));
  // The range is checked before the cast, which would otherwise wrap: 256 would become 0 and -1
  // would become 255.
  if (*i < 0 || *i > 255) return pdf_fail(PdfReadError::Other{"invalid integer"});
  return static_cast<std::uint8_t>(*i);
}

PdfResult<std::uint32_t> primitive_as_u32(const Primitive& p) {
  const auto* i = p.get_if<std::int32_t>();
  if (i == nullptr) return pdf_fail(unexpected_primitive("Integer", p));
  // A non-negative int32_t always fits, so only the sign is checked; without that, -1 would become
  // 4294967295.
  if (*i < 0) return pdf_fail(PdfReadError::Other{"negative integer"});
  return static_cast<std::uint32_t>(*i);
}

PdfResult<std::size_t> primitive_as_usize(const Primitive& p) {
  const auto* i = p.get_if<std::int32_t>();
  if (i == nullptr) return pdf_fail(unexpected_primitive("Integer", p));
  // For a Length reached through a reference, declared_length drops this refusal and scans for
  // endstream instead.
  if (*i < 0) return pdf_fail(PdfReadError::Other{"negative integer"});
  return static_cast<std::size_t>(*i);
}

PdfResult<std::string_view> primitive_as_name(const Primitive& p) {
  if (const auto* n = p.get_if<Name>()) return n->text();
  return pdf_fail(unexpected_primitive("Name", p));
}

PdfResult<std::string> primitive_into_text(Primitive p) {
  if (auto* n = p.get_if<Name>()) return n->str();
  const auto* s = p.get_if<PdfString>();
  // Strings are accepted too, but the refusal names only "Name".
  if (s == nullptr) return pdf_fail(unexpected_primitive("Name", p));
  const auto b = s->bytes();
  // Four bytes are the mark plus one 16-bit unit: FE FF 00 41 gives "A", while FE FF alone falls
  // through to utf8_lossy.
  if (b.size() >= 4 && b[0] == 0xFE && b[1] == 0xFF) return utf16be_lossy(b.subspan(2));
  if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xFE) return utf16le_lossy(b.subspan(2));
  return utf8_lossy(b);
}

std::string pdf_string_to_text(const PdfString& s) {
  const auto b = s.bytes();
  // Two bytes are enough here, so a bare FE FF is decoded as UTF-16BE with nothing after the mark,
  // unlike in primitive_into_text. FF FE is not treated as a mark and goes to utf8_lossy.
  if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) return utf16be_lossy(b.subspan(2));
  return utf8_lossy(b);
}

}  // namespace ofd::pdf
