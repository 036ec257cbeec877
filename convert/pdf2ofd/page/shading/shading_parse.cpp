/*
 * Turns a shading dictionary or stream into one of three parsed forms: the dictionary itself for
 * type 1, colour stops with geometry for types 2 and 3, and a mesh with its decoded data for types
 * 4 to 7. parse_shading picks the path by ShadingType. A gradient takes its stops from
 * function_segments, which reads colours by how many numbers there are and descends through
 * stitching functions, or, for tint and indexed spaces, from space_sampled_segments, which
 * evaluates the functions and converts through the space. Stop positions are relative to the
 * function's Domain, 0 at its start and 1 at its end. One budget of function objects is passed by
 * reference down a descent, so sibling functions draw on the same allowance.
 */
#include "convert/pdf2ofd/page/shading/shading_parse.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

namespace ofd::pdf2ofd {
namespace {

// The stops of n function outputs or colour numbers: 1 gray, 3 RGB, 4 CMYK
// as RGB; any other count none. Each number rounds as given: a sampled
// stop halfway between two sample bytes lies a little off the half in
// single precision and keeps that side.
std::optional<ColorValue> color_of_numbers(std::span<const float> v) {
  if (v.size() == 1) return ColorValue(color::Gray{exact_unit_to_byte(v[0])});
  if (v.size() == 3)
    return ColorValue(color::Rgb{exact_unit_to_byte(v[0]), exact_unit_to_byte(v[1]), exact_unit_to_byte(v[2])});
  if (v.size() == 4) {
    // Here k is what the black component lets through, not black itself. For 0.2 0 0 0.5 it is
    // 0.5, so red is 0.8 * 0.5 = 0.4 and green and blue are 0.5 each.
    const float k = 1.0f - v[3];
    return ColorValue(color::Rgb{exact_unit_to_byte((1.0f - v[0]) * k), exact_unit_to_byte((1.0f - v[1]) * k),
                                 exact_unit_to_byte((1.0f - v[2]) * k)});
  }
  return std::nullopt;
}

// The numbers of a direct array narrowed to single precision; none when
// the value is no array.
std::optional<std::vector<float>> float_numbers(const pdf::Primitive* value) {
  // A null pointer is accepted, so callers can pass a dictionary lookup straight in. Elements that
  // are not numbers are skipped, which means that size checks on the result count numbers, not
  // array elements; an empty array gives an empty list, not none.
  const auto* array = value ? value->get_if<pdf::Array>() : nullptr;
  if (array == nullptr) return std::nullopt;
  std::vector<float> out;
  for (double v : lenient_numbers(*array)) out.push_back(static_cast<float>(v));
  return out;
}

// The two numbers of a direct /Domain array, else 0 and 1.
std::pair<double, double> input_domain(const pdf::Dictionary& dict) {
  if (const pdf::Primitive* domain = pdf::dictionary_get(dict, "Domain")) {
    if (const auto* array = domain->get_if<pdf::Array>()) {
      const std::vector<double> numbers = lenient_numbers(*array);
      // Exactly two numbers are required: the four of a two-input function fall back to 0 and 1.
      // Order and finiteness are not checked here, so callers test both before dividing by or
      // stepping across the interval.
      if (numbers.size() == 2) return {numbers[0], numbers[1]};
    }
  }
  return {0.0, 1.0};
}

// Evaluates the function at 33 evenly spaced inputs and makes a stop of each result. The object
// must already be resolved, because a reference has no dictionary to take the Domain from and
// gives none. One point that fails, is not finite or has an output count that is no colour rejects
// the whole function.
std::optional<std::vector<ColorSegment>> sampled_segments(const pdf::Primitive& function,
                                                          pdf::ObjectResolver& resolver,
                                                          ShadingParseBudget& budget) {
  const pdf::Dictionary* dict = function.get_if<pdf::Dictionary>();
  if (const auto* stream = function.get_if<pdf::PdfStream>()) dict = &stream->info;
  if (dict == nullptr) return std::nullopt;
  const auto [t0, t1] = input_domain(*dict);
  if (!std::isfinite(t0) || !std::isfinite(t1) || !(t0 < t1)) return std::nullopt;
  std::optional<ShadingFunction> parsed = parse_pdf_function(function, resolver, 0, budget);
  if (!parsed) return std::nullopt;
  std::vector<ColorSegment> stops;
  stops.reserve(33);
  for (int k = 0; k <= 32; ++k) {
    // The input runs over the Domain while the stored position runs over 0 to 1. With Domain [0
    // 2], k = 8 evaluates at 0.5 and is stored at 0.25. The factor 0.03125 is 1 / 32, so k = 32
    // lands on the end of the Domain.
    const double x[] = {t0 + (t1 - t0) * k * 0.03125};
    const std::optional<std::vector<float>> out = eval_shading_function(*parsed, x);
    if (!out || std::ranges::any_of(*out, [](float v) { return !std::isfinite(v); }))
      return std::nullopt;
    std::optional<ColorValue> color = color_of_numbers(*out);
    if (!color) return std::nullopt;
    stops.push_back(ColorSegment{k / 32.0, std::move(*color)});
  }
  return stops;
}

// Declared ahead because stitched_segments and segments_of call each other, one level of nesting
// per round.
std::optional<std::vector<ColorSegment>> segments_of(const pdf::Primitive& function,
                                                     pdf::ObjectResolver& resolver,
                                                     std::uint8_t depth, ShadingParseBudget& budget);

// Joins the stops of the sub-functions into one list by moving each piece's stops from its own
// input range to its share of the Domain. A single piece that does not read, or has fewer than two
// stops, makes the whole function none.
std::optional<std::vector<ColorSegment>> stitched_segments(const pdf::Dictionary& dict,
                                                           pdf::ObjectResolver& resolver,
                                                           std::uint8_t depth,
                                                           ShadingParseBudget& budget) {
  const pdf::Primitive* functions_value = pdf::dictionary_get(dict, "Functions");
  const auto* functions = functions_value ? functions_value->get_if<pdf::Array>() : nullptr;
  if (functions == nullptr || functions->empty()) return std::nullopt;
  const std::size_t k = functions->size();
  const std::vector<float> bounds = float_numbers(pdf::dictionary_get(dict, "Bounds")).value_or(std::vector<float>{});
  const std::vector<float> encode = float_numbers(pdf::dictionary_get(dict, "Encode")).value_or(std::vector<float>{});
  // The functions array is not empty, so k - 1 cannot wrap below zero. A single function needs no
  // bounds, which is why a missing Bounds array may stand as an empty list. Encode may be longer
  // than 2 * k; the extra numbers are ignored.
  if (bounds.size() != k - 1 || encode.size() < 2 * k) return std::nullopt;
  const auto [d0, d1] = input_domain(dict);
  if (!std::isfinite(d0) || !std::isfinite(d1) || !(d0 < d1)) return std::nullopt;
  std::vector<ColorSegment> all;
  for (std::size_t i = 0; i < k; ++i) {
    std::optional<std::vector<ColorSegment>> piece =
        segments_of((*functions)[i], resolver, static_cast<std::uint8_t>(depth + 1), budget);
    if (!piece || piece->size() < 2) return std::nullopt;
    // The bounds lie in the function's Domain; the stops in 0..1 of it.
    const double lo = i == 0 ? 0.0 : (bounds[i - 1] - d0) / (d1 - d0);
    // With Domain [0 2] and Bounds [0.5], the first piece covers 0 to 0.25 and the second 0.25 to
    // 1. The last piece ends at a fixed 1 because bounds has no entry at index k - 1.
    const double hi = i + 1 == k ? 1.0 : (bounds[i] - d0) / (d1 - d0);
    const double a = encode[2 * i];
    const double b = encode[2 * i + 1];
    for (ColorSegment& s : *piece) {
      // Undoes Encode: finds how far into the piece the sub-function receives the input s.pos. For
      // a piece covering 0.25 to 1 with the pair [1 0], the stop at 0 gives u = 1 and moves to 1,
      // and the stop at 1 gives u = 0 and moves to 0.25. The test keeps an equal pair from
      // dividing by zero.
      const double u = b - a != 0 ? (s.pos - a) / (b - a) : s.pos;
      s.pos = lo + u * (hi - lo);
      all.push_back(std::move(s));
    }
  }
  // A reversed Encode pair leaves its piece's stops in descending order, so the joined list has to
  // be sorted. The sort must be stable: two pieces meeting at a bound both put a stop there, and
  // keeping the left piece's stop first preserves a sharp colour change in the right direction.
  std::ranges::stable_sort(all, {}, &ColorSegment::pos);
  return all;
}

std::optional<std::vector<ColorSegment>> segments_of(const pdf::Primitive& function,
                                                     pdf::ObjectResolver& resolver,
                                                     std::uint8_t depth, ShadingParseBudget& budget) {
  // The depth is tested first, so a function nested too deep does not use up budget. Together the
  // two limits end reference cycles and keep a function named many times at each level from
  // multiplying the work.
  if (depth > kMaxShadingNesting || !budget.take()) return std::nullopt;
  // dict below points into this local object, so the object has to stay alive and unassigned until
  // the switch is done with it.
  pdf::Primitive object = function;
  if (const auto* ref = function.get_if<pdf::PlainRef>()) {
    auto resolved = resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
    if (!resolved) return std::nullopt;
    object = std::move(*resolved);
  }
  const pdf::Dictionary* dict = object.get_if<pdf::Dictionary>();
  if (const auto* stream = object.get_if<pdf::PdfStream>()) dict = &stream->info;
  if (dict == nullptr) return std::nullopt;
  const std::optional<float> type = direct_number(*dict, "FunctionType");
  if (!type) return std::nullopt;
  switch (saturating_i32(*type)) {
    case 0:
    // Passes the resolved object rather than the original function, since sampled_segments does
    // not follow references.
    case 4: return sampled_segments(object, resolver, budget);
    case 2: {
      // Both colours must be present as direct arrays of 1, 3 or 4 numbers. A missing one reaches
      // segment_color as null and gives none; no default colour takes its place.
      std::optional<ColorValue> c0 = segment_color(pdf::dictionary_get(*dict, "C0"));
      std::optional<ColorValue> c1 = segment_color(pdf::dictionary_get(*dict, "C1"));
      if (!c0 || !c1) return std::nullopt;
      return std::vector<ColorSegment>{{0.0, std::move(*c0)}, {1.0, std::move(*c1)}};
    }
    case 3: return stitched_segments(*dict, resolver, depth, budget);
    default: return std::nullopt;
  }
}

// A space whose components the function outputs cannot be read as by
// their count: a Separation or DeviceN tint, or an Indexed index.
bool needs_space_conversion(const ShadingColorSpace& space) {
  return std::holds_alternative<ShadingColorSpace::Special>(space.value) ||
         std::holds_alternative<ShadingColorSpace::Indexed>(space.value);
}

// 33 stops of /Function (one function, or an array of one-output functions
// whose outputs join in order) at k / 32 of the first function's Domain,
// each colour the outputs read in `space`.
std::optional<std::vector<ColorSegment>> space_sampled_segments(const pdf::Primitive& function,
                                                                const ShadingColorSpace& space,
                                                                pdf::ObjectResolver& resolver) {
  // One budget covers all the pieces together, so an array of functions gets no more allowance
  // than a single one.
  ShadingParseBudget budget;
  std::vector<pdf::Primitive> pieces;
  if (const auto* array = function.get_if<pdf::Array>()) {
    pieces.assign(array->begin(), array->end());
  } else {
    pieces.push_back(function);
  }
  if (pieces.empty() || pieces.size() > kMaxShadingFunctionNodes) return std::nullopt;
  std::vector<ShadingFunction> parsed;
  std::pair<double, double> domain{0.0, 1.0};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // References are resolved here, before parsing, because the Domain has to be read from the
    // first piece's own dictionary.
    if (const auto* ref = pieces[i].get_if<pdf::PlainRef>()) {
      auto resolved = resolver.resolve_object(*ref, pdf::ParseFlags::ANY);
      if (!resolved) return std::nullopt;
      pieces[i] = std::move(*resolved);
    }
    if (i == 0) {
      const pdf::Dictionary* dict = pieces[0].get_if<pdf::Dictionary>();
      if (const auto* stream = pieces[0].get_if<pdf::PdfStream>()) dict = &stream->info;
      if (dict == nullptr) return std::nullopt;
      // The first function's Domain supplies the inputs for all pieces; the Domains of later
      // pieces do not move the sampling points.
      domain = input_domain(*dict);
    }
    std::optional<ShadingFunction> f = parse_pdf_function(pieces[i], resolver, 0, budget);
    if (!f) return std::nullopt;
    parsed.push_back(std::move(*f));
  }
  const auto [t0, t1] = domain;
  if (!std::isfinite(t0) || !std::isfinite(t1) || !(t0 < t1)) return std::nullopt;
  std::vector<ColorSegment> stops;
  stops.reserve(33);
  std::vector<float> components;
  for (int k = 0; k <= 32; ++k) {
    const double x[] = {t0 + (t1 - t0) * k * 0.03125};
    components.clear();
    for (const ShadingFunction& f : parsed) {
      const std::optional<std::vector<float>> out = eval_shading_function(f, x);
      if (!out || std::ranges::any_of(*out, [](float v) { return !std::isfinite(v); }))
        return std::nullopt;
      // Outputs are appended in array order, so two one-output functions giving 0.3 and 0.7 form
      // the components 0.3 0.7 of a two-colorant DeviceN space. The buffer is cleared for each
      // stop, or components of the previous stop would stay in front.
      components.insert(components.end(), out->begin(), out->end());
    }
    const std::uint32_t rgb = shading_color_to_rgb24(space, components);
    stops.push_back(ColorSegment{k / 32.0, ColorValue(color::Rgb{rgb24_red(rgb), rgb24_green(rgb), rgb24_blue(rgb)})});
  }
  return stops;
}

// Collects what decoding a type 4 to 7 mesh needs, without decoding vertices. Missing or
// out-of-range bit widths, a bad Decode, an unreadable colour space or undecodable data give none,
// whereas a Function that does not read leaves the mesh without one.
std::optional<ParsedShading> parse_mesh(const pdf::Primitive& object, const pdf::Dictionary& dict,
                                        std::int32_t type, pdf::ObjectResolver& resolver) {
  auto mesh = std::make_shared<MeshShading>();
  const std::optional<float> coordinate_bits = direct_number(dict, "BitsPerCoordinate");
  const std::optional<float> component_bits = direct_number(dict, "BitsPerComponent");
  if (!coordinate_bits || !component_bits) return std::nullopt;
  mesh->bits_per_coordinate = saturating_u32(*coordinate_bits);
  mesh->bits_per_component = saturating_u32(*component_bits);
  // Negative and NaN widths have been saturated to 0, so the lower limit turns them away too.
  const auto in_range = [](std::uint32_t bits) { return bits >= 1 && bits <= 32; };
  if (!in_range(mesh->bits_per_coordinate) || !in_range(mesh->bits_per_component)) return std::nullopt;
  if (const std::optional<float> flag_bits = direct_number(dict, "BitsPerFlag"))
    mesh->bits_per_flag = saturating_u32(*flag_bits);
  mesh->decode = optional_number_list(dict, "Decode");
  // Six numbers are the least that hold a pair for x, a pair for y and a pair for one component.
  // An odd count would leave a pair incomplete.
  if (mesh->decode.size() < 6 || mesh->decode.size() % 2 != 0) return std::nullopt;
  if (const std::optional<float> per_row = direct_number(dict, "VerticesPerRow"))
    mesh->vertices_per_row = saturating_u32(*per_row);
  // A type 5 mesh is a lattice, and its cells lie between neighbouring vertices of a row, so a row
  // needs at least two.
  if (type == 5 && mesh->vertices_per_row < 2) return std::nullopt;
  std::optional<ShadingColorSpace> space =
      parse_shading_color_space(pdf::dictionary_get(dict, "ColorSpace"), resolver, 0);
  if (!space) return std::nullopt;
  mesh->color_space = std::move(*space);
  if (const pdf::Primitive* function = pdf::dictionary_get(dict, "Function"))
    mesh->function = parse_pdf_function(*function, resolver, 0);
  const std::vector<double> matrix = optional_number_list(dict, "Matrix");
  // Any other count of numbers leaves the matrix at its initial value instead of failing the mesh.
  if (matrix.size() == 6)
    mesh->matrix = CtMatrix{matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]};
  if (object.get_if<pdf::PdfStream>() == nullptr) return std::nullopt;
  std::optional<pdf::SharedBytes> data = shading_stream_data(object, resolver);
  if (!data) return std::nullopt;
  mesh->data = std::move(*data);
  // The first four Decode numbers belong to x and y, the rest are one pair per component. Ten
  // numbers therefore mean (10 - 4) / 2 = 3 components; the size check above keeps the subtraction
  // from wrapping.
  mesh->component_count = (mesh->decode.size() - 4) / 2;
  mesh->shading_type = static_cast<std::uint8_t>(type);
  return ParsedShading{std::shared_ptr<const MeshShading>(std::move(mesh))};
}

// Builds an axial (type 2) or radial (type 3) gradient. Coordinates, a Function and at least two
// stops are required; Extend is optional.
std::optional<ParsedShading> parse_gradient(const pdf::Dictionary& dict, std::int32_t type,
                                            pdf::ObjectResolver& resolver) {
  const std::optional<std::vector<float>> coords = float_numbers(pdf::dictionary_get(dict, "Coords"));
  const bool axial = type == 2;
  // An axial gradient has two points, four numbers; a radial one has two circles of centre and
  // radius, six numbers.
  if (!coords || coords->size() < (axial ? 4u : 6u)) return std::nullopt;
  const pdf::Primitive* function = pdf::dictionary_get(dict, "Function");
  if (function == nullptr) return std::nullopt;
  const std::optional<ShadingColorSpace> space =
      parse_shading_color_space(pdf::dictionary_get(dict, "ColorSpace"), resolver, 0);
  // A colour space that does not read is not fatal here: the stops are then read by the count of
  // numbers, as for a space that needs no conversion. The test of space must come first, since the
  // second operand dereferences it.
  std::optional<std::vector<ColorSegment>> segments =
      space && needs_space_conversion(*space) ? space_sampled_segments(*function, *space, resolver)
                                              : function_segments(*function, resolver, 0);
  if (!segments || segments->size() < 2) return std::nullopt;
  GradientShading g;
  g.segments = std::move(*segments);
  for (std::size_t i = 0; i < 6 && i < coords->size(); ++i) g.coords[i] = (*coords)[i];
  std::tie(g.extend_start, g.extend_end) = read_extend(pdf::dictionary_get(dict, "Extend"));
  g.axial = axial;
  return ParsedShading{std::move(g)};
}

}  // namespace

// Expects the object itself, since a reference is neither dictionary nor stream and gives none.
// The type number is truncated toward zero, and types outside 1 to 7 give none.
std::optional<ParsedShading> parse_shading(const pdf::Primitive& object,
                                           pdf::ObjectResolver& resolver) {
  const pdf::Dictionary* dict = object.get_if<pdf::Dictionary>();
  if (const auto* stream = object.get_if<pdf::PdfStream>()) dict = &stream->info;
  if (dict == nullptr) return std::nullopt;
  const std::optional<float> type_number = direct_number(*dict, "ShadingType");
  if (!type_number) return std::nullopt;
  const std::int32_t type = saturating_i32(*type_number);
  if (type == 1) return ParsedShading{FunctionBasedShading{*dict}};
  if (type >= 4 && type <= 7) return parse_mesh(object, *dict, type, resolver);
  if (type == 2 || type == 3) return parse_gradient(*dict, type, resolver);
  return std::nullopt;
}

// Each call starts a fresh budget, while depth comes from the caller, so a function already nested
// can be read with its remaining levels.
std::optional<std::vector<ColorSegment>> function_segments(const pdf::Primitive& function,
                                                           pdf::ObjectResolver& resolver,
                                                           std::uint8_t depth) {
  ShadingParseBudget budget;
  return segments_of(function, resolver, depth, budget);
}

// Samples without looking at FunctionType first, so an exponential or stitching function is also
// turned into 33 evaluated stops, unlike in function_segments. References are not followed.
std::optional<std::vector<ColorSegment>> sample_function_segments(const pdf::Primitive& function,
                                                                  pdf::ObjectResolver& resolver) {
  ShadingParseBudget budget;
  return sampled_segments(function, resolver, budget);
}

std::optional<ColorValue> segment_color(const pdf::Primitive* value) {
  const std::optional<std::vector<float>> numbers = float_numbers(value);
  if (!numbers) return std::nullopt;
  return color_of_numbers(*numbers);
}

// Anything but a literal true counts as false, including a missing element: [true] gives true and
// false.
std::pair<bool, bool> read_extend(const pdf::Primitive* value) {
  const auto* array = value ? value->get_if<pdf::Array>() : nullptr;
  if (array == nullptr) return {false, false};
  const auto flag = [&](std::size_t i) {
    if (i >= array->size()) return false;
    const auto* b = (*array)[i].get_if<bool>();
    return b != nullptr && *b;
  };
  return {flag(0), flag(1)};
}

}  // namespace ofd::pdf2ofd
