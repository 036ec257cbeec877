/*
 * Turns an Encoding value into a FontEncoding, following references first and then branching on
 * the kind of object found. Dictionaries and streams share read_encoding_dictionary for the base
 * and the renamings, while a stream also goes through embedded_cmap. The two parts differ in
 * strictness: a malformed base or Differences fails the whole read, but an undecodable CMap only
 * leaves `cmap` empty.
 */
#include "pdf/object/font/encoding.h"

#include <array>
#include <string_view>

#include "pdf/limits.h"
#include "pdf/object/debug_fmt.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

// Listed in the order of BaseEncoding::Kind, because read_base_encoding casts an index here
// straight to the enum. Other has no entry, being the fallback.
constexpr std::array<std::string_view, 7> kBaseNames{
    "StandardEncoding", "SymbolEncoding", "MacRomanEncoding", "WinAnsiEncoding",
    "MacExpertEncoding", "Identity-H", "None"};

// The array [65 /A /B 70 /F] gives 65 A, 66 B and 70 F. Names before the first Integer count from
// 0, and a code named twice keeps its last name.
PdfResult<std::map<std::uint32_t, std::string>> read_differences(Primitive value,
                                                                  ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  const auto* list = v->get_if<Array>();
  if (list == nullptr) return pdf_fail(unexpected_primitive("Array", *v));
  std::map<std::uint32_t, std::string> out;
  std::int64_t code = 0;
  Primitive storage;
  for (const Primitive& item : *list) {
    // A code or a glyph name may be an indirect object.
    auto resolved = resolve_once_borrowed(item, resolver, storage);
    if (!resolved) return pdf_fail(std::move(resolved.error()));
    const Primitive& element = **resolved;
    if (const auto* i = element.get_if<std::int32_t>()) {
      code = *i;
    } else if (const auto* n = element.get_if<Name>()) {
      if (code >= 0 && code <= kMaxDifferenceCode) {
        out.insert_or_assign(static_cast<std::uint32_t>(code), std::string(n->text()));
      }
      // Stepping stops one past the limit, so a long list of names cannot push the counter
      // further. Negative codes do step: after -1, the first name is skipped and the second lands
      // on 0.
      if (code <= kMaxDifferenceCode) ++code;
    } else {
      return pdf_fail(
          E::Other{"Unknown part primitive in dictionary: " + fmt_debug_primitive(element)});
    }
  }
  return out;
}

// Takes the dictionary by value because the entries are removed as they are read. Absent keys
// leave the defaults, Kind::None and no renamings. BaseEncoding is read without the resolver, so a
// reference there is an error, whereas Differences may be one.
PdfResult<FontEncoding> read_encoding_dictionary(Dictionary dict, ObjectResolver& resolver) {
  FontEncoding out;
  if (auto base = dictionary_remove(dict, "BaseEncoding")) {
    auto read = read_base_encoding(std::move(*base));
    if (!read) return pdf_fail(std::move(read.error()));
    out.base = std::move(*read);
  }
  if (auto diffs = dictionary_remove(dict, "Differences")) {
    auto read = read_differences(std::move(*diffs), resolver);
    if (!read) return pdf_fail(std::move(read.error()));
    out.differences = std::move(*read);
  }
  return out;
}

// The embedded CMap of an encoding stream, none when it does not decode.
std::optional<CMap> embedded_cmap(const PdfStream& stream, ObjectResolver& resolver) {
  // Works on a copy, since read_encoding still needs the stream's dictionary afterwards.
  auto typed = read_stream_plain(Primitive(stream), resolver);
  if (!typed) return std::nullopt;
  auto bytes = decode_stream_plain(*typed, resolver);
  if (!bytes || !*bytes) return std::nullopt;
  return parse_cid_cmap(**bytes);
}

}  // namespace

PdfResult<BaseEncoding> read_base_encoding(Primitive value) {
  const auto* name = value.get_if<Name>();
  if (name == nullptr) return pdf_fail(unexpected_primitive("Name", value));
  for (std::size_t i = 0; i < kBaseNames.size(); ++i) {
    if (name->text() == kBaseNames[i]) return BaseEncoding{static_cast<BaseEncoding::Kind>(i), {}};
  }
  return BaseEncoding{BaseEncoding::Kind::Other, std::string(name->text())};
}

PdfResult<FontEncoding> read_encoding(Primitive value, ObjectResolver& resolver) {
  auto v = follow_reference_chain(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  if (v->get_if<Name>() != nullptr) {
    auto base = read_base_encoding(std::move(*v));
    if (!base) return pdf_fail(std::move(base.error()));
    return FontEncoding{std::move(*base), {}, std::nullopt};
  }
  if (auto* dict = v->get_if<Dictionary>()) return read_encoding_dictionary(std::move(*dict), resolver);
  if (auto* stream = v->get_if<PdfStream>()) {
    std::optional<CMap> cmap = embedded_cmap(*stream, resolver);
    // The stream dictionary's writing mode stands over the program's.
    if (const Primitive* wmode = dictionary_get(stream->info, "WMode"); cmap && wmode) {
      if (const auto* mode = wmode->get_if<std::int32_t>()) cmap->vertical = *mode == 1;
    }
    auto out = read_encoding_dictionary(std::move(stream->info), resolver);
    if (!out) return pdf_fail(std::move(out.error()));
    // Attached last because read_encoding_dictionary builds a fresh FontEncoding with no CMap.
    out->cmap = std::move(cmap);
    return out;
  }
  return pdf_fail(E::Other{"Unknown element: " + fmt_debug_primitive(*v)});
}

}  // namespace ofd::pdf
