// The pattern record and reader (see the header).
#include "pdf/object/pattern.h"

#include <tuple>

#include "pdf/object/content_parse.h"
#include "pdf/object/read_option.h"
#include "pdf/object/record.h"

namespace ofd::pdf {

// The field table that read_record<PatternDict> works from, each row tying a key to a member and
// to the reader of its value. Resources alone uses read_option_primitive, so reading a pattern
// never loads the resources it refers to.
template <>
struct RecordSpec<PatternDict> {
  using R = PatternDict;
  static constexpr std::string_view name = "PatternDict";
  static constexpr std::array<TypeCheck, 0> checks{};
  static const auto& fields() {
    // Built on the first call and shared afterwards; being a local static it outlives every
    // caller, so handing out a reference is sound.
    static const auto f = std::tuple{
        optional_field("PaintType", "paint_type", "Option < i32 >", &R::paint_type,
                       read_option_i32),
        optional_field("TilingType", "tiling_type", "Option < i32 >", &R::tiling_type,
                       read_option_i32),
        optional_field("BBox", "bbox", "Option < Rectangle >", &R::bbox, read_option_rectangle),
        optional_field("XStep", "x_step", "Option < f32 >", &R::x_step, read_option_f32),
        optional_field("YStep", "y_step", "Option < f32 >", &R::y_step, read_option_f32),
        optional_field("Resources", "resources", "Option < MaybeRef < Resources > >",
                       &R::resources, &read_option_primitive),
        optional_field("Matrix", "matrix", "Option < Matrix >", &R::matrix, read_option_matrix)};
    return f;
  }
};

// Wraps the dictionary in a Primitive again so that both entry points run the same record reader.
// read_pattern comes here once it has unpacked the dictionary form.
PdfResult<PatternDict> read_pattern_dict_fields(Dictionary dict, ObjectResolver& resolver) {
  return read_record<PatternDict>(Primitive(std::move(dict)), resolver);
}

PdfResult<PatternDict> read_pattern_dict(Primitive value, ObjectResolver& resolver) {
  return read_record<PatternDict>(std::move(value), resolver);
}

// The stream's own dictionary is read by read_pattern_dict, so the tiling form fills the same
// record as the dictionary form.
PdfResult<Stream<PatternDict>> read_stream_pattern_dict(Primitive value,
                                                        ObjectResolver& resolver) {
  return read_stream<PatternDict, &read_pattern_dict>(std::move(value), resolver);
}

PdfResult<Pattern> read_pattern(Primitive value, ObjectResolver& resolver) {
  // One level only: a reference to a reference is still a Reference here, matches neither form
  // below and ends in the final error.
  auto v = resolve_once(std::move(value), resolver);
  if (!v) return pdf_fail(std::move(v.error()));
  if (v->get_if<PdfStream>() != nullptr) {
    auto stream = read_stream_pattern_dict(std::move(*v), resolver);
    if (!stream) return pdf_fail(std::move(stream.error()));
    auto data = decode_stream(*stream, resolver);
    if (!data) return pdf_fail(std::move(data.error()));
    // The cell is decoded and parsed while the stream is still in place; it moves into the result
    // only afterwards, because decode_stream reads from it.
    auto ops = parse_ops(**data, resolver);
    if (!ops) return pdf_fail(pdf_try(std::move(ops.error())));
    return Pattern{Pattern::Tiling{std::move(*stream), std::move(*ops)}};
  }
  if (auto* d = v->get_if<Dictionary>()) {
    auto dict = read_pattern_dict_fields(std::move(*d), resolver);
    if (!dict) return pdf_fail(std::move(dict.error()));
    return Pattern{std::move(*dict)};
  }
  return pdf_fail(unexpected_primitive("Dictionary or Stream", *v));
}

std::size_t CachedType<Pattern>::heap_size(const Pattern& p) {
  if (const auto* t = std::get_if<Pattern::Tiling>(&p.value)) {
    // Capacity, not size, since the vector holds its spare room too: 40 operations in room for 64
    // count as 64 * sizeof(ContentOp).
    std::size_t n = heap_size_stream_plain(t->stream) + t->ops.capacity() * sizeof(ContentOp);
    if (t->stream.info.resources) n += heap_size_primitive(*t->stream.info.resources);
    return n;
  }
  // With Tiling ruled out above, the variant holds the dictionary form, where only the resources
  // value adds to the size.
  const auto& d = std::get<PatternDict>(p.value);
  return d.resources ? heap_size_primitive(*d.resources) : 0;
}

}  // namespace ofd::pdf
