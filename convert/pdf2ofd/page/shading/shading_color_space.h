// The colour spaces of shadings and how their colours become 24-bit RGB.
//
// A parser of its own, beside the interpreter's colour spaces: shadings
// need only the component count and a way to RGB per sample, so CIE-based
// spaces other than ICCBased are refused, and ICCBased reads only /N:
//   Gray     /G, /DeviceGray, ICCBased with /N 1
//   Rgb      /RGB, /DeviceRGB, ICCBased with any other /N (or none)
//   Cmyk     /CMYK, /DeviceCMYK, ICCBased with /N 4
//   Indexed  [/Indexed base hival lookup] (or /I): hival at most 255, a
//            lookup string or stream that is not empty
//   Special  [/Separation name alternate tint], [/DeviceN names alternate
//            tint]: the component count, the tint function, the alternate
// Bases, alternates and references nest at most 16 levels, tint functions
// included (kMaxShadingNesting).
//
// 24-bit colours hold red in bits 0 to 7, green in 8 to 15, blue in 16 to
// 23.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "convert/pdf2ofd/page/shading/shading_function.h"
#include "pdf/core/primitive.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf2ofd {

struct ShadingColorSpace {
  struct Gray {};
  struct Rgb {};
  struct Cmyk {};
  struct Indexed {
    std::uint64_t hival = 0;  // at most 255
    pdf::SharedBytes lookup;  // not empty
    std::shared_ptr<const ShadingColorSpace> base;
  };
  struct Special {
    std::uint64_t components = 1;
    std::shared_ptr<const ShadingFunction> tint;
    std::shared_ptr<const ShadingColorSpace> alternate;
  };
  std::variant<Gray, Rgb, Cmyk, Indexed, Special> value;
};

// Components a colour of the space carries: 1 Gray and Indexed, 3 Rgb, 4
// Cmyk, a Special space's own count.
std::size_t shading_space_components(const ShadingColorSpace& space);

// None for an absent value (null), a refused space or nesting past the
// depth; `depth` is 0 at the top.
std::optional<ShadingColorSpace> parse_shading_color_space(const pdf::Primitive* object,
                                                           pdf::ObjectResolver& resolver,
                                                           std::uint8_t depth);
std::optional<ShadingColorSpace> parse_shading_color_space(const pdf::Primitive* object,
                                                           pdf::ObjectResolver& resolver,
                                                           std::uint8_t depth,
                                                           ShadingParseBudget& budget);

// The bytes of a lookup table: a string, a stream (decoded) or a reference
// to either; none otherwise.
std::optional<pdf::SharedBytes> read_lookup_bytes(const pdf::Primitive* object,
                                                  pdf::ObjectResolver& resolver);

// A component as a byte: round(clamp(v, 0, 1) x 255) in single precision,
// halves away from zero; NaN gives 0.
std::uint8_t unit_to_byte(float v);

// A value of 0..1 as a byte: round(v x 255) of the value as given, the
// product in double precision (exact for a float), clamped into 0..255;
// halves away from zero; NaN gives 0. Unlike unit_to_byte, a product just
// below a half is not first rounded onto it: a float stop colour of
// 143.5 / 255 stays below the half and gives 143.
std::uint8_t exact_unit_to_byte(double v);

// The 24-bit colour of the components in the space (a missing component
// reads 0). Never fails: a tint that does not evaluate, or gives a value
// that is not finite, is black. Indexed: the index is round(v), clamped
// into the entries the lookup holds completely and to hival.
std::uint32_t shading_color_to_rgb24(const ShadingColorSpace& space,
                                     std::span<const float> components);

// What shading_color_to_rgb24 may cost at most, in shading_function_cost's
// units: a few for the bytes, plus a Special space's tint and its
// alternate, an Indexed space's base.
std::uint64_t shading_space_cost(const ShadingColorSpace& space);

// Packing of a 24-bit colour.
inline std::uint32_t pack_rgb24(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16);
}
inline std::uint8_t rgb24_red(std::uint32_t c) { return static_cast<std::uint8_t>(c & 0xFF); }
inline std::uint8_t rgb24_green(std::uint32_t c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
inline std::uint8_t rgb24_blue(std::uint32_t c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

}  // namespace ofd::pdf2ofd
