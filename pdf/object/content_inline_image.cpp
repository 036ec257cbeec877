// Inline images: BI <abbreviated dictionary> ID <bytes> EI (ISO 32000-1
// 8.9.7), read straight from the running content lexer.
//
// The end of the data is the first LF "E" "I" after ID: the image's size
// is not used to find it, so such bytes inside the data end it there (as
// in other readers), and a CR alone before EI does not end it. Writers
// that put another white-space byte before EI (a space, a NUL, a CR) are
// common too: when no LF EI follows at all, the first EI after a
// white-space byte that is followed by white space or the end, with only
// text-like bytes after it (content operators, not more binary data),
// ends the data. That byte stays in the data: writers that put no
// separator at all end the bytes with a NUL just before EI, and the
// decoders take what an image needs and leave the rest. Then, for
// unfiltered data whose size the dictionary fixes, an EI directly after
// that many bytes ends it (a writer that put no separator and no NUL).
// Last, for data of any kind, the first EI directly after the data's last
// byte that white space or the end follows, with only text after it (fax
// coded glyphs of a Type 3 font, "...\x00@EI" at the end of each
// procedure): the decoders stop where their coding ends.
#include <algorithm>
#include <iterator>
#include <optional>
#include <span>

#include "pdf/core/inline_abbrev.h"
#include "pdf/object/content_parse.h"
#include "pdf/object/parse_object.h"
#include "pdf/object/read_list.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/read_stream_filter.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

// The bytes after a candidate EI look like content: up to kLookAhead of
// them are printable ASCII or white space (binary image data rarely runs
// that long without a control or high byte).
bool followed_by_content(std::span<const std::uint8_t> rest) {
  constexpr std::size_t kLookAhead = 32;
  const std::size_t n = std::min(rest.size(), kLookAhead);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = rest[i];
    if (!is_lexer_whitespace(b) && (b < 0x21 || b > 0x7E)) return false;
  }
  return true;
}

// The first EI at `from` or later that ends the data as a separator-less
// writer ends it: white space or the end after it, then only text; with
// `after_white_space`, only one that follows a white-space byte. The index
// of the E; none without such an EI.
std::optional<std::size_t> find_end_marker(std::span<const std::uint8_t> data, std::size_t from,
                                           bool after_white_space) {
  for (std::size_t i = from; i + 1 < data.size(); ++i) {
    if (data[i] != 'E' || data[i + 1] != 'I') continue;
    if (after_white_space && (i == 0 || !is_lexer_whitespace(data[i - 1]))) continue;
    const std::size_t after = i + 2;
    if (after < data.size() && !is_lexer_whitespace(data[after])) continue;
    if (followed_by_content(data.subspan(after))) return i;
  }
  return std::nullopt;
}

// The end of the data that starts at `from` (see above) by its markers:
// the index of the LF before the first LF EI, else that of the EI that
// ends it after other white space; none without either.
std::optional<std::size_t> find_inline_image_end(std::span<const std::uint8_t> data,
                                                 std::size_t from) {
  static constexpr std::uint8_t kLfEnd[] = {'\n', 'E', 'I'};
  if (from >= data.size()) return std::nullopt;
  const auto rest = data.subspan(from);
  if (const auto hit = std::search(rest.begin(), rest.end(), std::begin(kLfEnd), std::end(kLfEnd));
      hit != rest.end())
    return from + static_cast<std::size_t>(hit - rest.begin());
  return find_end_marker(data, from + 1, true);
}

// The byte count of an unfiltered inline image whose size the dictionary
// fixes (Width, Height, BitsPerComponent, and ImageMask or a device or
// Indexed colour space); none otherwise.
std::optional<std::uint64_t> unfiltered_size(const Dictionary& dict) {
  if (dictionary_get(dict, "Filter") != nullptr) return std::nullopt;
  const auto number = [&](std::string_view key) -> std::optional<std::uint64_t> {
    const Primitive* v = dictionary_get(dict, key);
    const auto* i = v ? v->get_if<std::int32_t>() : nullptr;
    if (i == nullptr || *i <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(*i);
  };
  const auto w = number("Width"), h = number("Height");
  if (!w || !h) return std::nullopt;
  const Primitive* mask = dictionary_get(dict, "ImageMask");
  const bool stencil = mask != nullptr && mask->get_if<bool>() != nullptr && *mask->get_if<bool>();
  std::uint64_t ncomp = 1;
  if (!stencil) {
    const Primitive* cs = dictionary_get(dict, "ColorSpace");
    if (cs == nullptr) return std::nullopt;
    if (const auto* n = cs->get_if<Name>()) {
      const std::string_view t = n->text();
      if (t == "DeviceGray" || t == "G") ncomp = 1;
      else if (t == "DeviceRGB" || t == "RGB") ncomp = 3;
      else if (t == "DeviceCMYK" || t == "CMYK") ncomp = 4;
      else return std::nullopt;
    } else if (const auto* a = cs->get_if<Array>()) {
      const auto* family = !a->empty() ? (*a)[0].get_if<Name>() : nullptr;
      if (family == nullptr || (family->text() != "Indexed" && family->text() != "I")) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  const std::uint64_t bpc = stencil ? number("BitsPerComponent").value_or(1)
                                    : number("BitsPerComponent").value_or(0);
  if (bpc == 0 || bpc > 16 || *w > (1u << 20) || *h > (1u << 20)) return std::nullopt;
  return (*w * ncomp * bpc + 7) / 8 * *h;
}

PdfResult<Dictionary> read_inline_dictionary(Lexer& lexer) {
  Dictionary dict = dictionary_new();
  for (;;) {
    const std::size_t p = lexer.pos();
    auto key = parse_primitive_no_resolve(lexer, nullptr, ParseFlags::ANY, kParseDepth);
    if (!key) {
      if (is_eof_error(key.error())) return pdf_fail(std::move(key.error()));
      lexer_set_pos(lexer, std::min(p, lexer.data().size()));
      return dict;
    }
    auto* name = key->get_if<Name>();
    if (name == nullptr) return pdf_fail(E::Other{"invalid key type"});
    Name full = expand_abbreviation(std::move(*name), inline_image_key_abbreviations());
    auto value = parse_primitive_no_resolve(lexer, nullptr, ParseFlags::ANY, kParseDepth);
    if (!value) return pdf_fail(std::move(value.error()));
    dict.insert(std::move(full), std::move(*value));
  }
}

PdfResult<std::vector<DecodeFilter>> inline_filters(Dictionary& dict, const Dictionary& parms,
                                                    ObjectResolver& resolver) {
  std::vector<DecodeFilter> filters;
  auto value = dictionary_remove(dict, "Filter");
  if (!value) return filters;
  Primitive expanded = expand_abbreviations(std::move(*value), inline_image_filter_abbreviations());
  if (const auto* n = expanded.get_if<Name>()) {
    auto f = read_stream_filter(n->text(), parms, resolver);
    if (!f) return pdf_fail(std::move(f.error()));
    filters.push_back(std::move(*f));
    return filters;
  }
  const auto* a = expanded.get_if<Array>();
  if (a == nullptr) return pdf_fail(E::Other{"invalid filter"});
  for (const Primitive& e : *a) {
    const auto* n = e.get_if<Name>();
    if (n == nullptr) return pdf_fail(unexpected_primitive("Name", e));
    auto f = read_stream_filter(n->text(), parms, resolver);
    if (!f) return pdf_fail(std::move(f.error()));
    filters.push_back(std::move(*f));
  }
  return filters;
}

PdfResult<std::uint32_t> inline_dimension(Dictionary& dict, std::string_view key,
                                          std::string_view field) {
  auto value = dictionary_remove(dict, key);
  if (!value) return pdf_fail(E::MissingEntry{"InlineImage", std::string(field)});
  return primitive_as_u32(*value);
}

PdfResult<bool> inline_flag(const Dictionary& dict, std::string_view key) {
  const Primitive* v = dictionary_get(dict, key);
  if (v == nullptr) return false;
  return primitive_as_bool(*v);
}

}  // namespace

PdfResult<ColorSpace> read_inline_color_space(const Primitive& value, ObjectResolver& resolver) {
  return read_color_space(expand_abbreviations(value, inline_image_colour_space_abbreviations()),
                          resolver, kColorSpaceNesting);
}

PdfResult<std::vector<float>> read_inline_decode(const Primitive& value,
                                                 ObjectResolver& resolver) {
  return read_vec_f32(Primitive(value), resolver);
}

PdfResult<Dictionary> read_inline_decode_parms(const Primitive& value, ObjectResolver& resolver) {
  auto v = resolve_once(Primitive(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  if (auto* d = v->get_if<Dictionary>()) return std::move(*d);
  return pdf_fail(unexpected_primitive("Dictionary", *v));
}

PdfResult<std::shared_ptr<const ImageXObject>> read_inline_image(Lexer& lexer,
                                                                 ObjectResolver& resolver) {
  auto dict = read_inline_dictionary(lexer);
  if (!dict) return pdf_fail(std::move(dict.error()));
  if (auto id = lexer_expect(lexer, "ID"); !id) return pdf_fail(std::move(id.error()));
  const std::size_t start = lexer.pos();
  std::optional<std::size_t> found = find_inline_image_end(lexer.data(), start);
  if (!found) {
    // No separator before EI at all ("...\xff\xffEI Q", from a reduced
    // test file): for unfiltered data of a known size, an EI right after
    // that many bytes, followed by white space or the end, ends it.
    const auto data = lexer.data();
    if (const auto size = unfiltered_size(*dict); size && start + 1 + *size + 2 <= data.size()) {
      const std::size_t at = start + 1 + static_cast<std::size_t>(*size);
      if (data[at] == 'E' && data[at + 1] == 'I' &&
          (at + 2 == data.size() || is_lexer_whitespace(data[at + 2])))
        found = at;
    }
  }
  // The data's last byte directly before EI; the byte after ID separates.
  if (!found) found = find_end_marker(lexer.data(), start + 2, false);
  if (!found) {
    lexer_set_pos(lexer, lexer.data().size());
    return pdf_fail(E::Other{"inline image exceeds expected data range"});
  }
  const std::size_t end = *found;
  lexer_set_pos(lexer, lexer.data()[end] == '\n' ? end + 3 : end + 2);

  ImageDict info;
  if (const Primitive* bpc = dictionary_get(*dict, "BitsPerComponent")) {
    const auto* i = bpc->get_if<std::int32_t>();
    if (i == nullptr) return pdf_fail(unexpected_primitive("Integer", *bpc));
    info.bits_per_component = *i;
  }
  if (const Primitive* cs = dictionary_get(*dict, "ColorSpace")) {
    auto space = read_inline_color_space(*cs, resolver);
    if (!space) return pdf_fail(std::move(space.error()));
    info.color_space = std::move(*space);
  }
  if (const Primitive* decode = dictionary_get(*dict, "Decode")) {
    auto numbers = read_inline_decode(*decode, resolver);
    if (!numbers) return pdf_fail(std::move(numbers.error()));
    info.decode = std::move(*numbers);
  }
  Dictionary parms = dictionary_new();
  if (const Primitive* dp = dictionary_get(*dict, "DecodeParms")) {
    auto d = read_inline_decode_parms(*dp, resolver);
    if (!d) return pdf_fail(std::move(d.error()));
    parms = std::move(*d);
  }
  auto filters = inline_filters(*dict, parms, resolver);
  if (!filters) return pdf_fail(std::move(filters.error()));
  auto height = inline_dimension(*dict, "Height", "Height");
  if (!height) return pdf_fail(std::move(height.error()));
  info.height = *height;
  auto mask = inline_flag(*dict, "ImageMask");
  if (!mask) return pdf_fail(std::move(mask.error()));
  info.image_mask = *mask;
  if (auto intent = dictionary_remove(*dict, "Intent")) {
    auto ri = read_rendering_intent(std::move(*intent));
    if (!ri) return pdf_fail(std::move(ri.error()));
    info.intent = *ri;
  }
  auto interpolate = inline_flag(*dict, "Interpolate");
  if (!interpolate) return pdf_fail(std::move(interpolate.error()));
  info.interpolate = *interpolate;
  auto width = inline_dimension(*dict, "Width", "Width");
  if (!width) return pdf_fail(std::move(width.error()));
  info.width = *width;
  info.other_entries = std::move(*dict);

  // The one byte after ID separates it from the data. An ID followed at
  // once by LF EI has no data at all.
  std::vector<std::uint8_t> bytes;
  if (end > start + 1) {
    const Substr data = lexer_slice(lexer, start + 1, end);
    bytes.assign(data.slice.begin(), data.slice.end());
  }
  return std::make_shared<const ImageXObject>(ImageXObject::from_encoded(
      std::move(info), std::make_shared<const Bytes>(std::move(bytes)), std::move(*filters)));
}

}  // namespace ofd::pdf
