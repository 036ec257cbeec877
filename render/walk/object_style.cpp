// Styles, colours and paints of page objects.
#include "render/walk/object_style.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/overloaded.h"
#include "core/model/resource_lookup.h"

namespace ofd::render {

// The lookup runs for the first ID and for the Relative links followed from it. It can note a miss
// through a const context because missed_resources is mutable, and an ID missed by several objects
// is listed once.
std::optional<DrawParam> resolve_draw_param(const RenderContext& ctx, std::uint64_t id) {
  return resolve_draw_param_with(id, [&](std::uint64_t key) -> const DrawParam* {
    auto it = ctx.draw_params.find(key);
    if (it != ctx.draw_params.end()) return &it->second;
    // The object's own, its layer's or a link of a Relative chain: the
    // attributes it was to give fall back to the defaults.
    note_missed_resource(ctx, ResourceKind::DrawParam, key);
    return nullptr;
  });
}

// Two scales meet at 1: exactly 1 is full opacity, while 2 already counts as 2/255, about 0.008.
// So 0.5 stays 0.5, 128 gives about 0.502 and 300 is capped at 1.
double normalized_alpha(std::optional<double> raw) {
  if (!raw) return 1;
  const double v = *raw;
  if (v > 1) return std::min(v / 255.0, 1.0);
  return v >= 0 ? v : 0;  // NaN fails both tests
}

ObjectStyle resolve_object_style(const RenderContext& ctx, const GraphicProps& props,
                                 std::optional<std::uint64_t> inherited) {
  // The object's own ID replaces the inherited one outright; the two parameters are never merged
  // field by field.
  const std::optional<std::uint64_t> id = props.draw_param ? props.draw_param : inherited;
  std::optional<DrawParam> dp;
  if (id) dp = resolve_draw_param(ctx, *id);
  // The return type is deduced, so all three returns must yield exactly the same type: a fallback
  // written 0 instead of 0.0 would not compile. Only presence is tested, not the value.
  auto pick = [&](const auto& own, const auto& from_dp, auto fallback) {
    if (own) return *own;
    if (dp && from_dp(*dp)) return *from_dp(*dp);
    return fallback;
  };
  ObjectStyle s;
  s.line_width = pick(props.line_width, [](const DrawParam& d) { return d.line_width; }, kDefaultLineWidth);
  s.cap = pick(props.cap, [](const DrawParam& d) { return d.cap; }, CapStyle::Butt);
  s.join = pick(props.join, [](const DrawParam& d) { return d.join; }, JoinStyle::Miter);
  s.miter_limit = pick(props.miter_limit, [](const DrawParam& d) { return d.miter_limit; }, kDefaultMiterLimit);
  // A dash pattern that is present but empty still wins over the parameter's, which lets an object
  // force a solid line.
  s.dash = pick(props.dash_pattern, [](const DrawParam& d) { return d.dash_pattern; }, std::vector<double>{});
  s.dash_offset = pick(props.dash_offset, [](const DrawParam& d) { return d.dash_offset; }, 0.0);
  // Fill and stroke have no default here: with no colour in either place they stay empty, and the
  // drawer decides, as draw_text_object does with black.
  s.fill = choose_paint(props.fill_color, dp ? dp->fill_color : std::nullopt);
  s.stroke = choose_paint(props.stroke_color, dp ? dp->stroke_color : std::nullopt);
  // One raw Alpha is chosen before scaling, and the two are not multiplied: an own 128 over a
  // parameter's 0.5 gives 0.502, not 0.251. It is kept apart from the paints, so a drawer must
  // apply it exactly once.
  s.alpha = normalized_alpha(props.alpha ? props.alpha : dp ? dp->alpha : std::nullopt);
  return s;
}

std::optional<Paint> choose_paint(const std::optional<ColorFill>& own,
                                  const std::optional<ColorValue>& param) {
  // Built in place: moving a whole Paint into the optional trips GCC's
  // maybe-uninitialized analysis in sanitizer builds.
  std::optional<Paint> out;
  if (own)
    out.emplace(paint_from_color_fill(*own));
  else if (param)
    out.emplace(std::in_place_type<paint::Solid>, paint::Solid{color_to_rgba(*param)});
  return out;
}

Rgba color_to_rgba(const ColorValue& value) {
  auto unit = [](unsigned v) { return static_cast<float>(v) / 255.0f; };
  return std::visit(
      ofd::base::Overloaded{
          [&](const color::Gray& g) { return Rgba{unit(g.value), unit(g.value), unit(g.value), 1}; },
          [&](const color::Rgb& c) { return Rgba{unit(c.r), unit(c.g), unit(c.b), 1}; },
          [&](const color::Cmyk& c) {
            // Ink 51 with K 102 gives 1 - (0.2 + 0.4) = 0.4; ink 204 with K 102 would give -0.2,
            // and the clamp makes it 0.
            auto ch = [&](unsigned ink) { return std::clamp(1.0f - (unit(ink) + unit(c.k)), 0.0f, 1.0f); };
            return Rgba{ch(c.c), ch(c.m), ch(c.y), 1};
          },
          [](const color::Sc&) { return Rgba{0, 0, 0, 1}; },
      },
      value);
}

// Stops keep the order and positions of the segments, neither sorted nor clamped, and go after
// whatever the vector already holds.
void append_gradient_stops(const std::vector<ColorSegment>& segments,
                           std::vector<GradientStop>& stops) {
  for (const ColorSegment& s : segments)
    stops.push_back({static_cast<float>(s.pos), color_to_rgba(s.color)});
}

Paint paint_from_color_fill(const ColorFill& fill) {
  return std::visit(ofd::base::Overloaded{
                        [](const ColorValue& v) -> Paint { return paint::Solid{color_to_rgba(v)}; },
                        [](const AxialColor& a) -> Paint {
                          // The points stay in the object's own coordinates; for text,
                          // transform_paint maps them through the CTM later.
                          paint::Linear l{a.start_point, a.end_point, {}};
                          append_gradient_stops(a.segments, l.stops);
                          return l;
                        },
                        [](const RadialColor& r) -> Paint {
                          paint::Radial p{r.start_point, r.end_point, r.end_radius, {}};
                          append_gradient_stops(r.segments, p.stops);
                          return p;
                        },
                        [](const PatternColor& p) -> Paint {
                          // The pattern is copied into shared ownership, so the paint does not
                          // depend on the ColorFill's lifetime and copies of the paint share one
                          // pattern. No tile is drawn yet; for text, resolve_text_paint does that.
                          return paint::PatternRef{std::make_shared<const PatternColor>(p)};
                        },
                    },
                    fill);
}

// Opacity is multiplied, not set, so calling this twice applies the factor twice. A PatternRef
// must become a tile or solid first, or the factor is lost.
Paint paint_with_alpha(const Paint& p, double factor) {
  // A NaN factor fails the comparison and becomes 0, so the paint turns transparent.
  const float f = static_cast<float>(factor >= 0 ? std::min(factor, 1.0) : 0.0);
  Paint out = p;
  std::visit(ofd::base::Overloaded{
                 [&](paint::Solid& s) { s.color.a *= f; },
                 [&](paint::Linear& l) {
                   for (GradientStop& st : l.stops) st.color.a *= f;
                 },
                 [&](paint::Radial& r) {
                   for (GradientStop& st : r.stops) st.color.a *= f;
                 },
                 [](paint::PatternRef&) {},
                 [&](paint::Pattern& t) { t.alpha *= f; },
             },
             out);
  return out;
}

}  // namespace ofd::render
