// Font: a PDF font dictionary read into its subtype, base font name,
// encoding, ToUnicode stream and the subtype's own record.
//
// read_font takes the keys in a fixed order: /Subtype (required, a Name of
// the seven below, not resolved), /Type ("Font" when present, stays), /BaseFont
// (required except for Type 3, stays), /Encoding (its error fails the
// font), /ToUnicode (a bad one is dropped silently). What is left, /Type
// and /BaseFont included, is copied into `other`; the dictionary itself
// then goes to the subtype's reader. Type 3 and MMType1 fonts keep that
// dictionary whole as their data, for whoever draws the glyphs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/object/font/cid_font.h"
#include "pdf/object/font/encoding.h"
#include "pdf/object/font/font_descriptor.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

enum class FontType : std::uint8_t {
  Type0 = 0,
  Type1 = 1,
  MMType1 = 2,
  Type3 = 3,
  TrueType = 4,
  CIDFontType0 = 5,
  CIDFontType2 = 6,
};

struct Font;

// A simple font's data (Type1, TrueType).
struct TFont {
  std::optional<Name> base_font;
  std::optional<std::int32_t> first_char;
  std::optional<std::int32_t> last_char;
  std::optional<std::vector<float>> widths;
  std::optional<FontDescriptor> font_descriptor;
};

// A composite font's data.
struct Type0Font {
  std::vector<MaybeRef<Font>> descendant_fonts;
  // Always none through read_font, which takes /ToUnicode first.
  std::optional<RcRef<PlainStream>> to_unicode;
};

// The subtype's record: TFont for Type1 and TrueType, Type0Font for Type0,
// CIDFont for both CID font types, and the remaining dictionary for Type3
// and MMType1. Font::subtype tells the two TFont and two CIDFont cases apart.
using FontData = std::variant<TFont, Type0Font, CIDFont, Dictionary>;

struct Font {
  FontType subtype = FontType::Type1;
  std::optional<std::string> name;  // none only for a Type 3 font without /BaseFont
  FontData data;
  std::optional<FontEncoding> encoding;
  std::optional<RcRef<PlainStream>> to_unicode;
  Dictionary other;
};

PdfResult<Font> read_font(Primitive value, ObjectResolver& resolver);
PdfResult<TFont> read_tfont(Dictionary dict, ObjectResolver& resolver);
PdfResult<Type0Font> read_type0_font(Dictionary dict, ObjectResolver& resolver);
// A Reference through the typed font fetch; anything else read in place.
PdfResult<MaybeRef<Font>> read_maybe_ref_font(Primitive value, ObjectResolver& resolver);

std::size_t heap_size_font(const Font& f);

template <>
struct CachedType<Font> {
  static constexpr std::string_view type_name = "pdf::font::Font";
  static PdfResult<Font> read(Primitive value, ObjectResolver& resolver) {
    return read_font(std::move(value), resolver);
  }
  static std::size_t heap_size(const Font& f) { return heap_size_font(f); }
};

}  // namespace ofd::pdf
