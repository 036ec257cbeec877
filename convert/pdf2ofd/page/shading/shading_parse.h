// Shading dictionaries read once, when the resources of a content stream
// are prepared, into the form painting needs:
//   ShadingType 2, 3   Gradient: the geometry and a finished list of stops
//                      (OFD colour segments), so painting writes an OFD
//                      gradient without evaluating a PDF function
//   ShadingType 1      FunctionBased: a copy of the dictionary, sampled
//                      only when painted
//   ShadingType 4..7   Mesh: the parameters and the decoded stream data in
//                      one shared record, decoded further by the mesh code
// A parsed shading is immutable; the map of the content stream and every
// pattern fill waiting for its path share the same mesh record.
//
// Parsing never reports: a shading that does not parse is left out of the
// map, and the painting side names it. Values are taken as written (a
// reference where an array is expected counts as the wrong kind), except
// where a reference is said to be resolved. Numbers read as single numbers
// (ShadingType, BitsPerCoordinate, ...) are direct Integers or Numbers
// through single precision, truncated toward zero and saturated.
//
// Gradient colours come from the function outputs, read by their count
// (1 gray, 3 RGB, 4 CMYK turned into RGB), except in a Separation, DeviceN
// or Indexed /ColorSpace: there the outputs (of one function, or joined
// from an array of functions) are taken at 33 points over the first
// function's Domain and read in the space, tint transform and all. /Domain
// of types 2 and 3 is not read, nor /Background, /BBox or /AntiAlias of
// any type. Stops from a type 2 function are linear between C0 and C1
// whatever N; type 0 and 4 functions are sampled at 33 points over their
// Domain; type 3 joins its pieces, each mapped through its Encode pair
// into its stretch between the Bounds, in a stable order, so a colour jump
// at a bound survives. Stop positions run 0 to 1 over the function's own
// Domain: a stitching function over 0 to 160 with a bound at 40 has its
// jump at 0.25 (a Domain that is not two increasing numbers refuses it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "convert/pdf2ofd/page/shading/shading_color_space.h"
#include "convert/pdf2ofd/page/shading/shading_function.h"
#include "core/model/color.h"
#include "core/model/value_types.h"
#include "pdf/core/primitive.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf2ofd {

// An axial or radial shading.
struct GradientShading {
  // At least two, in ascending order of pos; positions may lie outside
  // 0..1.
  std::vector<ColorSegment> segments;
  // /Coords, each through single precision. Axial: x0 y0 x1 y1, then the
  // fifth and sixth numbers when given, else 0. Radial: x0 y0 r0 x1 y1 r1.
  std::array<double, 6> coords{};
  bool extend_start = false;
  bool extend_end = false;
  bool axial = true;  // ShadingType 2 (else 3)
};

struct FunctionBasedShading {
  pdf::Dictionary dict;  // the stream dictionary for a stream
};

struct MeshShading {
  std::optional<CtMatrix> matrix;  // /Matrix of exactly six numbers
  ShadingColorSpace color_space;
  std::vector<double> decode;      // an even count of at least 6
  pdf::SharedBytes data;           // the decoded stream data
  std::optional<ShadingFunction> function;
  std::size_t component_count = 1;  // (Decode count - 4) / 2
  std::uint32_t bits_per_coordinate = 0;  // 1..32
  std::uint32_t bits_per_component = 0;   // 1..32
  std::uint32_t bits_per_flag = 8;        // 8 when absent or not a number
  std::uint32_t vertices_per_row = 0;     // at least 2 for type 5
  std::uint8_t shading_type = 4;          // 4..7
};

struct ParsedShading {
  std::variant<GradientShading, FunctionBasedShading, std::shared_ptr<const MeshShading>> value;
};

// A resolved Stream or Dictionary; none when it does not parse.
std::optional<ParsedShading> parse_shading(const pdf::Primitive& object,
                                           pdf::ObjectResolver& resolver);

// The stops of a gradient function (a reference is resolved); `depth` is
// 0 at the top, 16 levels of nesting are read below it.
std::optional<std::vector<ColorSegment>> function_segments(const pdf::Primitive& function,
                                                           pdf::ObjectResolver& resolver,
                                                           std::uint8_t depth);

// 33 stops at k / 32 of a type 0 or 4 function (resolved), sampled over its
// Domain (0..1 when it is not two numbers).
std::optional<std::vector<ColorSegment>> sample_function_segments(const pdf::Primitive& function,
                                                                  pdf::ObjectResolver& resolver);

// A C0 or C1 array as a colour (1, 3 or 4 numbers).
std::optional<ColorValue> segment_color(const pdf::Primitive* value);

// /Extend: (false, false) unless a direct array; each flag true only for
// a Boolean true.
std::pair<bool, bool> read_extend(const pdf::Primitive* value);

}  // namespace ofd::pdf2ofd
