// Colour conversion: how the colours the colour operators leave in the
// graphics state become the 8-bit Gray or RGB values OFD objects carry.
// No colour management: the arithmetic below fixes every number.
//
// The 8-bit rule: a component v becomes round(clamp(v, 0, 1) × 255),
// halves away from zero; NaN counts as 0. CMYK becomes RGB by the naive
// formula (1 − c)(1 − k), (1 − m)(1 − k), (1 − y)(1 − k), then the 8-bit
// rule, except where a conversion starts from bytes (Indexed lookups, a
// Cmyk ColorValue): there each channel is 255·(1 − c/255)(1 − k/255)
// truncated.
//
// 24-bit colours (Rgb24) hold red in bits 0 to 7, green in 8 to 15 and blue
// in 16 to 23.
//
// The tint and Indexed routines serve the image conversion too, pixel by
// pixel: they never fail, they give none and the caller falls back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "convert/pdf2ofd/page/state/graphics_state.h"
#include "core/model/color.h"
#include "pdf/function/function.h"
#include "pdf/object/color_space.h"

namespace ofd::pdf2ofd {

using Rgb24 = std::uint32_t;

// The 8-bit rule in double and in single precision.
std::uint8_t color_byte(double v);
std::uint8_t color_byte_f(float v);

// sRGB components in [0, 1] of a CalRGB (a, b, c) or CalGray (a) colour:
// components clamped to [0, 1] and raised to their gamma, through the
// matrix (CalGray: the white point scaled) to XYZ, adapted to D65 by the
// Bradford transform unless the white point is within 0.001 of D65 (the
// default white point 0.9505 1 1.089 is not adapted), to linear sRGB
// (IEC 61966-2-1), clamped and encoded.
std::array<double, 3> cie_to_rgb(const CieParams& params, double a, double b, double c);

// The outputs of a tint transform or transfer function: the inputs
// narrowed to 32-bit floats, `count` outputs; none without inputs, for
// count 0, or when the function fails (its error is dropped).
std::optional<std::vector<float>> eval_tint_transform(const pdf::Function& function,
                                                      std::span<const double> inputs,
                                                      std::size_t count);
std::optional<std::vector<float>> eval_tint_transform(const pdf::PreparedFunction& function,
                                                      std::span<const double> inputs,
                                                      std::size_t count);

// The outputs a tint space's transform must give: 1 for a Gray alternate,
// 3 Rgb, 4 Cmyk, n for Nested(n).
std::size_t tint_output_count(const TintSpace& space);

// Outputs of `space`'s tint transform in `space`'s alternate: exactly 1
// value Gray, 3 Rgb, 4 Cmyk (the naive formula, in single precision); a
// Nested alternate evaluates its own transform first. Only the alternate
// of `space` is read. None when the count does not fit or an evaluation
// fails.
std::optional<ColorValue> convert_color_components(const TintSpace& space,
                                                   std::span<const float> values);

// A tint (one value per component of the space) as a colour.
std::optional<ColorValue> tint_to_color_value(const TintSpace& space,
                                              std::span<const double> inputs);

// The colour of index x of an Indexed space: x rounded half up and
// clamped to the highest complete entry (NaN and -inf give 0, +inf the
// highest), its bytes read by the base family; bytes past the end of the
// lookup read 0. None when a Separation or DeviceN base fails to convert.
std::optional<Rgb24> color_to_rgb8(const pdf::ColorSpace::Indexed& indexed, double x);

Rgb24 color_value_to_rgb24(const ColorValue& value);

// Gray and Rgb by the 8-bit rule, Cmyk by the naive formula in double
// precision; None gives Gray 0 (black).
ColorValue device_color_to_value(const DeviceColor& color);

// The colour of an object painted now: the side's converted value when it
// has one, else its DeviceColor.
ColorValue fill_color_value(const GraphicsState& gstate);
ColorValue stroke_color_value(const GraphicsState& gstate);

// Components through transfer functions, in place: one function for all,
// or entry i of a per-component list for component i when present. A
// component whose function gives no finite first output stays as it is.
void apply_transfer_functions(const TransferFunctions& transfer, std::span<double> components);

}  // namespace ofd::pdf2ofd
