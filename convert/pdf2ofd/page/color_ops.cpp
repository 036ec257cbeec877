/*
 * Turns the operands of a colour operator into a DeviceColor and stores it on the fill or the
 * stroke side, clearing that side's converted value and pattern so that neither outlives the
 * colour it came from.
 */
#include "convert/pdf2ofd/page/color_ops.h"

#include "base/overloaded.h"

namespace ofd::pdf2ofd {
namespace {

DeviceColor device_color_of(const pdf::ContentColor& color) {
  using Kind = DeviceColor::Kind;
  // The typed device forms name their family themselves, while the operand list of sc/scn has its
  // family inferred from the count.
  return std::visit(
      base::Overloaded{
          [](const pdf::Color::Gray& g) { return DeviceColor{Kind::Gray, {g.v, 0, 0, 0}}; },
          [](const pdf::Color::Rgb& c) { return DeviceColor{Kind::Rgb, {c.r, c.g, c.b, 0}}; },
          [](const pdf::Color::Cmyk& c) { return DeviceColor{Kind::Cmyk, {c.c, c.m, c.y, c.k}}; },
          [](const pdf::Color::Other& o) {
            DeviceColor out{Kind::None, {0, 0, 0, 0}};
            std::size_t n = 0;
            for (const pdf::Primitive& p : o.elements) {
              double v = 0;
              if (const auto* i = p.get_if<std::int32_t>()) {
                // Goes through float so that an integer operand gets the same precision as a real
                // one: 16777217 becomes 16777216.
                v = static_cast<double>(static_cast<float>(*i));
              } else if (const auto* f = p.get_if<float>()) {
                v = *f;
              } else {
                return DeviceColor{Kind::None, {0, 0, 0, 0}};
              }
              // The array holds four components, so a fifth number must stop here before it is
              // written.
              if (n == 4) return DeviceColor{Kind::None, {0, 0, 0, 0}};
              out.components[n++] = v;
            }
            // No operands, or two, match no device family and give None.
            out.kind = n == 1 ? Kind::Gray : n == 3 ? Kind::Rgb : n == 4 ? Kind::Cmyk : Kind::None;
            return out;
          },
      },
      color.value);
}

}  // namespace

void set_color(PageContext& ctx, const pdf::ContentColor& color, PaintSide side) {
  GraphicsState& g = ctx.gstate;
  if (side == PaintSide::Fill) {
    g.fill_color = device_color_of(color);
    g.fill_value.reset();
    g.fill_pattern.reset();
  } else {
    g.stroke_color = device_color_of(color);
    g.stroke_value.reset();
    g.stroke_pattern.reset();
  }
}

}  // namespace ofd::pdf2ofd
