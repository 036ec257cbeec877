// The ExtGState record: one declaration, read by the record rule.
#include "pdf/object/ext_gstate.h"

#include <fmt/format.h>

#include <tuple>

#include "pdf/object/read_list.h"
#include "pdf/object/read_option.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/record.h"

namespace ofd::pdf {

namespace {
// Wraps the pair reader so that its result type matches the optional font member. The header
// declares read_pair_ref_font_f32, which lets it be named here ahead of its definition.
constexpr ValueReader<std::optional<std::pair<Ref<Font>, float>>> read_option_pair_ref_font_f32 =
    &read_option<std::pair<Ref<Font>, float>, &read_pair_ref_font_f32>;
}  // namespace

// Ties the dictionary's keys to the members of GraphicsStateParameters for read_record. It must
// stay above read_graphics_state_parameters, whose use of read_record needs the specialization
// already declared.
template <>
struct RecordSpec<GraphicsStateParameters> {
  using R = GraphicsStateParameters;
  static constexpr std::string_view name = "GraphicsStateParameters";
  // The false makes /Type optional: a dictionary without it passes, while one whose /Type is
  // another name is refused.
  static constexpr std::array<TypeCheck, 1> checks{{{"Type", "ExtGState", false}}};
  static const auto& fields() {
    // Keys differ by case: OP and op, like CA and ca, are separate rows filling separate members,
    // so their spelling must not be normalized. The closing rest_field gathers the keys that no
    // row above it claims; giving such a key a row of its own takes it out of other_entries, where
    // users may look for it.
    static const auto f = std::tuple{
        optional_field("LW", "line_width", "Option < f32 >", &R::line_width, read_option_f32),
        optional_field("LC", "line_cap", "Option < LineCap >", &R::line_cap,
                       read_option_line_cap),
        optional_field("LJ", "line_join", "Option < LineJoin >", &R::line_join,
                       read_option_line_join),
        optional_field("ML", "miter_limit", "Option < f32 >", &R::miter_limit, read_option_f32),
        optional_field("D", "dash_pattern", "Option < Vec < Primitive > >", &R::dash_pattern,
                       read_option_vec_primitive),
        optional_field("RI", "rendering_intent", "Option < Name >", &R::rendering_intent,
                       read_option_name),
        optional_field("OP", "overprint", "Option < bool >", &R::overprint, read_option_bool),
        optional_field("op", "overprint_fill", "Option < bool >", &R::overprint_fill,
                       read_option_bool),
        optional_field("OPM", "overprint_mode", "Option < i32 >", &R::overprint_mode,
                       read_option_i32),
        optional_field("Font", "font", "Option < (Ref < Font >, f32) >", &R::font,
                       read_option_pair_ref_font_f32),
        optional_field("BM", "blend_mode", "Option < Primitive >", &R::blend_mode,
                       &read_option_primitive),
        optional_field("SMask", "smask", "Option < Primitive >", &R::smask,
                       &read_option_primitive),
        optional_field("CA", "stroke_alpha", "Option < f32 >", &R::stroke_alpha, read_option_f32),
        optional_field("ca", "fill_alpha", "Option < f32 >", &R::fill_alpha, read_option_f32),
        optional_field("AIS", "alpha_is_shape", "Option < bool >", &R::alpha_is_shape,
                       read_option_bool),
        optional_field("TK", "text_knockout", "Option < bool >", &R::text_knockout,
                       read_option_bool),
        rest_field("other_entries", &R::other_entries)};
    return f;
  }
};

PdfResult<std::pair<Ref<Font>, float>> read_pair_ref_font_f32(Primitive value,
                                                             ObjectResolver& resolver) {
  // The array itself may be given by reference. After this step v owns the resolved value, so its
  // elements can be moved from below.
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  auto* a = v->get_if<Array>();
  if (a == nullptr) return pdf_fail(unexpected_primitive("Array", *v));
  // Guards the two index accesses that follow. The length must match exactly: [font 12 0] fails
  // with "found 3" instead of ignoring the extra element.
  if (a->size() != 2) {
    return pdf_fail(
        PdfReadError::Other{fmt::format("expected array of length 2 (found {})", a->size())});
  }
  // The font must be written as a reference, since the result stores just that; a font dictionary
  // placed directly in the array is refused. The pointer looks into element 0 and stays valid
  // while element 1 is moved out, until the return copies the reference.
  const auto* font = (*a)[0].get_if<PlainRef>();
  if (font == nullptr) return pdf_fail(unexpected_primitive("Reference", (*a)[0]));
  auto size = read_f32(std::move((*a)[1]), resolver);
  if (!size) return pdf_fail(std::move(size.error()));
  return std::pair{Ref<Font>{*font}, *size};
}

PdfResult<GraphicsStateParameters> read_graphics_state_parameters(Primitive value,
                                                                  ObjectResolver& resolver) {
  return read_record<GraphicsStateParameters>(std::move(value), resolver);
}

PdfResult<NameMap<GraphicsStateParameters>> read_name_map_graphics_state_parameters(
    Primitive value, ObjectResolver& resolver) {
  // The single-record reader is passed as a template argument, so a map entry follows the same
  // rules as a dictionary read on its own, the /Type check included.
  return read_name_map_dropping_bad_if_tolerant<GraphicsStateParameters,
                                                &read_graphics_state_parameters>(std::move(value),
                                                                                 resolver);
}

}  // namespace ofd::pdf
