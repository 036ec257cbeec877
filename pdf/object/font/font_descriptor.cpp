/*
 * Turns a font descriptor dictionary, and the info dictionary of its /FontFile3 stream, into typed
 * records. Each record has a RecordSpec table that ties a PDF key to a struct member and to the
 * reader for its value, and read_record works from that table, so a key is added in the struct and
 * the table together. The small readers at the top adapt others to the signature the tables take,
 * or make a required entry tolerant. The public functions at the end are thin entry points, and
 * some serve as template arguments for the stream and option readers.
 */
#include "pdf/object/font/font_descriptor.h"

#include <array>

#include "pdf/object/name_enum.h"
#include "pdf/object/read_option.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf {

namespace {

// The order must follow the values of FontStretch: the lookup gets only this table, so a name's
// position is its enumerator. "Normal" stands at index 4 and FontStretch::Normal is 4.
constexpr std::array<std::string_view, 9> kStretchNames{
    "UltraCondensed", "ExtraCondensed", "Condensed",     "SemiCondensed", "Normal",
    "SemiExpanded",   "Expanded",       "ExtraExpanded", "UltraExpanded"};
// Same rule as above, for FontTypeExt: "CIDFontType0C" at index 1 gives the enumerator with value
// 1.
constexpr std::array<std::string_view, 3> kFontTypeExtNames{"Type1C", "CIDFontType0C", "OpenType"};

// FontName: a reference resolved once, then a Name or a String as text.
PdfResult<std::string> read_font_name(Primitive value, ObjectResolver& resolver) {
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  return primitive_into_text(std::move(*v));
}

// The resolver parameter is there only to fit the field table's reader signature. It stays unused,
// so a /Subtype given by reference is not followed.
PdfResult<FontTypeExt> read_font_type_ext_field(Primitive value, ObjectResolver&) {
  return read_font_type_ext(std::move(value));
}

// The required name and numbers: without them (or with a bad one) the
// descriptor would fail, and the font lose its embedded program with it.
// Under the tolerant open option they read as empty or 0 instead.
constexpr ValueReader<std::string> read_required_font_name =
    &read_or_zero_if_tolerant<std::string, &read_font_name>;
constexpr ValueReader<std::uint32_t> read_flags =
    &read_or_zero_if_tolerant<std::uint32_t, &read_u32>;
constexpr ValueReader<Rectangle> read_font_bbox =
    &read_or_zero_if_tolerant<Rectangle, &read_rectangle>;
constexpr ValueReader<float> read_italic_angle = &read_or_zero_if_tolerant<float, &read_f32>;

// Two adapters are stacked: without_resolver gives the one-argument reader the two-argument form,
// and read_option then makes its result optional.
constexpr ValueReader<std::optional<FontStretch>> read_option_font_stretch =
    &read_option<FontStretch, &without_resolver<FontStretch, &read_font_stretch>>;

}  // namespace

// Both specialisations must stay above the functions that call read_record on these types, since
// C++ requires an explicit specialisation to be declared before the first use that would
// instantiate the template.
template <>
struct RecordSpec<FontStream3> {
  static constexpr std::string_view name = "FontStream3";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    // This reader is not wrapped in read_or_zero_if_tolerant, unlike the required entries of the
    // descriptor, so the tolerant option does not turn a bad /Subtype into Type1C here.
    static const auto f = std::tuple{plain_field("Subtype", "subtype", "FontTypeExt",
                                                 &FontStream3::subtype, &read_font_type_ext_field)};
    return f;
  }
};

template <>
struct RecordSpec<FontDescriptor> {
  using D = FontDescriptor;
  static constexpr std::string_view name = "FontDescriptor";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    // Metrics read with optional_field keep "absent" apart from 0, so a consumer can tell a
    // missing /Ascent from /Ascent 0. Those read with defaulted_field lose that difference: a
    // missing /StemV and /StemV 0 both give 0. /FontFile3 needs its own stream reader because its
    // info record is FontStream3, while the other two programs are plain streams.
    static const auto f = std::tuple{
        plain_field("FontName", "font_name", "Name", &D::font_name, read_required_font_name),
        optional_field("FontFamily", "font_family", "Option < PdfString >", &D::font_family,
                       read_option_pdf_string),
        optional_field("FontStretch", "font_stretch", "Option < FontStretch >", &D::font_stretch,
                       read_option_font_stretch),
        optional_field("FontWeight", "font_weight", "Option < f32 >", &D::font_weight,
                       read_option_f32),
        plain_field("Flags", "flags", "u32", &D::flags, read_flags),
        plain_field("FontBBox", "font_bbox", "Rectangle", &D::font_bbox, read_font_bbox),
        plain_field("ItalicAngle", "italic_angle", "f32", &D::italic_angle, read_italic_angle),
        optional_field("Ascent", "ascent", "Option < f32 >", &D::ascent, read_option_f32),
        optional_field("Descent", "descent", "Option < f32 >", &D::descent, read_option_f32),
        defaulted_field("Leading", "leading", &D::leading, &read_f32, 0.0f),
        optional_field("CapHeight", "cap_height", "Option < f32 >", &D::cap_height,
                       read_option_f32),
        defaulted_field("XHeight", "xheight", &D::xheight, &read_f32, 0.0f),
        defaulted_field("StemV", "stem_v", &D::stem_v, &read_f32, 0.0f),
        defaulted_field("StemH", "stem_h", &D::stem_h, &read_f32, 0.0f),
        defaulted_field("AvgWidth", "avg_width", &D::avg_width, &read_f32, 0.0f),
        defaulted_field("MaxWidth", "max_width", &D::max_width, &read_f32, 0.0f),
        defaulted_field("MissingWidth", "missing_width", &D::missing_width, &read_f32, 0.0f),
        optional_field("FontFile", "font_file", "Option < RcRef < Stream < () > > >", &D::font_file,
                       read_option_rc_ref_stream_plain),
        optional_field("FontFile2", "font_file2", "Option < RcRef < Stream < () > > >",
                       &D::font_file2, read_option_rc_ref_stream_plain),
        optional_field("FontFile3", "font_file3", "Option < RcRef < Stream < FontStream3 > > >",
                       &D::font_file3,
                       &read_option<RcRef<Stream<FontStream3>>,
                                    &read_rc_ref_stream<FontStream3, &read_stream_font_stream3>>),
        optional_field("CharSet", "char_set", "Option < PdfString >", &D::char_set,
                       read_option_pdf_string)};
    return f;
  }
};

PdfResult<FontStretch> read_font_stretch(Primitive value) {
  return read_enum_by_name<FontStretch>(value, kStretchNames, "FontStretch");
}

PdfResult<FontTypeExt> read_font_type_ext(Primitive value) {
  return read_enum_by_name<FontTypeExt>(value, kFontTypeExtNames, "FontTypeExt");
}

PdfResult<FontStream3> read_font_stream3(Primitive value, ObjectResolver& resolver) {
  return read_record<FontStream3>(std::move(value), resolver);
}

PdfResult<FontDescriptor> read_font_descriptor(Primitive value, ObjectResolver& resolver) {
  return read_record<FontDescriptor>(std::move(value), resolver);
}

// A named, non-template form of read_rc_ref_stream, so that read_option_rc_ref_stream_plain in the
// header can take its address. NoInfo means that no entries of the stream's own dictionary are
// kept as a typed record.
PdfResult<RcRef<PlainStream>> read_rc_ref_stream_plain(Primitive value, ObjectResolver& resolver) {
  return read_rc_ref_stream<NoInfo, &read_stream_plain>(std::move(value), resolver);
}

// read_font_stream3 is handed on as the reader of the stream's dictionary. CachedType calls this
// same function, so a stream fetched by reference and one read in place follow the same rules.
PdfResult<Stream<FontStream3>> read_stream_font_stream3(Primitive value, ObjectResolver& resolver) {
  return read_stream<FontStream3, &read_font_stream3>(std::move(value), resolver);
}

}  // namespace ofd::pdf
