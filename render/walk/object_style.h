// The effective style of a page object: its own attributes first, then the
// draw parameter it names (or, naming none, the one its caller passes down)
// with that parameter's Relative chain, then fixed defaults. Document
// colours become paints here; both surfaces use these functions.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/graphic_props.h"
#include "core/model/resource.h"
#include "render/records/render_records.h"
#include "render/walk/render_context.h"

namespace ofd::render {

inline constexpr double kDefaultLineWidth = 0.353;
inline constexpr double kDefaultMiterLimit = 3.86;

struct ObjectStyle {
  std::vector<double> dash;  // mm; empty: solid
  double line_width = kDefaultLineWidth;
  double miter_limit = kDefaultMiterLimit;
  double dash_offset = 0;
  CapStyle cap = CapStyle::Butt;
  JoinStyle join = JoinStyle::Miter;
  std::optional<Paint> fill;
  std::optional<Paint> stroke;
  double alpha = 1;  // 0..1, applied by the drawers with paint_with_alpha
};

// The draw parameter with every field it lacks taken from its Relative
// chain, nearest ancestor first. A Relative already met on the chain, or
// missing from the context, ends the chain. None when `id` is unknown.
std::optional<DrawParam> resolve_draw_param(const RenderContext& ctx, std::uint64_t id);

// An object naming a draw parameter never falls back to `inherited`, even
// when its own is missing.
ObjectStyle resolve_object_style(const RenderContext& ctx, const GraphicProps& props,
                                 std::optional<std::uint64_t> inherited);

// The object's colour when it has one, else the parameter's as a solid.
std::optional<Paint> choose_paint(const std::optional<ColorFill>& own,
                                  const std::optional<ColorValue>& param);
Paint paint_from_color_fill(const ColorFill& fill);
// Gray, RGB and CMYK (1 - (ink + K), clamped) with alpha 1; spot colours black.
Rgba color_to_rgba(const ColorValue& value);
void append_gradient_stops(const std::vector<ColorSegment>& segments,
                           std::vector<GradientStop>& stops);
// The paint with its opacity times `factor` clamped to 0..1; a PatternRef
// is unchanged.
Paint paint_with_alpha(const Paint& paint, double factor);

// An Alpha as written: absent 1, above 1 on the 0..255 scale (capped at 1),
// otherwise a fraction, negatives and NaN 0.
double normalized_alpha(std::optional<double> raw);

}  // namespace ofd::render
