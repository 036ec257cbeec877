// Drawing text objects: gates, font, paints, synthetic bold and slant,
// layout, and the outlines the surface gets when it declines the run.
#include "render/walk/draw_text.h"

#include <cmath>

#include "core/model/affine.h"
#include "render/geometry/path_geometry.h"
#include "render/text/glyph_outline.h"
#include "render/walk/draw_object.h"
#include "render/walk/object_style.h"
#include "render/walk/text_font.h"
#include "render/walk/text_layout.h"

namespace ofd::render {
namespace {

double area_scale(const CtMatrix& m) { return std::sqrt(std::fabs(m.a * m.d - m.b * m.c)); }

// A pattern colour becomes a tile; text keeps a colour when no tile can be
// made: the pattern's base colour, or black.
Paint resolve_text_paint(RenderContext& ctx, const Paint& paint) {
  const auto* ref = std::get_if<paint::PatternRef>(&paint);
  if (!ref) return paint;
  if (ref->pattern) {
    if (auto tile = render_pattern_tile(ctx, *ref->pattern, ctx.tile_scale)) return *tile;
    if (ref->pattern->base) return paint::Solid{color_to_rgba(*ref->pattern->base)};
  }
  return paint::Solid{kDefaultTextColor};
}

}  // namespace

Paint transform_paint(const std::optional<CtMatrix>& ctm, double alpha, Paint paint) {
  if (ctm) {
    const CtMatrix& m = *ctm;
    auto map = [&](Point& p) {
      const double x = p.first, y = p.second;
      p = {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
    };
    if (auto* l = std::get_if<paint::Linear>(&paint)) {
      map(l->start);
      map(l->end);
    } else if (auto* r = std::get_if<paint::Radial>(&paint)) {
      map(r->start);
      map(r->end);
      r->radius *= area_scale(m);
    }
  }
  return paint_with_alpha(paint, alpha);
}

bool font_weight_below_bold(const LoadedFont& font) {
  const auto os2 = font.face.os2();
  return !os2 || os2->weight_class < kSyntheticBoldWeight;
}

bool font_is_slanted(const LoadedFont& font) {
  const auto os2 = font.face.os2();
  if (!os2 || !os2->fs_selection) return false;
  const std::uint16_t sel = *os2->fs_selection;
  return (sel & 1u) != 0 || (os2->version >= 4 && (sel & (1u << 9)) != 0);
}

void draw_text_object(RenderContext& ctx, RenderTarget& target, const TextObject& object,
                      std::optional<std::uint64_t> inherited) {
  const GraphicProps& props = object.props;
  if (props.visible == false || !object.font) return;
  const ObjectStyle style = resolve_object_style(ctx, props, inherited);
  if (!object.size) return;
  const double size = *object.size;
  const bool do_fill = object.fill.value_or(true);
  const bool do_stroke = object.stroke.value_or(false);
  if (!do_fill && !do_stroke) return;

  const SharedFont chosen = resolve_text_font(ctx, *object.font);
  target.save_state();
  apply_clips(target, props.clips, props.boundary, props.ctm);

  // Both paints are resolved (a pattern rendered to its tile) whether or
  // not they are used, once per object.
  const std::optional<Paint> style_fill =
      style.fill ? std::optional<Paint>(resolve_text_paint(ctx, *style.fill)) : std::nullopt;
  const std::optional<Paint> style_stroke =
      style.stroke ? std::optional<Paint>(resolve_text_paint(ctx, *style.stroke)) : std::nullopt;

  const bool bold = !do_stroke && do_fill && object.weight && *object.weight >= kSyntheticBoldWeight && chosen &&
                    font_weight_below_bold(*chosen);
  const bool slant = object.italic == true && chosen && !font_is_slanted(*chosen);
  const Paint black = paint::Solid{kDefaultTextColor};

  std::optional<Paint> fill;
  if (do_fill) fill = transform_paint(props.ctm, style.alpha, style_fill.value_or(black));
  std::optional<Paint> stroke;
  if (do_stroke || bold) {
    const std::optional<Paint>& chosen_paint = bold ? style_fill : style_stroke;
    stroke = transform_paint(props.ctm, style.alpha, chosen_paint.value_or(black));
  }
  std::optional<StrokeStyle> stroke_style;
  if (stroke) {
    StrokeStyle s{style.dash,        style.line_width, style.miter_limit, style.dash_offset,
                  static_cast<std::uint8_t>(style.cap), static_cast<std::uint8_t>(style.join), true};
    if (bold) {
      s.width = kSyntheticBoldWidth * size;
      s.dash.clear();
      s.dash_offset = 0;
    } else if (props.ctm) {
      const double k = area_scale(*props.ctm);
      s.width *= k;
      s.dash_offset *= k;
      for (double& d : s.dash) d *= k;
    }
    stroke_style = s;
  }

  TextLayoutInput input;
  input.font_id = *object.font;
  input.chosen = chosen;
  input.size = size;
  input.h_scale = object.h_scale.value_or(1.0);
  input.v_scale = object.v_scale.value_or(1.0);
  if (props.boundary) input.origin = {props.boundary->x, props.boundary->y};
  input.ctm = props.ctm;
  // The glyph matrix: the slant about each glyph's origin, then the
  // object's matrix without its translation. The run carries it whole, so
  // that a surface writing real text leans it as the outlines lean.
  std::optional<CtMatrix> linear;
  if (props.ctm) linear = CtMatrix{props.ctm->a, props.ctm->b, props.ctm->c, props.ctm->d, 0, 0};
  if (slant) linear = linear ? concat_matrix(kSlant, *linear) : kSlant;
  // The glyphs live in the run, which the surface only reads: the outlines
  // below are drawn from the same list.
  const GlyphRun run{linear, layout_text_codes(ctx, object.text_codes, input), size,
                     fill ? &*fill : nullptr, do_stroke || bold};
  bool shown = false;
  // The raster surface always declines; the PDF surface may write text.
  if (!run.glyphs.empty()) shown = target.draw_glyph_run(run);
  if (!shown) {
    for (const PlacedGlyph& g : run.glyphs) {
      auto path = placed_glyph_path(*g.font, static_cast<std::uint16_t>(g.glyph_id), 0, 0, size, g.scale_x, g.scale_y);
      if (!path) continue;
      if (linear) transform_geometry(*path, *linear);
      translate_geometry(*path, g.x, g.y);
      if (fill) target.fill_path(*path, *fill);
      if (stroke && stroke_style) target.stroke_path(*path, *stroke, *stroke_style);
    }
  }
  target.restore_state();
}

}  // namespace ofd::render
