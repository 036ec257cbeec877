/*
 * Reads a font dictionary in two stages: read_font takes the entries common to the subtypes, then
 * hands the remaining dictionary to the reader for the subtype's own data. A Type0 font leads back
 * into read_font, since its descendants are read through read_maybe_ref_font. The typed cache uses
 * the same read_font and takes its size estimate from heap_size_font. Because entries are removed
 * along the way, the order of the steps decides what `other` and the subtype's record contain.
 */
#include "pdf/object/font/font.h"

#include <array>

#include "pdf/object/debug_fmt.h"
#include "pdf/object/read_handle.h"
#include "pdf/object/read_list.h"
#include "pdf/object/name_enum.h"
#include "pdf/object/read_option.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf {

namespace {

using E = PdfReadError;

// Each name stands at the index equal to its FontType value, Type0 at 0 through CIDFontType2 at 6,
// so the list and the enum must change together.
constexpr std::array<std::string_view, 7> kFontTypeNames{
    "Type0", "Type1", "MMType1", "Type3", "TrueType", "CIDFontType0", "CIDFontType2"};

// Gives the list reader a plain function signature, which the DescendantFonts field below can take
// by address.
PdfResult<std::vector<MaybeRef<Font>>> read_vec_maybe_ref_font(Primitive value,
                                                               ObjectResolver& resolver) {
  return read_vec<MaybeRef<Font>, &read_maybe_ref_font>(std::move(value), resolver);
}

}  // namespace

// BaseFont appears here although read_font also reads it into Font::name; the two are filled
// independently from the same entry.
template <>
struct RecordSpec<TFont> {
  static constexpr std::string_view name = "TFont";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    static const auto f = std::tuple{
        optional_field("BaseFont", "base_font", "Option < Name >", &TFont::base_font,
                       read_option_name),
        optional_field("FirstChar", "first_char", "Option < i32 >", &TFont::first_char,
                       read_option_i32),
        optional_field("LastChar", "last_char", "Option < i32 >", &TFont::last_char,
                       read_option_i32),
        optional_field("Widths", "widths", "Option < Vec < f32 > >", &TFont::widths,
                       read_option_vec_f32),
        optional_field("FontDescriptor", "font_descriptor", "Option < FontDescriptor >",
                       &TFont::font_descriptor, read_option_font_descriptor)};
    return f;
  }
};

template <>
struct RecordSpec<Type0Font> {
  static constexpr std::string_view name = "Type0Font";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    static const auto f = std::tuple{
        plain_field("DescendantFonts", "descendant_fonts", "Vec < MaybeRef < Font > >",
                    &Type0Font::descendant_fonts, &read_vec_maybe_ref_font),
        optional_field("ToUnicode", "to_unicode", "Option < RcRef < Stream < () > > >",
                       &Type0Font::to_unicode, read_option_rc_ref_stream_plain)};
    return f;
  }
};

PdfResult<TFont> read_tfont(Dictionary dict, ObjectResolver& resolver) {
  return read_record<TFont>(Primitive(std::move(dict)), resolver);
}

PdfResult<Type0Font> read_type0_font(Dictionary dict, ObjectResolver& resolver) {
  return read_record<Type0Font>(Primitive(std::move(dict)), resolver);
}

// The link that makes reading recursive: a descendant written directly in the array is parsed by
// read_font, just like the outer font.
PdfResult<MaybeRef<Font>> read_maybe_ref_font(Primitive value, ObjectResolver& resolver) {
  return read_maybe_ref<Font, &read_font>(std::move(value), resolver);
}

PdfResult<Font> read_font(Primitive value, ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  auto* dict_ptr = v->get_if<Dictionary>();
  if (dict_ptr == nullptr) return pdf_fail(unexpected_primitive("Dictionary", *v));
  // Refers into `v`, which therefore has to stay alive, and unmoved, until the switch below has
  // consumed the dictionary.
  Dictionary& dict = *dict_ptr;

  auto subtype_value = dictionary_require(dict, "Font", "Subtype");
  if (!subtype_value) return pdf_fail(std::move(subtype_value.error()));
  auto subtype = read_enum_by_name<FontType>(*subtype_value, kFontTypeNames, "FontType");
  if (!subtype) return pdf_fail(pdf_try(std::move(subtype.error())));
  Font font;
  font.subtype = *subtype;

  // Every font is reached as one (a font resource, a DescendantFonts
  // entry, a graphics state's Font), so an absent /Type is taken as Font,
  // as pdftoppm and MuPDF take it: producers leave it out of descendant
  // CID fonts. A /Type naming another kind still fails.
  if (auto ok = dictionary_expect_name(dict, "Font", "Type", "Font", false); !ok) {
    return pdf_fail(std::move(ok.error()));
  }

  // Looked up without removal, because `other` and the TFont record both expect to find the entry
  // still there. The value may be a reference, so it is resolved from a copy; a text error reports
  // the original, unresolved value.
  if (const Primitive* base = dictionary_get(dict, "BaseFont")) {
    auto resolved = resolve_once(*base, resolver);
    if (!resolved) return pdf_fail(pdf_try(std::move(resolved.error())));
    auto text = primitive_into_text(std::move(*resolved));
    if (!text) {
      return pdf_fail(pdf_try(std::move(text.error()), {{"name", fmt_debug_primitive(*base)}}));
    }
    font.name = std::move(*text);
  } else if (font.subtype != FontType::Type3) {
    return pdf_fail(E::MissingEntry{"Font", "BaseFont"});
  }

  // Removed before `other` is copied, so the encoding is kept only in its parsed form. Unlike
  // ToUnicode below, an encoding that does not read fails the font.
  if (auto encoding = dictionary_remove(dict, "Encoding")) {
    auto read = read_encoding(std::move(*encoding), resolver);
    if (!read) return pdf_fail(std::move(read.error()));
    font.encoding = std::move(*read);
  }
  if (auto to_unicode = dictionary_remove(dict, "ToUnicode")) {
    // A ToUnicode that does not read only costs the text mapping.
    if (auto read = read_rc_ref_stream_plain(std::move(*to_unicode), resolver)) {
      font.to_unicode = std::move(*read);
    }
  }
  // A copy, and it has to be made here: the cases below move `dict` away, after which there would
  // be nothing left to keep.
  font.other = dict;

  // The alternative stored in `data` must match the subtype, since later code picks the
  // alternative by subtype; effective_font, for one, does so for Type0.
  switch (font.subtype) {
    case FontType::Type0: {
      auto data = read_type0_font(std::move(dict), resolver);
      if (!data) return pdf_fail(std::move(data.error()));
      font.data = std::move(*data);
      break;
    }
    case FontType::Type1:
    case FontType::TrueType: {
      auto data = read_tfont(std::move(dict), resolver);
      if (!data) return pdf_fail(std::move(data.error()));
      font.data = std::move(*data);
      break;
    }
    case FontType::CIDFontType0:
    case FontType::CIDFontType2: {
      auto data = read_cid_font(std::move(dict), resolver);
      if (!data) return pdf_fail(std::move(data.error()));
      font.data = std::move(*data);
      break;
    }
    // These subtypes have no record of their own, so `data` receives the same entries that `other`
    // already holds.
    case FontType::Type3:
    case FontType::MMType1:
      font.data = std::move(dict);
      break;
  }
  return font;
}

// An estimate built from string and vector capacities plus the helpers' figures for dictionaries
// and primitives. The result covers memory owned beyond the Font object itself, so sizeof(Font) is
// not added.
std::size_t heap_size_font(const Font& f) {
  std::size_t size = heap_size_dictionary(f.other);
  if (f.name) size += f.name->capacity();
  if (f.encoding) {
    // Each renaming costs a flat 48 bytes plus its string's capacity: two names of capacity 15 add
    // 126.
    for (const auto& [code, name] : f.encoding->differences) size += 48 + name.capacity();
  }
  // At most one of the three tests on `data` succeeds, as it is a variant. For Type3 and MMType1
  // the dictionary is counted again on top of `other`, because both copies exist.
  if (const auto* d = std::get_if<Dictionary>(&f.data)) size += heap_size_dictionary(*d);
  if (const auto* c = std::get_if<CIDFont>(&f.data)) {
    size += heap_size_dictionary(c->system_info) + heap_size_dictionary(c->other);
    for (const Primitive& p : c->widths) size += sizeof(Primitive) + heap_size_primitive(p);
  }
  if (const auto* t = std::get_if<TFont>(&f.data); t && t->widths) {
    size += t->widths->capacity() * sizeof(float);
  }
  return size;
}

}  // namespace ofd::pdf
