// The optional-field readers read_option_<t>: the Option rule of record.h
// over the reader of t. Each is one line; records name them in their field
// declarations. The readers of record types add theirs next to the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/core/rectangle.h"
#include "pdf/object/read_list.h"
#include "pdf/object/read_scalar.h"
#include "pdf/object/read_value.h"
#include "pdf/object/record.h"
#include "pdf/object/resolver.h"
#include "pdf/object/small_values.h"

namespace ofd::pdf {

// A typed reference kept unresolved (so never NullRef or FreeObject); any
// other kind than a Reference is UnexpectedPrimitive "Reference".
template <class T>
PdfResult<std::optional<Ref<T>>> read_option_ref(Primitive value, ObjectResolver& resolver) {
  return read_option<Ref<T>, &read_ref<T>>(std::move(value), resolver);
}

// Every non-null value as it is (a reference stays unresolved); never fails.
inline PdfResult<std::optional<Primitive>> read_option_primitive(Primitive value,
                                                                 ObjectResolver& resolver) {
  return read_option<Primitive, &read_primitive>(std::move(value), resolver);
}

// Function values, so a record can name them in its declarations.
inline constexpr ValueReader<std::optional<bool>> read_option_bool = &read_option<bool, &read_bool>;
inline constexpr ValueReader<std::optional<std::int32_t>> read_option_i32 =
    &read_option<std::int32_t, &read_i32>;
inline constexpr ValueReader<std::optional<std::uint32_t>> read_option_u32 =
    &read_option<std::uint32_t, &read_u32>;
inline constexpr ValueReader<std::optional<std::size_t>> read_option_usize =
    &read_option<std::size_t, &read_usize>;
inline constexpr ValueReader<std::optional<float>> read_option_f32 = &read_option<float, &read_f32>;
inline constexpr ValueReader<std::optional<Name>> read_option_name = &read_option<Name, &read_name>;
inline constexpr ValueReader<std::optional<PdfString>> read_option_pdf_string =
    &read_option<PdfString, &read_pdf_string>;
inline constexpr ValueReader<std::optional<Dictionary>> read_option_dictionary =
    &read_option<Dictionary, &read_dictionary>;
inline constexpr ValueReader<std::optional<PdfStream>> read_option_stream_pdf =
    &read_option<PdfStream, &read_pdf_stream>;
inline constexpr ValueReader<std::optional<Date>> read_option_date = &read_option<Date, &read_date>;
inline constexpr ValueReader<std::optional<Rectangle>> read_option_rectangle =
    &read_option<Rectangle, &read_rectangle>;
inline constexpr ValueReader<std::optional<Matrix>> read_option_matrix =
    &read_option<Matrix, &read_matrix>;
inline constexpr ValueReader<std::optional<Color>> read_option_color =
    &read_option<Color, &without_resolver<Color, &read_color>>;
inline constexpr ValueReader<std::optional<RenderingIntent>> read_option_rendering_intent =
    &read_option<RenderingIntent, &without_resolver<RenderingIntent, &read_rendering_intent>>;
inline constexpr ValueReader<std::optional<Counter>> read_option_counter =
    &read_option<Counter, &without_resolver<Counter, &read_counter>>;
inline constexpr ValueReader<std::optional<Trapped>> read_option_trapped =
    &read_option<Trapped, &without_resolver<Trapped, &read_trapped>>;
inline constexpr ValueReader<std::optional<LineCap>> read_option_line_cap =
    &read_option<LineCap, &without_resolver<LineCap, &read_line_cap>>;
inline constexpr ValueReader<std::optional<LineJoin>> read_option_line_join =
    &read_option<LineJoin, &without_resolver<LineJoin, &read_line_join>>;
inline constexpr ValueReader<std::optional<std::vector<Primitive>>> read_option_vec_primitive =
    &read_option<std::vector<Primitive>, &read_vec_primitive>;
inline constexpr ValueReader<std::optional<std::vector<float>>> read_option_vec_f32 =
    &read_option<std::vector<float>, &read_vec_f32>;
inline constexpr ValueReader<std::optional<std::vector<std::uint32_t>>> read_option_vec_u32 =
    &read_option<std::vector<std::uint32_t>, &read_vec_u32>;

}  // namespace ofd::pdf
