#include "convert/pdf2ofd/document/page_numbers.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "convert/pdf2ofd/page/state/page_geometry.h"

namespace ofd::pdf2ofd {
namespace {

// Decimal digits of the page-space grid, and the most a CTM's enlargement
// may add to them.
constexpr int kPageDigits = 3;
constexpr int kMaxExtraDigits = 6;
constexpr int kMatrixDigits = 6;
constexpr int kSizeDigits = 4;

// A decimal grid of 10^-digits: rounding to it, and the grid in steps.
struct Grid {
  double scale;  // 10^digits

  static Grid of(int digits) { return Grid{std::pow(10.0, digits)}; }
  // Division by the power of ten, not multiplication by its inverse, gives
  // the double nearest the decimal, which prints as that decimal.
  double round(double v) const {
    if (!std::isfinite(v) || std::abs(v) * scale > 9e15) return v;
    // + 0.0: a small negative value rounds to -0, which would print as "-0".
    return std::nearbyint(v * scale) / scale + 0.0;
  }
  double floor(double v) const {
    if (!std::isfinite(v) || std::abs(v) * scale > 9e15) return v;
    return std::floor(v * scale + 1e-6) / scale;
  }
  double ceil(double v) const {
    if (!std::isfinite(v) || std::abs(v) * scale > 9e15) return v;
    return std::ceil(v * scale - 1e-6) / scale;
  }
};

// The grid for coordinates under `ctm`: finer by the decimal digits of
// its enlargement.
Grid inner_grid(const std::optional<CtMatrix>& ctm) {
  if (!ctm) return Grid::of(kPageDigits);
  const double s = std::max(std::hypot(ctm->a, ctm->b), std::hypot(ctm->c, ctm->d));
  int extra = 0;
  if (std::isfinite(s) && s > 1) extra = std::min(kMaxExtraDigits, static_cast<int>(std::ceil(std::log10(s))));
  return Grid::of(kPageDigits + extra);
}

void round_box_outward(StBox& box, const Grid& g) {
  const double x1 = g.ceil(box.x + box.w), y1 = g.ceil(box.y + box.h);
  box.x = g.floor(box.x);
  box.y = g.floor(box.y);
  box.w = g.round(x1 - box.x);
  box.h = g.round(y1 - box.y);
}

void round_box(std::optional<StBox>& box, const Grid& g) {
  if (box) round_box_outward(*box, g);
}

void round_matrix(CtMatrix& m, const Grid& outer) {
  const Grid linear = Grid::of(kMatrixDigits);
  m.a = linear.round(m.a);
  m.b = linear.round(m.b);
  m.c = linear.round(m.c);
  m.d = linear.round(m.d);
  m.e = outer.round(m.e);
  m.f = outer.round(m.f);
}

void round_cmds(std::vector<PathCmd>& cmds, const Grid& g) {
  for (PathCmd& cmd : cmds) {
    for_each_path_point(cmd, true, [&](double& x, double& y) {
      x = g.round(x);
      y = g.round(y);
    });
    if (auto* arc = std::get_if<path_cmd::ArcTo>(&cmd)) {
      arc->rx = g.round(arc->rx);
      arc->ry = g.round(arc->ry);
    }
  }
}

// Steps rounded each on its own while the running position they add up to
// stays within kMaxDrift grid steps of the true one, and re-anchored on it
// when it would not: a glyph keeps one written advance wherever it recurs
// (which is what lets the page file compress), and the line's end stays in
// place.
constexpr double kMaxDrift = 5;

void round_steps(std::vector<double>& steps, const Grid& g) {
  double at = 0, rounded_at = 0;
  for (double& step : steps) {
    if (!std::isfinite(step)) continue;
    at += step;
    double rounded = g.round(step);
    if (std::abs(rounded_at + rounded - at) * g.scale > kMaxDrift) rounded = g.round(g.round(at) - rounded_at);
    step = rounded;
    rounded_at = g.round(rounded_at + rounded);
  }
}

// A shading's geometry lies in the object's space.
void round_colour(std::optional<ColorFill>& colour, const Grid& inner) {
  if (!colour) return;
  const auto round_pos = [&](StPos& p) {
    p.first = inner.round(p.first);
    p.second = inner.round(p.second);
  };
  if (auto* axial = std::get_if<AxialColor>(&*colour)) {
    round_pos(axial->start_point);
    round_pos(axial->end_point);
  } else if (auto* radial = std::get_if<RadialColor>(&*colour)) {
    round_pos(radial->start_point);
    round_pos(radial->end_point);
    radial->end_radius = inner.round(radial->end_radius);
  }
}

// The props' own numbers: those in the object's space use `inner`, the
// CTM's offsets and the Boundary the page grid.
void round_props(GraphicProps& p, const Grid& inner) {
  const Grid page = Grid::of(kPageDigits);
  round_colour(p.fill_color, inner);
  round_colour(p.stroke_color, inner);
  round_box(p.boundary, page);
  if (p.ctm) round_matrix(*p.ctm, page);
  if (p.line_width) p.line_width = inner.round(*p.line_width);
  if (p.dash_offset) p.dash_offset = inner.round(*p.dash_offset);
  if (p.dash_pattern) {
    for (double& d : *p.dash_pattern) d = inner.round(d);
  }
  for (Clip& clip : p.clips) {
    const Grid clip_grid = inner_grid(clip.ctm);
    if (clip.ctm) round_matrix(*clip.ctm, inner);
    round_box(clip.boundary, inner);
    round_cmds(clip.cmds, Grid{std::max(inner.scale, clip_grid.scale)});
  }
}

void round_objects(std::vector<PageObject>& objects);

void round_object(PageObject& object) {
  std::visit(
      [](auto& o) {
        using Kind = std::remove_cvref_t<decltype(o)>;
        if constexpr (std::is_same_v<Kind, PageBlock>) {
          round_objects(o.objects);
        } else {
          // Offsets of the CTM are in the Boundary's space: page millimetres.
          const Grid inner = inner_grid(o.props.ctm);
          round_props(o.props, inner);
          if constexpr (std::is_same_v<Kind, PathObject>) {
            round_cmds(o.cmds, inner);
          } else if constexpr (std::is_same_v<Kind, TextObject>) {
            const Grid size{inner.scale * std::pow(10.0, kSizeDigits - kPageDigits)};
            if (o.size) o.size = size.round(*o.size);
            for (TextCode& code : o.text_codes) {
              code.x = inner.round(code.x);
              code.y = inner.round(code.y);
              if (code.delta_x) round_steps(*code.delta_x, inner);
              if (code.delta_y) round_steps(*code.delta_y, inner);
            }
          }
        }
      },
      static_cast<PageObjectVariant&>(object));
}

void round_objects(std::vector<PageObject>& objects) {
  for (PageObject& object : objects) round_object(object);
}

}  // namespace

void round_page_numbers(OfdPage& page) {
  for (Layer& layer : page.layers) {
    for (PageBlock& block : layer.blocks) round_objects(block.objects);
  }
  for (PageBlock& block : page.blocks) round_objects(block.objects);
}

}  // namespace ofd::pdf2ofd
