/*
 * Computes the pixels of radial shadings and places finished shading rasters on the page. A radial
 * raster is sized from its area, charged to the page's budget, then filled by mapping each pixel
 * centre back into shading space, solving for the circle through it and looking up that circle's
 * colour among the stops. RGBA and RGB rasters then share one placement path that sets matrix,
 * alpha and clips and pushes the image object. The budget counters live in ctx, so all shadings of
 * a page draw on the same totals.
 */
#include "convert/pdf2ofd/page/paint/shading_raster.h"

#include "convert/pdf2ofd/page/transparency/offscreen_raster.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/shading/shading_color_space.h"
#include "convert/pdf2ofd/page/state/clip.h"
#include "render/image/png_encode.h"

namespace ofd::pdf2ofd {
namespace {

std::uint32_t stop_rgb24(const ColorValue& color) {
  if (const auto* g = std::get_if<color::Gray>(&color)) return pack_rgb24(g->value, g->value, g->value);
  if (const auto* c = std::get_if<color::Rgb>(&color)) return pack_rgb24(c->r, c->g, c->b);
  // CMYK is converted by plain multiplication, and the cast drops the fraction: magenta 51 with
  // black 51 gives green 255 x 0.8 x 0.8 = 163.2, stored as 163.
  if (const auto* k = std::get_if<color::Cmyk>(&color)) {
    const double black = 1 - k->k / 255.0;
    const auto channel = [&](std::uint8_t v) {
      return static_cast<std::uint8_t>(std::clamp(255 * (1 - v / 255.0) * black, 0.0, 255.0));
    };
    return pack_rgb24(channel(k->c), channel(k->m), channel(k->y));
  }
  // A colour of any other kind becomes black.
  return 0;
}

std::uint8_t stop_mix(std::uint8_t a, std::uint8_t b, double g) {
  return static_cast<std::uint8_t>(std::clamp(std::round(a + (b - a) * g), 0.0, 255.0));
}

void put_rgb24(std::uint8_t* px, std::uint32_t rgb) {
  px[0] = rgb24_red(rgb);
  px[1] = rgb24_green(rgb);
  px[2] = rgb24_blue(rgb);
  // A painted pixel is fully opaque; transparency comes only from pixels that are never written.
  px[3] = 255;
}

}  // namespace

std::uint32_t shading_raster_side(double mm, std::uint32_t cap) {
  const double pixels = std::round(mm / 25.4 * 150.0);
  // Written as a negated test so that NaN lands here along with small and negative sizes. 0.5 mm
  // rounds to 3 pixels and becomes 4.
  if (!(pixels >= 5)) return 4;
  // Compared as doubles before the cast, since a huge or infinite value would not fit the integer.
  // With a cap of 4096, 1000 mm asks for 5906 pixels and gets 4096.
  if (pixels >= cap) return cap;
  return static_cast<std::uint32_t>(pixels);
}

// Circle t has its centre at (x0 + t dx, y0 + t dy) and radius r0 + t dr. Requiring (x, y) to lie
// on it gives a t² + b t + c = 0. For circles 0 0 0 to 0 0 10 and the point (5, 0), a = -100, b =
// 0 and c = 25, so the roots are 0.5 and -0.5 and the answer is 0.5.
RadialParameter radial_parameter(const std::array<double, 6>& coords, double x, double y) {
  using Kind = RadialParameter::Kind;
  const auto [x0, y0, r0, x1, y1, r1] = coords;
  const double dx = x1 - x0, dy = y1 - y0, dr = r1 - r0;
  const double qx = x - x0, qy = y - y0;
  const double c = qx * qx + qy * qy - r0 * r0;
  const double a = dx * dx + dy * dy - dr * dr;
  const double b = -2 * (qx * dx + qy * dy + r0 * dr);
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return {};
  const auto classify = [](double t) -> RadialParameter {
    if (t < 0) return {Kind::BeforeStart, t};
    if (t > 1) return {Kind::AfterEnd, t};
    return {Kind::InRange, t};
  };
  // When the centres are as far apart as the radii differ, the square term vanishes and one root
  // is left. Dividing by 2a below would then blow up. If b vanishes too, no single t can be named
  // and the kind is None.
  if (std::abs(a) < 1e-12) {
    if (std::abs(b) < 1e-12) return {};
    const double t = -c / b;
    if (!std::isfinite(t)) return {};
    return classify(t);
  }
  const double d = b * b - 4 * a * c;
  // No real root means that no circle of the family passes through the point.
  if (!std::isfinite(d) || d < 0) return {};
  const double root = std::sqrt(d);
  const double t_one = (-b - root) / (2 * a);
  const double t_two = (root - b) / (2 * a);
  if (!std::isfinite(t_one) || !std::isfinite(t_two)) return {};
  // A negative a swaps which formula gives the larger root, so the two are sorted here.
  const double hi = std::max(t_one, t_two);
  const double lo = std::min(t_one, t_two);
  if (hi >= 0 && hi <= 1) return {Kind::InRange, hi};
  if (lo >= 0 && lo <= 1) return {Kind::InRange, lo};
  // With neither root in range the larger one decides: roots -0.5 and 1.5 count as after the end,
  // and only two negative roots count as before the start.
  return {hi < 0 ? Kind::BeforeStart : Kind::AfterEnd, hi};
}

std::uint32_t segment_color_at(std::span<const ColorSegment> stops, double t) {
  if (stops.empty()) return 0;
  // An undefined position takes the colour at 0, which also keeps NaN out of the comparisons
  // below.
  if (!std::isfinite(t)) t = 0;
  if (t <= stops.front().pos) return stop_rgb24(stops.front().color);
  if (stops.size() == 1 || t >= stops.back().pos) return stop_rgb24(stops.back().color);
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    const double p0 = stops[i].pos, p1 = stops[i + 1].pos;
    // The first pair holding t wins. With stops at 0, 0.5, 0.5 and 1, t = 0.5 falls in the first
    // pair with g = 1 and gets the second stop's colour.
    if (!(p0 <= t && t <= p1)) continue;
    // Two stops at one position would divide by zero, so such a pair gives its first colour.
    const double g = p1 - p0 > 0 ? (t - p0) / (p1 - p0) : 0.0;
    const std::uint32_t c0 = stop_rgb24(stops[i].color), c1 = stop_rgb24(stops[i + 1].color);
    return pack_rgb24(stop_mix(rgb24_red(c0), rgb24_red(c1), g),
                      stop_mix(rgb24_green(c0), rgb24_green(c1), g),
                      stop_mix(rgb24_blue(c0), rgb24_blue(c1), g));
  }
  return stop_rgb24(stops.back().color);
}

std::vector<std::uint8_t> rasterize_radial_shading(const std::array<double, 6>& coords,
                                                   bool extend_start, bool extend_end,
                                                   std::span<const ColorSegment> stops,
                                                   const CtMatrix& m, std::uint32_t width,
                                                   std::uint32_t height, const StBox& area) {
  // The buffer starts transparent, so each early return below still hands back a raster of the
  // full size that paints nothing.
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, 0);
  if (!std::ranges::all_of(coords, [](double v) { return std::isfinite(v); })) return pixels;
  const double r0 = coords[2], r1 = coords[5];
  if (r0 < 0 || r1 < 0 || width == 0 || height == 0) return pixels;
  if (!std::isfinite(area.w) || !std::isfinite(area.h) || !(area.w > 0) || !(area.h > 0)) return pixels;
  // Two circles of radius zero cover no area.
  if (r0 == 0 && r1 == 0) return pixels;
  const std::uint32_t start = segment_color_at(stops, 0);
  const std::uint32_t end = segment_color_at(stops, 1);
  const double det = m.a * m.d - m.b * m.c;
  for (std::uint32_t i = 0; i < height; ++i) {
    const double py = area.y + (i + 0.5) / height * area.h;
    std::uint8_t* row = pixels.data() + std::size_t{i} * width * 4;
    for (std::uint32_t j = 0; j < width; ++j) {
      const double px = area.x + (j + 0.5) / width * area.w;
      const double dx = px - m.e, dy = py - m.f;
      // Inverts m for this point. With m = [2 0 0 2 10 10] and the page point (14, 16), dx = 4, dy
      // = 6 and det = 4, which gives (2, 3).
      const double ux = (m.d * dx - m.c * dy) / det;
      const double uy = (m.a * dy - m.b * dx) / det;
      // A matrix with determinant zero makes these quotients infinite or NaN, so its pixels are
      // skipped and stay transparent.
      if (!std::isfinite(ux) || !std::isfinite(uy)) continue;
      const RadialParameter p = radial_parameter(coords, ux, uy);
      std::uint8_t* out = row + std::size_t{j} * 4;
      switch (p.kind) {
        case RadialParameter::Kind::InRange: put_rgb24(out, segment_color_at(stops, p.t)); break;
        case RadialParameter::Kind::BeforeStart:
          // Without the extend flag the pixel stays transparent and what lies beneath shows
          // through; the same goes for the far end.
          if (extend_start) put_rgb24(out, start);
          break;
        case RadialParameter::Kind::AfterEnd:
          if (extend_end) put_rgb24(out, end);
          break;
        case RadialParameter::Kind::None: break;
      }
    }
  }
  return pixels;
}

// Pixels and function work have separate counters and separate warned flags, so running out of one
// neither spends nor silences the other.
bool take_shading_pixels(PageContext& ctx, std::uint64_t pixels) {
  return take_page_budget(ctx, ctx.shading_pixels, ctx.shading_budget_warned, pixels,
                          kPageShadingPixelBudget, "单页渐变栅格像素超过 {}，其余栅格化渐变已跳过");
}

bool take_shading_work(PageContext& ctx, std::uint64_t units) {
  return take_page_budget(ctx, ctx.shading_work, ctx.shading_work_warned, units,
                          kPageShadingWorkBudget, "单页渐变函数计算量超过 {}，超出部分的渐变已跳过");
}

std::string shading_number_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  return fmt::format("{}", v);
}

std::optional<double> shading_object_alpha(const GraphicsState& gstate) {
  // The two alphas multiply: 0.5 inside a group of 0.5 gives 0.25.
  const double a = gstate.fill_alpha * gstate.group_alpha;
  if (a < 0.999) return a;
  return std::nullopt;
}

namespace {

// Places the raster that `make_image` builds for the Boundary it is given:
// upright in the Boundary, or through the CTM given.
void place_shading_image(PageContext& ctx, const StBox& boundary, std::optional<CtMatrix> ctm,
                         std::vector<Clip> extra_clips, const auto& make_image) {
  ImageFrame frame = upright_image_frame(boundary);
  if (ctm) {
    // The CTM has to be in the frame before keep_untranslated_turn runs, as that call may move the
    // boundary. From here on, image and clips go by frame.boundary.
    frame.ctm = *ctm;
    keep_untranslated_turn(frame);
  }
  // The image is made before anything is added to the page, so a failure leaves no partial object.
  std::optional<ImageObject> image = make_image(frame.boundary);
  if (!image) return;
  image->props.ctm = frame.ctm;
  image->props.alpha = shading_object_alpha(ctx.gstate);
  image->props.clips = state_clip_list(ctx.gstate, ctx.base_ctm, frame.boundary.x, frame.boundary.y);
  for (Clip& clip : extra_clips) {
    // The extra clips lie relative to `boundary`; a widened one moved its origin.
    shift_path(clip.cmds, frame.boundary.x - boundary.x, frame.boundary.y - boundary.y);
    image->props.clips.push_back(std::move(clip));
  }
  // Every clip lies in the Boundary's space, which the CTM (the raster's
  // unit square) must not move.
  for (Clip& clip : image->props.clips) clip.trans_flag = false;
  push_page_object(ctx, PageObject(std::move(*image)));
}

}  // namespace

void place_shading_raster(PageContext& ctx, std::span<const std::uint8_t> rgba, std::uint32_t width,
                          std::uint32_t height, const StBox& boundary, std::optional<CtMatrix> ctm,
                          std::vector<Clip> extra_clips) {
  place_shading_image(ctx, boundary, ctm, std::move(extra_clips), [&](const StBox& placed) {
    return new_raster_image(ctx, rgba, width, height, placed);
  });
}

void place_opaque_shading_raster(PageContext& ctx, std::span<const std::uint8_t> rgb, std::uint32_t width,
                                 std::uint32_t height, const StBox& boundary, std::optional<CtMatrix> ctm) {
  place_shading_image(ctx, boundary, ctm, {}, [&](const StBox& placed) {
    return new_opaque_raster_image(ctx, rgb, width, height, placed);
  });
}


bool keeps_circles(const CtMatrix& m) {
  const double scale = std::abs(m.a) + std::abs(m.b) + std::abs(m.c) + std::abs(m.d);
  // An all-zero matrix must be refused here: its tolerance would be 0 and both tests below would
  // pass.
  if (!std::isfinite(scale) || !(scale > 0)) return false;
  const double tolerance = 1e-6 * scale;
  // A turn with even scale has a = d and b = -c; a mirrored one has a = -d and b = c. [2 0 0 2]
  // passes the first, [2 0 0 -2] the second, and [2 0 0 3] neither, as its difference of 1 exceeds
  // 5e-6.
  const bool turned = std::abs(m.a - m.d) + std::abs(m.b + m.c) <= tolerance;
  const bool mirrored = std::abs(m.a + m.d) + std::abs(m.b - m.c) <= tolerance;
  return turned || mirrored;
}

void place_radial_raster(PageContext& ctx, const std::array<double, 6>& coords, bool extend_start,
                         bool extend_end, std::span<const ColorSegment> stops, const CtMatrix& m,
                         const StBox& area, std::vector<Clip> extra_clips) {
  // Tested before the budget is touched, so an empty area costs the page nothing.
  if (!std::isfinite(area.w) || !std::isfinite(area.h) || !(area.w > 0) || !(area.h > 0)) return;
  const std::uint32_t width = shading_raster_side(area.w, kShadingRasterCap);
  const std::uint32_t height = shading_raster_side(area.h, kShadingRasterCap);
  if (!take_shading_pixels(ctx, std::uint64_t{width} * height)) return;
  const std::vector<std::uint8_t> rgba =
      rasterize_radial_shading(coords, extend_start, extend_end, stops, m, width, height, area);
  // No CTM is passed: sampling has already applied m, so the pixels lie upright in page space and
  // a matrix here would transform them twice.
  place_shading_raster(ctx, rgba, width, height, area, std::nullopt, std::move(extra_clips));
}

}  // namespace ofd::pdf2ofd
