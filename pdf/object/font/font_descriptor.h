// FontDescriptor: a font's name, metrics, flags and embedded programs, and
// the info record of a /FontFile3 stream.
//
// The record reads by the record rule with the name "FontDescriptor"; there
// is no /Type check and untaken entries (/Style, /Lang, /FD, /CIDSet ...)
// are dropped. FontName, Flags, FontBBox and ItalicAngle are required,
// but under the tolerant open option a missing or bad FontName reads as
// the empty name and a missing or bad Flags, FontBBox or ItalicAngle as 0
// (so the embedded program is not lost for want of a name or a metric); seven metrics default to 0.0 and report a bad value under the
// record's name. The three program streams are kept independently: which one a
// consumer takes is its choice (font_embedded_data takes the first).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/core/rectangle.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

enum class FontStretch : std::uint8_t {
  UltraCondensed = 0,
  ExtraCondensed = 1,
  Condensed = 2,
  SemiCondensed = 3,
  Normal = 4,
  SemiExpanded = 5,
  Expanded = 6,
  ExtraExpanded = 7,
  UltraExpanded = 8,
};

// The /Subtype of a /FontFile3 stream.
enum class FontTypeExt : std::uint8_t { Type1C = 0, CIDFontType0C = 1, OpenType = 2 };

struct FontStream3 {
  FontTypeExt subtype = FontTypeExt::Type1C;
};

struct FontDescriptor {
  std::string font_name;
  std::optional<PdfString> font_family;
  std::optional<FontStretch> font_stretch;
  std::optional<float> font_weight;
  std::uint32_t flags = 0;
  Rectangle font_bbox{};
  float italic_angle = 0;
  std::optional<float> ascent;
  std::optional<float> descent;
  float leading = 0;
  std::optional<float> cap_height;
  float xheight = 0;
  float stem_v = 0;
  float stem_h = 0;
  float avg_width = 0;
  float max_width = 0;
  float missing_width = 0;
  std::optional<RcRef<PlainStream>> font_file;
  std::optional<RcRef<PlainStream>> font_file2;
  std::optional<RcRef<Stream<FontStream3>>> font_file3;
  std::optional<PdfString> char_set;
};

// A name of the table, else UnknownVariant {name, "FontStretch"}; a
// reference is not followed (UnexpectedPrimitive "Name").
PdfResult<FontStretch> read_font_stretch(Primitive value);
PdfResult<FontTypeExt> read_font_type_ext(Primitive value);
PdfResult<FontStream3> read_font_stream3(Primitive value, ObjectResolver& resolver);
PdfResult<FontDescriptor> read_font_descriptor(Primitive value, ObjectResolver& resolver);

// A shared handle of a typed stream: a Reference through the typed fetch;
// a Stream read in place under kDirectObjectRef; a Dictionary is
// UnexpectedPrimitive "Stream" and any other kind "Reference".
template <class T, ValueReader<Stream<T>> Read>
PdfResult<RcRef<Stream<T>>> read_rc_ref_stream(Primitive value, ObjectResolver& resolver) {
  if (const auto* r = value.get_if<PlainRef>()) return resolver.resolve<Stream<T>>(*r);
  if (value.get_if<PdfStream>() == nullptr) {
    const bool dict = value.get_if<Dictionary>() != nullptr;
    return pdf_fail(unexpected_primitive(dict ? "Stream" : "Reference", value));
  }
  auto stream = Read(std::move(value), resolver);
  if (!stream) return pdf_fail(std::move(stream.error()));
  return RcRef<Stream<T>>{std::make_shared<const Stream<T>>(std::move(*stream)),
                          kDirectObjectRef};
}

PdfResult<RcRef<PlainStream>> read_rc_ref_stream_plain(Primitive value, ObjectResolver& resolver);
PdfResult<Stream<FontStream3>> read_stream_font_stream3(Primitive value, ObjectResolver& resolver);

inline constexpr ValueReader<std::optional<RcRef<PlainStream>>> read_option_rc_ref_stream_plain =
    &read_option<RcRef<PlainStream>, &read_rc_ref_stream_plain>;
inline constexpr ValueReader<std::optional<FontDescriptor>> read_option_font_descriptor =
    &read_option<FontDescriptor, &read_font_descriptor>;

template <>
struct CachedType<Stream<FontStream3>> {
  static constexpr std::string_view type_name = "pdf::object::stream::Stream<FontStream3>";
  static PdfResult<Stream<FontStream3>> read(Primitive value, ObjectResolver& resolver) {
    return read_stream_font_stream3(std::move(value), resolver);
  }
  static std::size_t heap_size(const Stream<FontStream3>& s) { return heap_size_stream_plain(s); }
};

}  // namespace ofd::pdf
