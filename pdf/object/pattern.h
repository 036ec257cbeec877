// Patterns (ISO 32000-1 8.7.3): a tiling pattern, given as a stream,
// becomes its dictionary record with the parsed operations of its cell; a
// shading pattern, a plain dictionary, becomes the record alone (its
// Shading entry is looked up in the raw object by the interpreter).
//
// PatternDict checks no /Type and reads neither PatternType nor Shading;
// every field is optional and nothing is range-checked (a PaintType of 2
// or a negative step is kept). Resources are kept as the value found (a
// reference stays a reference): the resource-dictionary record reads them
// when the cell is painted.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "pdf/core/error.h"
#include "pdf/core/primitive.h"
#include "pdf/core/rectangle.h"
#include "pdf/object/content_op.h"
#include "pdf/object/read_value.h"
#include "pdf/object/resolver.h"
#include "pdf/object/typed_stream.h"

namespace ofd::pdf {

struct PatternDict {
  std::optional<std::int32_t> paint_type;   // PaintType
  std::optional<std::int32_t> tiling_type;  // TilingType
  std::optional<Rectangle> bbox;            // BBox
  std::optional<float> x_step;              // XStep
  std::optional<float> y_step;              // YStep
  std::optional<Primitive> resources;       // Resources, as found
  std::optional<Matrix> matrix;             // Matrix
};

struct Pattern {
  struct Tiling {
    Stream<PatternDict> stream;
    std::vector<ContentOp> ops;  // the cell's operations in content order
  };
  std::variant<Tiling, PatternDict> value;  // stream form, dictionary form
};

PdfResult<PatternDict> read_pattern_dict_fields(Dictionary dict, ObjectResolver& resolver);
PdfResult<PatternDict> read_pattern_dict(Primitive value, ObjectResolver& resolver);
PdfResult<Stream<PatternDict>> read_stream_pattern_dict(Primitive value, ObjectResolver& resolver);
// A reference is resolved one level; then a stream is the tiling form (its
// data decoded and parsed; a parse failure wrapped in Try), a dictionary
// the dictionary form, anything else UnexpectedPrimitive "Dictionary or
// Stream".
PdfResult<Pattern> read_pattern(Primitive value, ObjectResolver& resolver);

template <>
struct CachedType<Pattern> {
  static constexpr std::string_view type_name = "pdf::object::types::Pattern";
  static PdfResult<Pattern> read(Primitive value, ObjectResolver& resolver) {
    return read_pattern(std::move(value), resolver);
  }
  static std::size_t heap_size(const Pattern& p);
};

}  // namespace ofd::pdf
