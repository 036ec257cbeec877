/*
 * Extracts two things from a font already read: the bytes of its embedded font program and its
 * glyph widths. Both entry points first call effective_font, so a Type0 font is answered from its
 * first descendant. They then choose by the record held in Font::data, and both distinguish having
 * nothing to offer, an empty optional, from a failure while reading. Widths from a CID font need
 * parse_w to interpret the raw W array, while a simple font's list is copied as it stands.
 */
#include "pdf/object/font/font_data.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "pdf/object/debug_fmt.h"
#include "pdf/object/read_scalar.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

// The font a Type0 font stands for; null when it has no descendant.
const Font* effective_font(const Font& font) {
  // std::get throws unless a Type0 font really holds a Type0Font, a pairing read_font establishes.
  // Only one level is followed, so a descendant that is itself Type0 is returned as it is.
  if (font.subtype != FontType::Type0) return &font;
  const auto& type0 = std::get<Type0Font>(font.data);
  if (type0.descendant_fonts.empty()) return nullptr;
  return &*type0.descendant_fonts.front();
}

// Null means this kind of data has no descriptor field; a pointer to an empty optional means the
// field exists but was absent. Callers have to check both.
const std::optional<FontDescriptor>* descriptor_of(const Font& font) {
  if (const auto* t = std::get_if<TFont>(&font.data)) return &t->font_descriptor;
  if (const auto* c = std::get_if<CIDFont>(&font.data)) return &c->font_descriptor;
  return nullptr;
}

PdfReadError unexpected_in_w(std::string what) {
  return E::Other{"unexpected primitive in W array: " + std::move(what)};
}

// A width element: an Integer (converted) or a Number, or a reference to
// one.
PdfResult<float> width_value(const Primitive& p, ObjectResolver& resolver) {
  Primitive storage;
  auto v = resolve_once_borrowed(p, resolver, storage);
  if (!v) return pdf_fail(std::move(v.error()));
  if (const auto* i = (*v)->get_if<std::int32_t>()) return static_cast<float>(*i);
  if (const auto* f = (*v)->get_if<float>()) return *f;
  return pdf_fail(unexpected_primitive("Number", **v));
}

PdfResult<void> set_list(CidWidths& widths, std::uint64_t first, std::span<const Primitive> list,
                         ObjectResolver& resolver) {
  // Without this exit, first + size - 1 would lie one below `first`, and would wrap around when
  // `first` is 0.
  if (list.empty()) return {};
  const std::uint64_t last = std::min<std::uint64_t>(first + list.size() - 1, kMaxCidCode);
  // Slot 0 of `values` belongs to code widths.first, so a run starting at 10 and a list covering
  // 20 to 24 need 15 slots. The comparisons keep the unsigned subtraction from wrapping.
  if (!widths.values.empty() && first >= widths.first && last >= widths.first) {
    widths.values.reserve(static_cast<std::size_t>(last - widths.first + 1));
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto w = width_value(list[i], resolver);
    if (!w) return pdf_fail(std::move(w.error()));
    const std::uint64_t code = first + i;
    // Widths beyond the limit are still read above, so a malformed one fails the parse even though
    // its code is never stored.
    if (code <= kMaxCidCode) cid_widths_set(widths, static_cast<std::size_t>(code), *w);
  }
  return {};
}

// Entries take two forms: a first code with a list, or a first code, a last code and one width. [1
// [500 600] 10 12 250] gives code 1 width 500, code 2 width 600, and codes 10 to 12 width 250. The
// first error discards the widths gathered so far.
PdfResult<CidWidths> parse_w(const CIDFont& font, ObjectResolver& resolver) {
  CidWidths widths;
  widths.default_width = font.default_width;
  const std::vector<Primitive>& w = font.widths;
  std::size_t at = 0;
  // Every element may be an indirect object: the codes, a list of widths
  // and the widths in it, a range's last code and its width.
  Primitive first_storage, second_storage;
  while (at < w.size()) {
    auto head = resolve_once_borrowed(w[at], resolver, first_storage);
    if (!head) return pdf_fail(std::move(head.error()));
    const auto* c = (*head)->get_if<std::int32_t>();
    if (c == nullptr) return pdf_fail(unexpected_primitive("Integer", **head));
    // Rejected before the cast, which would turn a negative code into a huge unsigned one.
    if (*c < 0) return pdf_fail(E::Other{"negative integer"});
    const auto first = static_cast<std::uint64_t>(*c);
    if (at + 1 >= w.size()) return pdf_fail(unexpected_in_w("None"));
    // Uses a second storage because `c` may point into the first and is read again when the range
    // is bounded.
    auto next = resolve_once_borrowed(w[at + 1], resolver, second_storage);
    if (!next) return pdf_fail(std::move(next.error()));
    const Primitive& second = **next;
    if (const auto* list = second.get_if<Array>()) {
      if (auto ok = set_list(widths, first, *list, resolver); !ok) {
        return pdf_fail(std::move(ok.error()));
      }
      at += 2;
    } else if (const auto* c_last = second.get_if<std::int32_t>()) {
      if (at + 2 >= w.size()) return pdf_fail(pdf_none_error());
      auto width = width_value(w[at + 2], resolver);
      if (!width) return pdf_fail(std::move(width.error()));
      // One entry sets at most 65,536 codes, and none above kMaxCidCode.
      const std::int64_t stated = std::max<std::int64_t>(*c_last, *c);
      const std::uint64_t last = std::min<std::uint64_t>(
          {static_cast<std::uint64_t>(stated), first + 65535, kMaxCidCode});
      // Runs zero times when `first` already exceeds kMaxCidCode, as `last` is then smaller.
      for (std::uint64_t code = first; code <= last; ++code) {
        cid_widths_set(widths, static_cast<std::size_t>(code), *width);
      }
      at += 3;
    } else {
      return pdf_fail(unexpected_in_w("Some(" + fmt_debug_primitive(second) + ")"));
    }
  }
  return widths;
}

}  // namespace

// The first font file present, in the order below, decides the outcome: if it fails to decode,
// that error is returned and the later ones are not tried.
std::optional<PdfResult<SharedBytes>> font_embedded_data(const Font& font,
                                                         ObjectResolver& resolver) {
  const Font* f = effective_font(font);
  if (f == nullptr) return std::nullopt;
  const auto* descriptor = descriptor_of(*f);
  if (descriptor == nullptr || !descriptor->has_value()) return std::nullopt;
  const FontDescriptor& d = **descriptor;
  if (d.font_file) return decode_stream(**d.font_file, resolver);
  if (d.font_file2) return decode_stream(**d.font_file2, resolver);
  if (d.font_file3) return decode_stream(**d.font_file3, resolver);
  return std::nullopt;
}

PdfResult<std::optional<CidWidths>> parse_cid_widths(const Font& font, ObjectResolver& resolver) {
  const Font* f = effective_font(font);
  if (f == nullptr) return std::optional<CidWidths>();
  if (const auto* t = std::get_if<TFont>(&f->data)) {
    if (!t->first_char) return std::optional<CidWidths>();
    CidWidths widths;
    // FirstChar without Widths still yields a result, one with an empty run, whereas a missing
    // FirstChar yields none.
    if (t->widths) widths.values = *t->widths;
    // A negative FirstChar is its two's-complement word: no code falls in the run.
    widths.first = static_cast<std::size_t>(static_cast<std::int64_t>(*t->first_char));
    return std::optional<CidWidths>(std::move(widths));
  }
  if (const auto* c = std::get_if<CIDFont>(&f->data)) {
    auto widths = parse_w(*c, resolver);
    if (!widths) return pdf_fail(std::move(widths.error()));
    return std::optional<CidWidths>(std::move(*widths));
  }
  // Reached by fonts whose data is a plain dictionary, Type3 and MMType1, and by a Type0
  // descendant of a Type0 font.
  return std::optional<CidWidths>();
}

}  // namespace ofd::pdf
