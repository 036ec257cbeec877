/*
 * Turns PDF colour components into colour values and packed 24-bit RGB. Device components are
 * converted arithmetically, CIE components go through XYZ to sRGB, and tints run a function whose
 * outputs are read in the alternate space, which may itself be another tint space. Indexed colours
 * first fetch bytes from the lookup table, then read them as gray, RGB, CMYK, tint inputs or an
 * index into a further table, as the base demands. Nothing is kept between calls, and a conversion
 * that can fail returns nullopt.
 */
#include "convert/pdf2ofd/page/color/color_convert.h"

#include <algorithm>
#include <cmath>

#include "base/overloaded.h"
#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/color/color_space.h"

namespace ofd::pdf2ofd {
namespace {

// clamp(v, 0, 1) with NaN as 0, so no NaN ever reaches a byte or a power.
double unit(double v) { return v > 0 ? std::min(v, 1.0) : 0.0; }

// Red sits in the lowest byte: pure red packs to 0x0000FF and pure blue to 0xFF0000.
Rgb24 rgb24(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return Rgb24{r} | (Rgb24{g} << 8) | (Rgb24{b} << 16);
}

// 255·(1 − x/255)(1 − k/255) truncated, for CMYK given as bytes.
std::uint8_t cmyk_byte_channel(std::uint8_t x, std::uint8_t k) {
  // The cast drops the fraction, unlike color_byte, which rounds: x = 51 and k = 128 give 0.8 ·
  // 127 = 101.6, stored as 101.
  const double v = (1.0 - x / 255.0) * (1.0 - k / 255.0) * 255.0;
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Clamping first keeps a negative value from reaching the fractional power, which would yield NaN,
// and holds the result within 0 to 1. A linear 0.5 encodes to about 0.735.
double srgb_encode(double v) {
  v = unit(v);
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// The component count of an Indexed base for the lookup table.
std::size_t indexed_base_components(const pdf::ColorSpace& base) {
  // An Indexed base counts as one component because its table entry is a single byte, the index
  // into the inner table. Families not named here take three.
  return std::visit(
      base::Overloaded{
          [](const pdf::ColorSpace::DeviceGray&) -> std::size_t { return 1; },
          [](const pdf::ColorSpace::CalGray&) -> std::size_t { return 1; },
          [](const pdf::ColorSpace::Indexed&) -> std::size_t { return 1; },
          [](const pdf::ColorSpace::Separation&) -> std::size_t { return 1; },
          [](const pdf::ColorSpace::DeviceCMYK&) -> std::size_t { return 4; },
          [](const pdf::ColorSpace::CalCMYK&) -> std::size_t { return 4; },
          [](const pdf::ColorSpace::DeviceN& n) -> std::size_t {
            // At least 1 even with no colorants, since indexed_color divides the table length by
            // this count.
            return std::max<std::size_t>(n.colorants.size(), 1);
          },
          [](const pdf::ColorSpace::IccBased& icc) -> std::size_t {
            const std::uint32_t n = icc.stream.value ? icc.stream->info.components : 0;
            return n == 3 || n == 4 ? n : 1;
          },
          [](const auto&) -> std::size_t { return 3; },
      },
      base.value);
}

std::optional<Rgb24> indexed_color(const pdf::ColorSpace::Indexed& indexed, double x,
                                   std::size_t nesting) {
  // Nesting starts at 0 and grows by one for each Indexed base, so levels 0 to 16 are looked up
  // and level 17 gives no colour.
  if (!indexed.base_space || nesting > kMaxColorSpaceNesting) return std::nullopt;
  const pdf::ColorSpace& base = *indexed.base_space;
  const std::size_t n = indexed_base_components(base);
  const std::size_t length = indexed.lookup ? indexed.lookup->size() : 0;
  // A trailing partial entry is not counted: 10 bytes at 3 a colour hold 3 complete entries, so
  // the highest index is 2 even when hival says 255. With no complete entry the highest is set to
  // 0, because complete - 1 would wrap around to a huge number.
  const std::size_t complete = length / n;
  const std::size_t highest = complete == 0 ? 0 : std::min<std::size_t>(indexed.hival, complete - 1);
  std::size_t i = 0;
  // Rounds to the nearest index with halves going up, so 2.5 picks entry 3. The limits are
  // compared as doubles before the cast, since converting an out-of-range double to an integer is
  // undefined. Positive infinity takes the highest entry; NaN and negative infinity keep entry 0.
  if (std::isfinite(x)) {
    const double t = std::floor(x + 0.5);
    i = t <= 0 ? 0 : t >= static_cast<double>(highest) ? highest : static_cast<std::size_t>(t);
  } else if (x > 0) {
    i = highest;
  }
  // At least four bytes, so every family below reads what it needs.
  std::vector<std::uint8_t> bytes(std::max<std::size_t>(n, 4), 0);
  for (std::size_t j = 0; j < n; ++j) {
    // Bytes beyond the table stay zero. This matters when not even one entry is complete: 2 bytes
    // for a 3-component base give those two and a zero.
    const std::size_t at = i * n + j;
    if (at < length) bytes[j] = (*indexed.lookup)[at];
  }
  const auto gray = [&] { return rgb24(bytes[0], bytes[0], bytes[0]); };
  const auto cmyk = [&] {
    return rgb24(cmyk_byte_channel(bytes[0], bytes[3]), cmyk_byte_channel(bytes[1], bytes[3]),
                 cmyk_byte_channel(bytes[2], bytes[3]));
  };
  const auto tint = [&](const std::shared_ptr<const pdf::ColorSpace>& alternate,
                        const pdf::Function& function) -> std::optional<Rgb24> {
    if (!alternate) return std::nullopt;
    std::optional<TintSpace> space = clone_color_space(*alternate, function);
    if (!space) return std::nullopt;
    // One input for each component of the base, n being at least 1, so the evaluation below is not
    // turned away for empty inputs. Table bytes scale to 0 to 1: 51 becomes 0.2.
    std::vector<double> inputs(n);
    for (std::size_t j = 0; j < n; ++j) inputs[j] = bytes[j] / 255.0;
    std::optional<ColorValue> value = tint_to_color_value(*space, inputs);
    if (!value) return std::nullopt;
    return color_value_to_rgb24(*value);
  };
  return std::visit(
      base::Overloaded{
          [&](const pdf::ColorSpace::DeviceGray&) -> std::optional<Rgb24> { return gray(); },
          [&](const pdf::ColorSpace::CalGray&) -> std::optional<Rgb24> { return gray(); },
          [&](const pdf::ColorSpace::DeviceCMYK&) -> std::optional<Rgb24> { return cmyk(); },
          [&](const pdf::ColorSpace::CalCMYK&) -> std::optional<Rgb24> { return cmyk(); },
          [&](const pdf::ColorSpace::IccBased& icc) -> std::optional<Rgb24> {
            const std::uint32_t components = icc.stream.value ? icc.stream->info.components : 0;
            if (components == 4) return cmyk();
            if (components == 1) return gray();
            return rgb24(bytes[0], bytes[1], bytes[2]);
          },
          [&](const pdf::ColorSpace::Separation& s) { return tint(s.alternate, s.tint_transform); },
          [&](const pdf::ColorSpace::DeviceN& d) { return tint(d.alternate, d.tint_transform); },
          [&](const pdf::ColorSpace::Indexed& inner) {
            // The byte just fetched is itself the index into the inner table, and the raised
            // nesting ends a chain of Indexed bases.
            return indexed_color(inner, bytes[0], nesting + 1);
          },
          [&](const auto&) -> std::optional<Rgb24> { return rgb24(bytes[0], bytes[1], bytes[2]); },
      },
      base.value);
}

}  // namespace

// Rounds to the nearest byte with halves going up, so 0.5 gives 127.5 and then 128.
std::uint8_t color_byte(double v) { return static_cast<std::uint8_t>(std::round(unit(v) * 255.0)); }

// Works in float throughout, for function outputs that are already float; the first comparison is
// false for NaN, which becomes 0.
std::uint8_t color_byte_f(float v) {
  const float u = v > 0 ? std::min(v, 1.0f) : 0.0f;
  return static_cast<std::uint8_t>(std::round(u * 255.0f));
}

// Decodes the components with their gammas into XYZ, moves the result from the space's own white
// point to D65, then applies the linear RGB matrix and the sRGB curve. A gray space uses a alone
// and ignores b and c.
std::array<double, 3> cie_to_rgb(const CieParams& p, double a, double b, double c) {
  const double ga = std::pow(unit(a), p.gamma[0]);
  const auto& w = p.white_point;
  double x = 0, y = 0, z = 0;
  if (p.is_gray) {
    // Gray scales the white point itself, so each level keeps the hue of white and a = 1 lands
    // exactly on it.
    x = w[0] * ga;
    y = w[1] * ga;
    z = w[2] * ga;
  } else {
    const double gb = std::pow(unit(b), p.gamma[1]);
    const double gc = std::pow(unit(c), p.gamma[2]);
    const auto& m = p.matrix;  // XA YA ZA XB YB ZB XC YC ZC
    x = m[0] * ga + m[3] * gb + m[6] * gc;
    y = m[1] * ga + m[4] * gb + m[7] * gc;
    z = m[2] * ga + m[5] * gb + m[8] * gc;
  }
  const bool d65 = std::abs(w[0] - 0.95047) < 0.001 && std::abs(w[1] - 1) < 0.001 &&
                   std::abs(w[2] - 1.08883) < 0.001;
  // A white point within 0.001 of D65 on all three axes needs no adaptation.
  if (!d65) {
    const auto cone = [](double cx, double cy, double cz) {
      return std::array<double, 3>{0.8951 * cx + 0.2664 * cy - 0.1614 * cz,
                                   -0.7502 * cx + 1.7135 * cy + 0.0367 * cz,
                                   0.0389 * cx - 0.0685 * cy + 1.0296 * cz};
    };
    const std::array<double, 3> white = cone(w[0], w[1], w[2]);
    // The comparisons are false for NaN, which then skips the adaptation too.
    if (white[0] > 1e-9 && white[1] > 1e-9 && white[2] > 1e-9) {
      const std::array<double, 3> v = cone(x, y, z);
      // Scales each cone response by D65's response over the source white's, the constants being
      // cone() of the D65 white. The source white therefore has ratios of 1 and comes out as about
      // (0.95047, 1, 1.08883) after the matrix below turns the responses back into XYZ.
      const double r = v[0] * 0.941428535 / white[0];
      const double g = v[1] * 1.040417467 / white[1];
      const double bb = v[2] * 1.089532651 / white[2];
      x = 0.9869929 * r - 0.1470543 * g + 0.1599627 * bb;
      y = 0.4323053 * r + 0.5183603 * g + 0.0492912 * bb;
      z = -0.0085287 * r + 0.0400428 * g + 0.9684867 * bb;
    }
  }
  // Colours outside the sRGB gamut give values below 0 or above 1 here, which srgb_encode clips
  // channel by channel.
  return {srgb_encode(3.2404542 * x - 1.5371385 * y - 0.4985314 * z),
          srgb_encode(-0.969266 * x + 1.8760108 * y + 0.041556 * z),
          srgb_encode(0.0556434 * x - 0.2040259 * y + 1.0572252 * z)};
}

// Runs the function on inputs narrowed to float and asks for count outputs. Empty inputs, a zero
// count or a failed evaluation give nullopt, so a caller never sees a partly filled result.
std::optional<std::vector<float>> eval_tint_transform(const pdf::Function& function,
                                                      std::span<const double> inputs,
                                                      std::size_t count) {
  if (inputs.empty() || count == 0) return std::nullopt;
  std::vector<float> narrowed(inputs.begin(), inputs.end());
  std::vector<float> outputs(count, 0.0f);
  if (!pdf::function_apply(function, narrowed, outputs)) return std::nullopt;
  return outputs;
}

std::optional<std::vector<float>> eval_tint_transform(const pdf::PreparedFunction& function,
                                                      std::span<const double> inputs,
                                                      std::size_t count) {
  if (inputs.empty() || count == 0) return std::nullopt;
  // One sample's inputs: a handful of components, kept on the stack.
  std::array<float, 32> small;
  std::vector<float> large;
  std::span<float> narrowed(small.data(), inputs.size());
  if (inputs.size() > small.size()) {
    // Sized before the span is taken from it, as a later resize could move the storage the span
    // points to.
    large.resize(inputs.size());
    narrowed = large;
  }
  std::copy(inputs.begin(), inputs.end(), narrowed.begin());
  std::vector<float> outputs(count, 0.0f);
  if (!function.apply(narrowed, outputs)) return std::nullopt;
  return outputs;
}

// The number of outputs to request from the tint function. It must agree with the sizes
// convert_color_components accepts, or that conversion refuses the values.
std::size_t tint_output_count(const TintSpace& space) {
  return std::visit(base::Overloaded{
                        [](const TintSpace::Gray&) -> std::size_t { return 1; },
                        [](const TintSpace::Rgb&) -> std::size_t { return 3; },
                        [](const TintSpace::Cmyk&) -> std::size_t { return 4; },
                        [](const TintSpace::Nested& n) -> std::size_t { return n.components; },
                    },
                    space.alternate);
}

// Reads function outputs as a colour of the alternate space. A count that does not match the space
// gives nullopt instead of reading past the values.
std::optional<ColorValue> convert_color_components(const TintSpace& space,
                                                   std::span<const float> values) {
  return std::visit(
      base::Overloaded{
          [&](const TintSpace::Gray&) -> std::optional<ColorValue> {
            if (values.size() != 1) return std::nullopt;
            return color::Gray{color_byte_f(values[0])};
          },
          [&](const TintSpace::Rgb&) -> std::optional<ColorValue> {
            if (values.size() != 3) return std::nullopt;
            return color::Rgb{color_byte_f(values[0]), color_byte_f(values[1]), color_byte_f(values[2])};
          },
          [&](const TintSpace::Cmyk&) -> std::optional<ColorValue> {
            if (values.size() != 4) return std::nullopt;
            // CMYK leaves here as RGB: (0.2, 0, 0, 0.5) gives k = 0.5, red 0.8 · 0.5 = 0.4 or byte
            // 102, and green and blue 0.5 or byte 128.
            const float k = 1 - values[3];
            return color::Rgb{color_byte_f((1 - values[0]) * k), color_byte_f((1 - values[1]) * k),
                              color_byte_f((1 - values[2]) * k)};
          },
          [&](const TintSpace::Nested& n) -> std::optional<ColorValue> {
            // The outputs of the outer function become the inputs of the nested space's own
            // function, and the recursion goes on until a gray, RGB or CMYK alternate is reached.
            if (!n.space || !n.space->function) return std::nullopt;
            const std::vector<double> widened(values.begin(), values.end());
            std::optional<std::vector<float>> outputs =
                eval_tint_transform(*n.space->function, widened, tint_output_count(*n.space));
            if (!outputs) return std::nullopt;
            return convert_color_components(*n.space, *outputs);
          },
      },
      space.alternate);
}

std::optional<ColorValue> tint_to_color_value(const TintSpace& space,
                                              std::span<const double> inputs) {
  if (!space.function) return std::nullopt;
  std::optional<std::vector<float>> outputs =
      eval_tint_transform(*space.function, inputs, tint_output_count(space));
  if (!outputs) return std::nullopt;
  return convert_color_components(space, *outputs);
}

std::optional<Rgb24> color_to_rgb8(const pdf::ColorSpace::Indexed& indexed, double x) {
  return indexed_color(indexed, x, 0);
}

Rgb24 color_value_to_rgb24(const ColorValue& value) {
  return std::visit(base::Overloaded{
                        [](const color::Gray& g) { return rgb24(g.value, g.value, g.value); },
                        [](const color::Rgb& c) { return rgb24(c.r, c.g, c.b); },
                        [](const color::Cmyk& c) {
                          // Goes through the truncating byte formula, so a channel can be one
                          // lower than the rounding path gives for the same ink.
                          return rgb24(cmyk_byte_channel(c.c, c.k), cmyk_byte_channel(c.m, c.k),
                                       cmyk_byte_channel(c.y, c.k));
                        },
                        [](const color::Sc&) { return Rgb24{0}; },
                    },
                    static_cast<const ColorValueVariant&>(value));
}

// Converts in double and rounds to bytes; CMYK is mixed down to RGB as in
// convert_color_components. A colour of kind None falls out of the switch and becomes black.
ColorValue device_color_to_value(const DeviceColor& color) {
  const auto& v = color.components;
  switch (color.kind) {
    case DeviceColor::Kind::Gray: return color::Gray{color_byte(v[0])};
    case DeviceColor::Kind::Rgb: return color::Rgb{color_byte(v[0]), color_byte(v[1]), color_byte(v[2])};
    case DeviceColor::Kind::Cmyk: {
      const double k = 1 - v[3];
      return color::Rgb{color_byte((1 - v[0]) * k), color_byte((1 - v[1]) * k),
                        color_byte((1 - v[2]) * k)};
    }
    case DeviceColor::Kind::None: break;
  }
  return color::Gray{0};
}

// A value already resolved in the graphics state takes precedence; the device components count
// only when there is none.
ColorValue fill_color_value(const GraphicsState& gstate) {
  return gstate.fill_value ? *gstate.fill_value : device_color_to_value(gstate.fill_color);
}

ColorValue stroke_color_value(const GraphicsState& gstate) {
  return gstate.stroke_value ? *gstate.stroke_value : device_color_to_value(gstate.stroke_color);
}

// Replaces the components in place, with one function for all of them or one for each position. A
// missing function, a failed evaluation or a non-finite result leaves the component as it was.
void apply_transfer_functions(const TransferFunctions& transfer, std::span<double> components) {
  const auto apply = [](const std::shared_ptr<const pdf::Function>& f, double& v) {
    if (!f) return;
    const double input[1] = {v};
    std::optional<std::vector<float>> out = eval_tint_transform(*f, input, 1);
    if (out && std::isfinite((*out)[0])) v = (*out)[0];
  };
  if (const auto* all = std::get_if<std::shared_ptr<const pdf::Function>>(&transfer.value)) {
    for (double& v : components) apply(*all, v);
    return;
  }
  // std::get throws if the variant holds something else, so a third alternative would need its own
  // branch above.
  const auto& each = std::get<std::vector<std::shared_ptr<const pdf::Function>>>(transfer.value);
  // Stops at the shorter of the two lists: with 3 functions and 4 components the fourth component
  // stays unchanged.
  for (std::size_t i = 0; i < components.size() && i < each.size(); ++i) apply(each[i], components[i]);
}

}  // namespace ofd::pdf2ofd
