/*
 * Reads a descendant font's dictionary through a field table, and its CID to glyph map through a
 * reader of its own. The table sends CIDToGIDMap to read_cid_to_gid_map, which decodes a stream
 * and leaves the splitting into 16-bit ids to read_cid_to_gid_table. A failure at any stage of the
 * stream path is returned to the caller.
 */
#include "pdf/object/font/cid_font.h"

#include "pdf/object/read_list.h"
#include "pdf/object/read_option.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

template <>
struct RecordSpec<CIDFont> {
  static constexpr std::string_view name = "CIDFont";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    static const auto f = std::tuple{
        plain_field("CIDSystemInfo", "system_info", "Dictionary", &CIDFont::system_info,
                    &read_dictionary),
        optional_field("FontDescriptor", "font_descriptor", "Option < FontDescriptor >",
                       &CIDFont::font_descriptor, read_option_font_descriptor),
        defaulted_field("DW", "default_width", &CIDFont::default_width, &read_f32, 1000.0f),
        plain_field("W", "widths", "Vec < Primitive >", &CIDFont::widths, &read_vec_primitive),
        optional_field("CIDToGIDMap", "cid_to_gid_map", "Option < CidToGidMap >",
                       &CIDFont::cid_to_gid_map,
                       &read_option<CidToGidMap, &read_cid_to_gid_map>),
        rest_field("other", &CIDFont::other)};
    return f;
  }
};

PdfResult<CIDFont> read_cid_font(Dictionary dict, ObjectResolver& resolver) {
  return read_record<CIDFont>(Primitive(std::move(dict)), resolver);
}

// The kind of value is tested before anything is moved, so the final error can still describe
// `value`. A reference goes down the stream path whatever it points to: Identity is recognised
// only as a direct Name.
PdfResult<CidToGidMap> read_cid_to_gid_map(Primitive value, ObjectResolver& resolver) {
  if (value.get_if<PdfStream>() != nullptr || value.get_if<PlainRef>() != nullptr) {
    auto raw = read_pdf_stream(std::move(value), resolver);
    if (!raw) return pdf_fail(std::move(raw.error()));
    auto stream = read_stream_plain(Primitive(std::move(*raw)), resolver);
    if (!stream) return pdf_fail(std::move(stream.error()));
    auto bytes = decode_stream_plain(*stream, resolver);
    if (!bytes) return pdf_fail(std::move(bytes.error()));
    // Decoding that succeeds without yielding data gives an empty table, which is neither an error
    // nor the identity map.
    if (!*bytes) return CidToGidMap{std::vector<std::uint16_t>{}};
    return CidToGidMap{read_cid_to_gid_table(**bytes)};
  }
  if (const auto* name = value.get_if<Name>(); name != nullptr && name->text() == "Identity") {
    return CidToGidMap{CidToGidMap::Identity{}};
  }
  return pdf_fail(unexpected_primitive("/Identity or Stream", value));
}

std::vector<std::uint16_t> read_cid_to_gid_table(std::span<const std::uint8_t> data) {
  std::vector<std::uint16_t> out;
  out.reserve(data.size() / 2);
  // Testing i + 1 rather than size - 1 keeps empty input from wrapping the unsigned bound. The
  // bytes 00 05 01 02 give 5 and 258; a fifth byte would add nothing.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    out.push_back(static_cast<std::uint16_t>((data[i] << 8) | data[i + 1]));
  }
  return out;
}

}  // namespace ofd::pdf
