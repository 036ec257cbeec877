/*
 * Carries the operands of one colour operator into a paint side of the graphics state, in two
 * layers. The lower layer is the DeviceColor; above it may sit a converted value, which wins when
 * the side is painted. set_color therefore selects the DeviceColor by emptying the value, and
 * relies on run_color_operator having stored that colour beforehand. The space, CIE and Indexed
 * fields are read here but not changed, so they stay in force for a later sc or scn.
 */
#include "convert/pdf2ofd/page/color/color_ops.h"

#include "base/overloaded.h"
#include "convert/pdf2ofd/page/color/color_convert.h"
#include "convert/pdf2ofd/page/state/lenient_numbers.h"

namespace ofd::pdf2ofd {
namespace {

DeviceColor& side_color(GraphicsState& g, PaintSide side) {
  return side == PaintSide::Fill ? g.fill_color : g.stroke_color;
}

const pdf::Color::Other* other_form(const pdf::ContentColor& color) {
  return std::get_if<pdf::Color::Other>(&color.value);
}

// Every operand a number: the numbers, else none.
std::optional<std::vector<double>> all_numbers(const pdf::Color::Other& other) {
  // An empty operand list also passes, as an empty vector, so callers that need a value test for
  // that themselves.
  std::vector<double> n = lenient_numbers(other.elements);
  if (n.size() != other.elements.size()) return std::nullopt;
  return n;
}

}  // namespace

DeviceColor parse_color_operands(const pdf::ContentColor& color) {
  using Kind = DeviceColor::Kind;
  return std::visit(
      base::Overloaded{
          [](const pdf::Color::Gray& g) { return DeviceColor{Kind::Gray, {g.v, 0, 0, 0}}; },
          [](const pdf::Color::Rgb& c) { return DeviceColor{Kind::Rgb, {c.r, c.g, c.b, 0}}; },
          [](const pdf::Color::Cmyk& c) { return DeviceColor{Kind::Cmyk, {c.c, c.m, c.y, c.k}}; },
          [](const pdf::Color::Other& o) {
            const std::optional<std::vector<double>> n = all_numbers(o);
            DeviceColor out{Kind::None, {0, 0, 0, 0}};
            // This test also bounds the copy below to four values. Operands 0.2 0.4 0.6 give Rgb
            // with the fourth component left at 0.
            if (!n || (n->size() != 1 && n->size() != 3 && n->size() != 4)) return out;
            out.kind = n->size() == 1 ? Kind::Gray : n->size() == 3 ? Kind::Rgb : Kind::Cmyk;
            std::copy(n->begin(), n->end(), out.components.begin());
            return out;
          },
      },
      color.value);
}

void apply_transfer_to_device_color(PageContext& ctx, PaintSide side) {
  if (!ctx.gstate.transfer) return;
  DeviceColor& c = side_color(ctx.gstate, side);
  // The span covers only the components the kind uses; a function that maps 0 to another value
  // would otherwise fill the unused ones.
  const std::size_t n = c.kind == DeviceColor::Kind::Gray  ? 1
                        : c.kind == DeviceColor::Kind::Rgb ? 3
                        : c.kind == DeviceColor::Kind::Cmyk ? 4
                                                            : 0;
  if (n == 0) return;
  apply_transfer_functions(*ctx.gstate.transfer, std::span<double>(c.components.data(), n));
}

void set_color(PageContext& ctx, const pdf::ContentColor& color, PaintSide side) {
  GraphicsState& g = ctx.gstate;
  const bool fill = side == PaintSide::Fill;
  std::optional<ColorValue>& value = fill ? g.fill_value : g.stroke_value;
  std::optional<PatternPaint>& pattern = fill ? g.fill_pattern : g.stroke_pattern;
  const std::optional<pdf::ColorSpace::Indexed>& indexed = fill ? g.fill_indexed : g.stroke_indexed;
  const std::shared_ptr<const SpecialColorSpace>& space = fill ? g.fill_space : g.stroke_space;
  const pdf::Color::Other* other = other_form(color);

  // Device forms skip this branch and keep their own colour even on a refused side.
  if ((fill ? g.fill_space_refused : g.stroke_space_refused) && other != nullptr) {
    pattern.reset();
    value.reset();
    side_color(g, side) = DeviceColor{DeviceColor::Kind::Gray, {0, 0, 0, 0}};
    return;
  }
  if (indexed && other != nullptr) {
    const std::optional<std::vector<double>> n = all_numbers(*other);
    if (n && !n->empty()) {
      if (std::optional<Rgb24> rgb = color_to_rgb8(*indexed, (*n)[0])) {
        pattern.reset();
        // For 0x00336699 this gives red 0x99, green 0x66 and blue 0x33.
        value = color::Rgb{static_cast<std::uint8_t>(*rgb & 0xFF),
                           static_cast<std::uint8_t>((*rgb >> 8) & 0xFF),
                           static_cast<std::uint8_t>((*rgb >> 16) & 0xFF)};
        return;
      }
    }
  }
  if (other == nullptr || !space) {
    pattern.reset();
    value.reset();
    return;
  }
  if (std::holds_alternative<SpecialColorSpace::Pattern>(space->value)) {
    const auto& elements = other->elements;
    if (!elements.empty()) {
      if (const auto* name = elements.front().get_if<pdf::Name>()) {
        pattern = PatternPaint{std::string(name->text()),
                               lenient_numbers(std::span(elements).subspan(1))};
        return;
      }
    }
    // An sc with no operands counts as all numbers: the chosen pattern stays and its components
    // become empty.
    const std::optional<std::vector<double>> n = all_numbers(*other);
    if (n && pattern) {
      pattern->components = *n;
    } else {
      pattern.reset();
    }
    return;
  }
  // std::get throws on any alternative but TintSpace, so a further kind of special space needs its
  // own branch above.
  const TintSpace& tint = std::get<TintSpace>(space->value);
  const std::optional<std::vector<double>> n = all_numbers(*other);
  value = n ? tint_to_color_value(tint, *n) : std::nullopt;
  pattern.reset();
}

void run_color_operator(PageContext& ctx, const pdf::ContentColor& color, PaintSide side) {
  GraphicsState& g = ctx.gstate;
  DeviceColor& c = side_color(g, side);
  c = parse_color_operands(color);
  const std::optional<CieParams>& cie = side == PaintSide::Fill ? g.fill_cie : g.stroke_cie;
  if (cie) {
    auto& v = c.components;
    if (c.kind == DeviceColor::Kind::Gray) {
      // Passing the gray level as all three components lets it work with CalRGB parameters too, as
      // when g follows a CalRGB space; the green channel is taken as the result.
      v[0] = cie_to_rgb(*cie, v[0], v[0], v[0])[1];
    } else if (c.kind == DeviceColor::Kind::Rgb) {
      const std::array<double, 3> rgb = cie_to_rgb(*cie, v[0], v[1], v[2]);
      v[0] = rgb[0];
      v[1] = rgb[1];
      v[2] = rgb[2];
    }
  }
  // The order matters on a refused side: set_color overwrites the DeviceColor with black, and a
  // transfer function run afterwards could change that black.
  apply_transfer_to_device_color(ctx, side);
  set_color(ctx, color, side);
}

}  // namespace ofd::pdf2ofd
