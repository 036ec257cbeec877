// The raster surface on Cairo. Cairo draws with the identity transform in
// device pixels; our own code does the record checks, the clip masks and
// the image reduction (see pixmap_target.h).
#include "render/raster/pixmap_target.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "render/image/image_decode.h"
#include "render/limits.h"

namespace ofd::render {

namespace {

struct DevElem {
  enum Kind { Move, Line, Quad, Cubic, Close } kind;
  float p[6];
};

// The device path: moves, lines, curves and closes in 32-bit pixels.
// Empty when the path has fewer than two elements or non-finite bounds.
std::vector<DevElem> device_path(const PathGeometry& path, float scale) {
  std::vector<DevElem> out;
  out.reserve(path.segs.size() + 1);
  bool open = false;          // a subpath is open for drawing segments
  float start_x = 0, start_y = 0;  // start of the latest subpath
  auto f = [scale](double v) { return static_cast<float>(v) * scale; };
  auto ensure_open = [&] {
    if (open) return;
    out.push_back({DevElem::Move, {start_x, start_y}});
    open = true;
  };
  for (const PathSeg& s : path.segs) {
    if (const auto* m = std::get_if<seg::MoveTo>(&s)) {
      const float x = f(m->x), y = f(m->y);
      if (!out.empty() && out.back().kind == DevElem::Move)
        out.back() = {DevElem::Move, {x, y}};
      else
        out.push_back({DevElem::Move, {x, y}});
      start_x = x;
      start_y = y;
      open = true;
    } else if (const auto* l = std::get_if<seg::LineTo>(&s)) {
      ensure_open();
      out.push_back({DevElem::Line, {f(l->x), f(l->y)}});
    } else if (const auto* q = std::get_if<seg::QuadTo>(&s)) {
      ensure_open();
      out.push_back({DevElem::Quad, {f(q->x1), f(q->y1), f(q->x), f(q->y)}});
    } else if (const auto* c = std::get_if<seg::CubicTo>(&s)) {
      ensure_open();
      out.push_back({DevElem::Cubic, {f(c->x1), f(c->y1), f(c->x2), f(c->y2), f(c->x), f(c->y)}});
    } else {
      // A close right after a close, or before anything, adds nothing.
      if (!out.empty() && out.back().kind != DevElem::Close) out.push_back({DevElem::Close, {}});
      open = false;
    }
  }
  if (out.size() < 2) return {};
  for (const DevElem& e : out) {
    const int n = e.kind == DevElem::Quad ? 4 : e.kind == DevElem::Cubic ? 6 : e.kind == DevElem::Close ? 0 : 2;
    for (int i = 0; i < n; ++i)
      if (!std::isfinite(e.p[i])) return {};
  }
  return out;
}

// Cairo keeps coordinates in 24.8 fixed point; beyond about 8 million pixels
// they wrap around. Points are held well inside that range.
constexpr float kCoordLimit = 4.0e6f;
double held(float v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }

void emit_path(cairo_t* cr, const std::vector<DevElem>& path) {
  cairo_new_path(cr);
  double cx = 0, cy = 0;
  for (const DevElem& e : path) {
    switch (e.kind) {
      case DevElem::Move:
        cx = held(e.p[0]);
        cy = held(e.p[1]);
        cairo_move_to(cr, cx, cy);
        break;
      case DevElem::Line:
        cx = held(e.p[0]);
        cy = held(e.p[1]);
        cairo_line_to(cr, cx, cy);
        break;
      case DevElem::Quad: {
        // A quadratic is the cubic with controls 2/3 of the way to its
        // control point.
        const double qx = held(e.p[0]), qy = held(e.p[1]);
        const double x = held(e.p[2]), y = held(e.p[3]);
        cairo_curve_to(cr, cx + 2.0 / 3.0 * (qx - cx), cy + 2.0 / 3.0 * (qy - cy),
                       x + 2.0 / 3.0 * (qx - x), y + 2.0 / 3.0 * (qy - y), x, y);
        cx = x;
        cy = y;
        break;
      }
      case DevElem::Cubic:
        cairo_curve_to(cr, held(e.p[0]), held(e.p[1]), held(e.p[2]), held(e.p[3]), held(e.p[4]),
                       held(e.p[5]));
        cx = held(e.p[4]);
        cy = held(e.p[5]);
        break;
      case DevElem::Close:
        cairo_close_path(cr);
        break;
    }
  }
}

bool unit_range(float v) { return v >= 0.0f && v <= 1.0f; }  // NaN fails
bool valid_color(const Rgba& c) {
  return unit_range(c.r) && unit_range(c.g) && unit_range(c.b) && unit_range(c.a);
}

constexpr Rgba kOpaqueBlack{0, 0, 0, 1};

}  // namespace

// ---- construction ------------------------------------------------------------

std::optional<PixmapTarget> PixmapTarget::create(std::uint32_t w, std::uint32_t h, float scale,
                                                 bool white) {
  if (w == 0 || h == 0 || w > kMaxPixmapWidth) return std::nullopt;
  if (h > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) return std::nullopt;
  PixmapTarget t;
  t.width_ = w;
  t.height_ = h;
  t.scale_ = scale;
  t.surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w),
                                              static_cast<int>(h)));
  if (cairo_surface_status(t.surface_.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  t.scratch_.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(w),
                                              static_cast<int>(h)));
  if (cairo_surface_status(t.scratch_.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  t.cr_.reset(cairo_create(t.surface_.get()));
  t.scratch_cr_.reset(cairo_create(t.scratch_.get()));
  if (cairo_status(t.cr_.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_status(t.scratch_cr_.get()) != CAIRO_STATUS_SUCCESS)
    return std::nullopt;
  if (white) {
    cairo_set_source_rgb(t.cr_.get(), 1, 1, 1);
    cairo_paint(t.cr_.get());
  }
  cairo_set_antialias(t.cr_.get(), CAIRO_ANTIALIAS_DEFAULT);
  return t;
}

std::optional<PixmapTarget> new_pixmap_target(std::uint32_t width, std::uint32_t height,
                                              float scale) {
  return PixmapTarget::create(width, height, scale, true);
}

std::optional<PixmapTarget> new_transparent_pixmap_target(std::uint32_t width,
                                                          std::uint32_t height, float scale) {
  return PixmapTarget::create(width, height, scale, false);
}

Pixmap PixmapTarget::canvas() const { return detail::pixmap_from_cairo(surface_.get()); }

ImageData PixmapTarget::canvas_image() const { return image_from_premultiplied(canvas()); }

std::expected<std::vector<std::uint8_t>, std::string> PixmapTarget::encode_png(
    PngRowFilter filter) const {
  cairo_surface_t* surface = surface_.get();
  cairo_surface_flush(surface);
  const unsigned char* base = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  if (!base) return std::unexpected(std::string("画布尺寸与像素数据不符"));
  return encode_rgba_png_rows(
      width_, height_,
      [&](std::uint32_t y, std::span<std::uint8_t> out) {
        detail::rgba_row_from_cairo(reinterpret_cast<const std::uint32_t*>(base + std::size_t(y) * stride),
                                    width_, out.data());
        unpremultiply_rgba(out);
      },
      filter);
}

// ---- state -----------------------------------------------------------------------

void PixmapTarget::save_state() { clip_stack_.push_back(clip_); }

void PixmapTarget::restore_state() {
  if (clip_stack_.empty()) {
    clip_.reset();
    return;
  }
  clip_ = std::move(clip_stack_.back());
  clip_stack_.pop_back();
}

PixmapTarget::DeviceBox PixmapTarget::pixel_box(double x0, double y0, double x1, double y1) const {
  const int w = static_cast<int>(width_), h = static_cast<int>(height_);
  auto lo = [](double v, int limit) {
    if (!(v > 0)) return 0;
    return static_cast<int>(std::min<double>(std::floor(v) - 1, limit));
  };
  auto hi = [](double v, int limit) {
    if (!(v < limit)) return limit;
    return static_cast<int>(std::max<double>(std::ceil(v) + 1, 0));
  };
  DeviceBox b{std::max(0, lo(x0, w)), std::max(0, lo(y0, h)), hi(x1, w), hi(y1, h)};
  b.x1 = std::min(b.x1, w);
  b.y1 = std::min(b.y1, h);
  return b;
}

void PixmapTarget::clip_path(const PathGeometry& path) {
  const std::vector<DevElem> dev = device_path(path, scale_);
  if (dev.empty()) return;
  cairo_t* scr = scratch_cr_.get();
  emit_path(scr, dev);
  double ex0, ey0, ex1, ey1;
  cairo_path_extents(scr, &ex0, &ey0, &ex1, &ey1);
  DeviceBox nb = pixel_box(ex0, ey0, ex1, ey1);
  if (nb.empty()) nb = {0, 0, 0, 0};

  // The scratch surface is all zero outside a clip call: fill the path in
  // opaque white, read its coverage in the box, and zero the box again.
  cairo_set_fill_rule(scr, path.even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgba(scr, 1, 1, 1, 1);
  cairo_fill(scr);
  cairo_surface_flush(scratch_.get());
  unsigned char* cov = cairo_image_surface_get_data(scratch_.get());
  const int cstride = cairo_image_surface_get_stride(scratch_.get());

  // The new mask covers the intersection of the old box (when clipped
  // already) and the path's box; inside it each byte is the smaller of the
  // old coverage and the path's.
  DeviceBox box = nb;
  if (clip_)
    box = {std::max(clip_->x0, nb.x0), std::max(clip_->y0, nb.y0), std::min(clip_->x1, nb.x1),
           std::min(clip_->y1, nb.y1)};
  auto mask = std::make_shared<ClipMask>();
  if (!box.empty()) {
    mask->x0 = box.x0;
    mask->y0 = box.y0;
    mask->x1 = box.x1;
    mask->y1 = box.y1;
    mask->stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, box.x1 - box.x0);
    mask->bytes.assign(std::size_t(mask->stride) * std::size_t(box.y1 - box.y0), 0);
    for (int y = box.y0; y < box.y1; ++y) {
      std::uint8_t* row = mask->bytes.data() + std::size_t(y - box.y0) * mask->stride;
      const unsigned char* crow = cov + std::size_t(y) * cstride;
      if (!clip_) {
        std::memcpy(row, crow + box.x0, std::size_t(box.x1 - box.x0));
        continue;
      }
      for (int x = box.x0; x < box.x1; ++x) row[x - box.x0] = std::min(clip_->coverage(x, y), crow[x]);
    }
  }
  for (int y = nb.y0; y < nb.y1; ++y)
    std::memset(cov + std::size_t(y) * cstride + nb.x0, 0, std::size_t(nb.x1 - nb.x0));
  cairo_surface_mark_dirty(scratch_.get());
  clip_ = std::move(mask);
}

// ---- painting ------------------------------------------------------------------------

PixmapTarget::DeviceBox PixmapTarget::clip_bounds(DeviceBox box) const {
  box.x0 = std::max(box.x0, 0);
  box.y0 = std::max(box.y0, 0);
  box.x1 = std::min(box.x1, static_cast<int>(width_));
  box.y1 = std::min(box.y1, static_cast<int>(height_));
  if (clip_) {
    box.x0 = std::max(box.x0, clip_->x0);
    box.y0 = std::max(box.y0, clip_->y0);
    box.x1 = std::min(box.x1, clip_->x1);
    box.y1 = std::min(box.y1, clip_->y1);
  }
  return box;
}

template <typename Draw>
void PixmapTarget::under_clip(DeviceBox box, Draw&& draw) {
  box = clip_bounds(box);
  if (box.empty()) return;
  cairo_t* cr = cr_.get();
  cairo_save(cr);
  cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
  cairo_clip(cr);
  if (!clip_) {
    draw(cr);
    cairo_restore(cr);
    return;
  }
  cairo_push_group(cr);
  draw(cr);
  cairo_pop_group_to_source(cr);
  detail::CairoSurface mask(cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(clip_->bytes.data()), CAIRO_FORMAT_A8, clip_->x1 - clip_->x0,
      clip_->y1 - clip_->y0, clip_->stride));
  cairo_mask_surface(cr, mask.get(), clip_->x0, clip_->y0);
  cairo_restore(cr);
}

std::vector<GradientStop> device_stops(const std::vector<GradientStop>& stops) {
  if (stops.empty()) return {{0, kOpaqueBlack}, {1, kOpaqueBlack}};
  std::vector<GradientStop> out;
  out.reserve(stops.size() + 1);
  for (const GradientStop& s : stops) {
    // std::clamp keeps NaN as NaN; it becomes 0 after the sort.
    const float pos = s.pos < 0 ? 0.0f : s.pos > 1 ? 1.0f : s.pos;
    out.push_back({pos, valid_color(s.color) ? s.color : kOpaqueBlack});
  }
  if (out.size() > 1)
    std::stable_sort(out.begin(), out.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.pos < b.pos; });
  for (GradientStop& s : out) s.pos = std::isfinite(s.pos) ? std::clamp(s.pos, 0.0f, 1.0f) : 0.0f;
  if (out.size() == 1) out.push_back(out.front());
  return out;
}

namespace {

void add_stops(cairo_pattern_t* pattern, const std::vector<GradientStop>& stops) {
  for (const GradientStop& s : device_stops(stops))
    cairo_pattern_add_color_stop_rgba(pattern, s.pos, s.color.r, s.color.g, s.color.b, s.color.a);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
}

}  // namespace

void PixmapTarget::set_source(const Paint& p) {
  cairo_t* cr = cr_.get();
  cairo_set_source_rgba(cr, 0, 0, 0, 1);  // the default paint
  const float s = scale_;
  auto dev = [s](double v) { return static_cast<double>(static_cast<float>(v) * s); };
  if (const auto* solid = std::get_if<paint::Solid>(&p)) {
    if (valid_color(solid->color))
      cairo_set_source_rgba(cr, solid->color.r, solid->color.g, solid->color.b, solid->color.a);
  } else if (const auto* lin = std::get_if<paint::Linear>(&p)) {
    detail::CairoPattern pat(cairo_pattern_create_linear(dev(lin->start.first), dev(lin->start.second),
                                                         dev(lin->end.first), dev(lin->end.second)));
    add_stops(pat.get(), lin->stops);
    if (cairo_pattern_status(pat.get()) == CAIRO_STATUS_SUCCESS) cairo_set_source(cr, pat.get());
  } else if (const auto* rad = std::get_if<paint::Radial>(&p)) {
    const double r = dev(rad->radius);
    if (r > 1.0 / 4096 && std::isfinite(r)) {
      detail::CairoPattern pat(cairo_pattern_create_radial(dev(rad->start.first), dev(rad->start.second), 0,
                                                           dev(rad->end.first), dev(rad->end.second), r));
      add_stops(pat.get(), rad->stops);
      if (cairo_pattern_status(pat.get()) == CAIRO_STATUS_SUCCESS) cairo_set_source(cr, pat.get());
    }
  } else if (const auto* tile = std::get_if<paint::Pattern>(&p)) {
    std::shared_ptr<const Pixmap> pixmap = tile->tile ? image_pixmap(*tile->tile) : nullptr;
    if (!pixmap) return;
    const float alpha = tile->alpha >= 0 && tile->alpha <= 1 ? tile->alpha : tile->alpha > 1 ? 1.0f : 0.0f;
    if (pixmap != tile_pixmap_ || alpha != tile_alpha_ || !tile_surface_) {
      tile_surface_ = detail::cairo_from_pixmap(*pixmap, alpha);
      tile_pixmap_ = pixmap;
      tile_alpha_ = alpha;
    }
    if (!tile_surface_) return;
    const CtMatrix& m = tile->ctm;
    cairo_matrix_t to_device;
    cairo_matrix_init(&to_device, m.a, m.b, m.c, m.d, s * m.e, s * m.f);
    if (cairo_matrix_invert(&to_device) != CAIRO_STATUS_SUCCESS) {
      // A tile squashed to nothing covers nothing.
      cairo_set_source_rgba(cr, 0, 0, 0, 0);
      return;
    }
    detail::CairoPattern pat(cairo_pattern_create_for_surface(tile_surface_.get()));
    cairo_pattern_set_extend(pat.get(), CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pat.get(), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_matrix(pat.get(), &to_device);
    cairo_set_source(cr, pat.get());
  }
  // PatternRef: an untiled pattern paints the default black.
}

void PixmapTarget::fill_path(const PathGeometry& path, const Paint& p) {
  const std::vector<DevElem> dev = device_path(path, scale_);
  if (dev.empty()) return;
  cairo_t* cr = cr_.get();
  emit_path(cr, dev);
  double x0, y0, x1, y1;
  cairo_path_extents(cr, &x0, &y0, &x1, &y1);
  cairo_new_path(cr);
  under_clip(pixel_box(x0, y0, x1, y1), [&](cairo_t* c) {
    set_source(p);
    emit_path(c, dev);
    cairo_set_fill_rule(c, path.even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(c);
  });
}

bool dash_is_usable(const std::vector<double>& dash, double phase) {
  if (dash.size() < 2 || dash.size() % 2 != 0 || !std::isfinite(phase)) return false;
  double total = 0;
  for (double d : dash) {
    if (!(d >= 0)) return false;
    total += d;
  }
  return total > 0 && std::isfinite(total);
}

void PixmapTarget::stroke_path(const PathGeometry& path, const Paint& p, const StrokeStyle& style) {
  const std::vector<DevElem> dev = device_path(path, scale_);
  if (dev.empty()) return;
  cairo_t* cr = cr_.get();
  const double width = static_cast<float>(style.width) * scale_;
  if (!(width > 0) || !std::isfinite(width)) return;
  std::vector<double> dash;
  double phase = static_cast<float>(style.dash_offset) * scale_;
  for (double d : style.dash) dash.push_back(static_cast<float>(d) * scale_);
  const bool dashed = !dash.empty() && dash_is_usable(dash, phase);
  auto setup = [&](cairo_t* c) {
    cairo_set_line_width(c, width);
    cairo_set_miter_limit(c, std::isfinite(style.miter_limit) ? style.miter_limit : 10.0);
    cairo_set_line_cap(c, style.cap == 1   ? CAIRO_LINE_CAP_ROUND
                          : style.cap == 2 ? CAIRO_LINE_CAP_SQUARE
                                           : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(c, style.join == 1   ? CAIRO_LINE_JOIN_ROUND
                           : style.join == 2 ? CAIRO_LINE_JOIN_BEVEL
                                             : CAIRO_LINE_JOIN_MITER);
    if (dashed)
      cairo_set_dash(c, dash.data(), static_cast<int>(dash.size()), phase);
    else
      cairo_set_dash(c, nullptr, 0, 0);
  };
  cairo_save(cr);
  setup(cr);
  emit_path(cr, dev);
  double x0, y0, x1, y1;
  cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
  cairo_new_path(cr);
  cairo_restore(cr);
  under_clip(pixel_box(x0, y0, x1, y1), [&](cairo_t* c) {
    set_source(p);
    setup(c);
    emit_path(c, dev);
    cairo_stroke(c);
  });
}

// ---- images ----------------------------------------------------------------------------

namespace {

// Rounds half away from zero into 0..4294967295.
std::uint32_t round_pixels(double v) {
  if (!(v > 0)) return 0;
  const double r = std::round(v);
  return r >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(r);
}

// The image box-filtered down when the canvas shows it at fewer pixels
// (w x h, rounded) than it has; none when it is drawn as it is.
std::optional<ImageData> reduced_for_canvas(const ImageData& image, double w, double h) {
  const std::uint32_t tw = round_pixels(w), th = round_pixels(h);
  if (tw < image.width || th < image.height) return resample_image(image, tw, th);
  return std::nullopt;
}

}  // namespace

void PixmapTarget::paint_image(const ImageData& image, const cairo_matrix_t& image_to_device,
                               DeviceBox box) {
  std::shared_ptr<const Pixmap> pixmap = image_pixmap(image);
  if (!pixmap) return;
  cairo_matrix_t inverse = image_to_device;
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return;
  detail::CairoSurface surface = detail::cairo_from_pixmap(*pixmap);
  if (!surface) return;
  under_clip(box, [&](cairo_t* c) {
    detail::CairoPattern pat(cairo_pattern_create_for_surface(surface.get()));
    cairo_pattern_set_filter(pat.get(), CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pat.get(), CAIRO_EXTEND_NONE);
    cairo_pattern_set_matrix(pat.get(), &inverse);
    cairo_set_source(c, pat.get());
    cairo_paint(c);
  });
}

void PixmapTarget::draw_image(const ImageData& image, const StBox& rect,
                              std::optional<std::span<const std::uint8_t>>,
                              const std::optional<CtMatrix>& ctm) {
  if (image.width == 0 || image.height == 0) return;
  StBox box = rect;
  const ImagePlacement placement = image_placement(ctm, &box);
  if (placement != ImagePlacement::General) {
    const float wp = static_cast<float>(box.w) * scale_;
    const float hp = static_cast<float>(box.h) * scale_;
    if (!(wp > 0) || !(hp > 0)) return;
    const std::optional<ImageData> reduced = reduced_for_canvas(image, wp, hp);
    const ImageData& drawn = reduced ? *reduced : image;
    const double x = static_cast<float>(box.x) * scale_;
    const double y = static_cast<float>(box.y) * scale_;
    cairo_matrix_t m;
    cairo_matrix_init(&m, double(wp) / drawn.width, 0, 0, double(hp) / drawn.height, x, y);
    paint_image(drawn, m, pixel_box(x, y, x + wp, y + hp));
    return;
  }
  const CtMatrix& m = *ctm;
  auto finite = [](double v) {
    return std::clamp(v, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
  };
  const double xs[4] = {m.e, m.a + m.e, m.c + m.e, m.a + m.c + m.e};
  const double ys[4] = {m.f, m.b + m.f, m.d + m.f, m.b + m.d + m.f};
  double minx = finite(xs[0]), maxx = minx, miny = finite(ys[0]), maxy = miny;
  for (int i = 1; i < 4; ++i) {
    minx = std::min(minx, finite(xs[i]));
    maxx = std::max(maxx, finite(xs[i]));
    miny = std::min(miny, finite(ys[i]));
    maxy = std::max(maxy, finite(ys[i]));
  }
  const double s = scale_;
  const double bw = (maxx - minx) * s, bh = (maxy - miny) * s;
  if (!(bw > 0) || !(bh > 0)) return;
  const std::optional<ImageData> reduced = reduced_for_canvas(image, bw, bh);
  const ImageData& drawn = reduced ? *reduced : image;
  const double w = drawn.width, h = drawn.height;
  cairo_matrix_t to_device;
  cairo_matrix_init(&to_device, s * m.a / w, s * m.b / w, s * m.c / h, s * m.d / h, s * m.e,
                    s * m.f);
  paint_image(drawn, to_device, pixel_box(minx * s, miny * s, maxx * s, maxy * s));
}

bool PixmapTarget::draw_glyph_run(const GlyphRun&) { return false; }

}  // namespace ofd::render
