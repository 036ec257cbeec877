// The raster surface on Cairo. Cairo draws with the identity transform in
// device pixels; our own code does the record checks, the clip masks and
// the image reduction (see pixmap_target.h).
#include "render/raster/pixmap_target.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "render/image/image_decode.h"
#include "render/limits.h"

namespace ofd::render {

namespace detail {

// One element of a path in device pixels; unused coordinates are zero.
struct DevElem {
  enum Kind { Move, Line, Quad, Cubic, Close } kind;
  float p[6];
};

}  // namespace detail

namespace {

using detail::DevElem;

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

// ---- clip masks ----------------------------------------------------------------

namespace detail {

// What is known of a clip tile's pixels inside the clip's box.
enum class TileState : std::uint8_t { Unknown, Outside, Inside, Partial };

}  // namespace detail

namespace {

using detail::TileState;

// Side of the square tiles a clip's coverage is computed in.
constexpr int kClipTile = 64;
constexpr std::size_t kClipTileBytes = std::size_t{kClipTile} * kClipTile;

// Clips of at most this many pixels in their box are computed whole.
constexpr std::int64_t kWholeClipPixels = 16 * kClipTile * kClipTile;

// Pixels drawn beyond the tiles being computed (see compute_tiles): the
// pixels that Cairo covers differently next to its clip's edge lie within
// two of it; eight leave room.
constexpr int kClipMargin = 8;

int tile_of(int pixel) { return pixel / kClipTile; }

// Whether coverage bytes seen so far are any of them non-zero, and all of
// them 255, eight bytes at a time.
struct CoverageSummary {
  std::uint64_t any = 0, all = ~std::uint64_t{0};
  void add(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      any |= w;
      all &= w;
    }
    for (; i < n; ++i) {
      any |= p[i];
      all &= 0xFFFFFFFFFFFFFF00ull | p[i];
    }
  }
  bool none() const { return any == 0; }
  bool all_covered() const { return all == ~std::uint64_t{0}; }
};

}  // namespace

struct ClipMask {
  std::shared_ptr<ClipMask> outer;  // the clip this one narrows, or none
  std::vector<DevElem> path;
  bool even_odd = false;
  // The pixel box outside which the coverage is 0: the path's pixel box
  // (px0..px1, py0..py1) within the outer clip's.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int px0 = 0, py0 = 0, px1 = 0, py1 = 0;
  // The tiles meeting the box, row by row from tile (tx0, ty0). A tile's
  // state speaks of its pixels inside the box; a partial tile keeps all
  // kClipTileBytes bytes, those outside the box 0.
  int tx0 = 0, ty0 = 0, tiles_w = 0, tiles_h = 0;
  std::vector<TileState> state;
  std::vector<std::unique_ptr<std::uint8_t[]>> bytes;

  std::size_t index(int tx, int ty) const {
    return std::size_t(ty - ty0) * std::size_t(tiles_w) + std::size_t(tx - tx0);
  }
};

// ---- construction ------------------------------------------------------------

namespace {

// The word whose bytes in memory are an ARGB32 pixel's R, G, B, then 0.
std::uint32_t rgb_bytes_first(std::uint32_t argb) {
  if constexpr (std::endian::native == std::endian::little) return std::byteswap(argb) >> 8;
  return argb << 8;
}

}  // namespace

namespace {

#ifdef __linux__
// A canvas of this many bytes and more gets memory of its own (below).
constexpr std::size_t kOwnCanvasBytes = std::size_t{4} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

void free_canvas_bytes(void* bytes) { std::free(bytes); }

// An ARGB32 surface over memory of our own, every byte `fill`, in
// transparent huge pages where the system hands them out on request: a page
// at 200 dpi is 16 MB, four thousand page faults in small pages, which in a
// fresh process cost more than drawing a page of text. Null when the memory
// is not had; the caller then lets cairo allocate.
cairo_surface_t* canvas_in_huge_pages(int w, int h, std::uint8_t fill) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  if (stride <= 0) return nullptr;
  const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(h);
  if (size < kOwnCanvasBytes) return nullptr;
  const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* bytes = std::aligned_alloc(kHugePage, rounded);
  if (!bytes) return nullptr;
  ::madvise(bytes, rounded, MADV_HUGEPAGE);  // a hint: small pages serve as well
  std::memset(bytes, fill, size);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(bytes),
                                                                 CAIRO_FORMAT_ARGB32, w, h, stride);
  static cairo_user_data_key_t owner;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &owner, bytes, free_canvas_bytes) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    std::free(bytes);
    return nullptr;
  }
  return surface;
}
#endif

}  // namespace

std::optional<PixmapTarget> PixmapTarget::create(std::uint32_t w, std::uint32_t h, float scale,
                                                 bool white) {
  if (w == 0 || h == 0 || w > kMaxPixmapWidth) return std::nullopt;
  if (h > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) return std::nullopt;
  PixmapTarget t;
  t.width_ = w;
  t.height_ = h;
  t.scale_ = scale;
  // Opaque white is all bytes 255 in premultiplied ARGB32, transparent all 0.
  bool filled = false;
#ifdef __linux__
  if (cairo_surface_t* own = canvas_in_huge_pages(static_cast<int>(w), static_cast<int>(h), white ? 0xFF : 0)) {
    t.surface_.reset(own);
    filled = true;
  }
#endif
  if (!filled)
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
  if (white && !filled) {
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
  // Reads only the surface: safe to call from several threads at once.
  const auto row = [&](std::uint32_t y, std::span<std::uint8_t> out) {
    detail::rgba_row_from_cairo(reinterpret_cast<const std::uint32_t*>(base + std::size_t(y) * stride), width_,
                                out.data());
    unpremultiply_rgba(out);
  };
  if (filter == PngRowFilter::Up) {
    // A canvas without a pixel short of opaque (every preview on white, as
    // a rule) needs no alpha channel: a quarter fewer bytes to filter and
    // deflate, the same pixels once decoded. Its premultiplied colour is
    // its straight colour. One whose pixels are all grey as well (a page
    // of black text and lines, half the sample files' first pages) needs
    // one byte a pixel.
    // Two pixels a 64-bit word: alpha in the top byte of each half; red
    // against green and green against blue in the low two bytes of each
    // half of the word against itself shifted by a byte.
    constexpr std::uint64_t kAlphas = 0xFF000000FF000000u, kColourPairs = 0x0000FFFF0000FFFFu;
    bool opaque = true, grey = true;
    for (std::uint32_t y = 0; y < height_ && opaque; ++y) {
      const unsigned char* row_bytes = base + std::size_t(y) * stride;
      std::uint64_t all = ~std::uint64_t{0}, unlike = 0;
      std::uint32_t x = 0;
      for (; x + 2 <= width_; x += 2) {
        std::uint64_t two;
        std::memcpy(&two, row_bytes + std::size_t{x} * 4, 8);
        all &= two;
        unlike |= two ^ (two >> 8);
      }
      if (x < width_) {
        std::uint32_t last;
        std::memcpy(&last, row_bytes + std::size_t{x} * 4, 4);
        all &= last | 0xFFFFFFFF00000000u;
        unlike |= (last ^ (last >> 8)) & 0xFFFFu;
      }
      opaque = (all & kAlphas) == kAlphas;
      grey = grey && (unlike & kColourPairs) == 0;
    }
    if (opaque && grey)
      return encode_grey_png_up_rows_parallel(width_, height_, [&](std::uint32_t y, std::span<std::uint8_t> out) {
        const auto* words = reinterpret_cast<const std::uint32_t*>(base + std::size_t(y) * stride);
        std::uint8_t* o = out.data();
        for (std::uint32_t x = 0; x < width_; ++x) o[x] = static_cast<std::uint8_t>(words[x]);
      });
    if (opaque)
      return encode_rgb_png_up_rows_parallel(width_, height_, [&](std::uint32_t y, std::span<std::uint8_t> out) {
        const auto* words = reinterpret_cast<const std::uint32_t*>(base + std::size_t(y) * stride);
        std::uint8_t* o = out.data();
        // Four bytes a pixel, its R, G, B and a zero the next pixel
        // overwrites; the last pixel byte by byte, inside the row.
        const std::uint32_t n = width_ - 1;
        for (std::uint32_t x = 0; x < n; ++x, o += 3) {
          const std::uint32_t rgb = rgb_bytes_first(words[x]);
          std::memcpy(o, &rgb, 4);
        }
        const std::uint32_t p = words[n];
        o[0] = static_cast<std::uint8_t>(p >> 16);
        o[1] = static_cast<std::uint8_t>(p >> 8);
        o[2] = static_cast<std::uint8_t>(p);
      });
    return encode_rgba_png_up_rows_parallel(width_, height_, row);
  }
  return encode_rgba_png_rows(width_, height_, row, filter);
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
  std::vector<DevElem> dev = device_path(path, scale_);
  if (dev.empty()) return;
  // The same path over the same outer clip is the same mask.
  for (auto it = recent_clips_.begin(); it != recent_clips_.end(); ++it) {
    const ClipMask& m = **it;
    if (m.outer != clip_ || m.even_odd != path.even_odd || m.path.size() != dev.size() ||
        std::memcmp(m.path.data(), dev.data(), dev.size() * sizeof(DevElem)) != 0)
      continue;
    std::rotate(recent_clips_.begin(), it, it + 1);
    clip_ = recent_clips_.front();
    return;
  }
  // The points' bounds hold the path (its curves stay within their
  // control points).
  double ex0 = held(dev[0].p[0]), ey0 = held(dev[0].p[1]), ex1 = ex0, ey1 = ey0;
  for (const DevElem& e : dev) {
    const int n = e.kind == DevElem::Quad ? 4 : e.kind == DevElem::Cubic ? 6 : e.kind == DevElem::Close ? 0 : 2;
    for (int k = 0; k < n; k += 2) {
      ex0 = std::min<double>(ex0, held(e.p[k]));
      ex1 = std::max<double>(ex1, held(e.p[k]));
      ey0 = std::min<double>(ey0, held(e.p[k + 1]));
      ey1 = std::max<double>(ey1, held(e.p[k + 1]));
    }
  }
  DeviceBox box = pixel_box(ex0, ey0, ex1, ey1);
  const DeviceBox own = box;
  if (clip_)
    box = {std::max(clip_->x0, box.x0), std::max(clip_->y0, box.y0), std::min(clip_->x1, box.x1),
           std::min(clip_->y1, box.y1)};
  auto mask = std::make_shared<ClipMask>();
  mask->outer = clip_;
  mask->path = std::move(dev);
  mask->even_odd = path.even_odd;
  mask->px0 = own.x0;
  mask->py0 = own.y0;
  mask->px1 = own.x1;
  mask->py1 = own.y1;
  if (!box.empty()) {
    mask->x0 = box.x0;
    mask->y0 = box.y0;
    mask->x1 = box.x1;
    mask->y1 = box.y1;
    mask->tx0 = tile_of(box.x0);
    mask->ty0 = tile_of(box.y0);
    mask->tiles_w = tile_of(box.x1 - 1) - mask->tx0 + 1;
    mask->tiles_h = tile_of(box.y1 - 1) - mask->ty0 + 1;
    const std::size_t tiles = std::size_t(mask->tiles_w) * std::size_t(mask->tiles_h);
    mask->state.assign(tiles, TileState::Unknown);
    mask->bytes.resize(tiles);
  }
  recent_clips_.insert(recent_clips_.begin(), mask);
  if (recent_clips_.size() > kReusedClipMasks) recent_clips_.pop_back();
  clip_ = std::move(mask);
}

void PixmapTarget::compute_tiles(ClipMask& m, DeviceBox box) {
  box = {std::max(box.x0, m.x0), std::max(box.y0, m.y0), std::min(box.x1, m.x1), std::min(box.y1, m.y1)};
  if (box.empty()) return;
  // A small clip (one around its own object) is computed whole at its
  // first use: its object draws inside it, glyph after glyph, and one pass
  // of the path costs less than one per tile.
  if (std::int64_t(m.x1 - m.x0) * (m.y1 - m.y0) <= kWholeClipPixels) box = {m.x0, m.y0, m.x1, m.y1};
  const int ax = tile_of(box.x0), bx = tile_of(box.x1 - 1);
  const int ay = tile_of(box.y0), by = tile_of(box.y1 - 1);
  auto tile_box = [&](int tx, int ty) {
    return DeviceBox{std::max(tx * kClipTile, m.x0), std::max(ty * kClipTile, m.y0),
                     std::min((tx + 1) * kClipTile, m.x1), std::min((ty + 1) * kClipTile, m.y1)};
  };
  bool unknown = false;
  for (int ty = ay; ty <= by && !unknown; ++ty)
    for (int tx = ax; tx <= bx && !unknown; ++tx) unknown = m.state[m.index(tx, ty)] == TileState::Unknown;
  if (!unknown) return;
  // The outer clip first: where it covers nothing, neither does this one,
  // and the path need not be drawn there.
  ClipMask* outer = m.outer.get();
  if (outer) compute_tiles(*outer, {tile_box(ax, ay).x0, tile_box(ax, ay).y0, tile_box(bx, by).x1, tile_box(bx, by).y1});
  DeviceBox hull{0, 0, 0, 0};
  for (int ty = ay; ty <= by; ++ty)
    for (int tx = ax; tx <= bx; ++tx) {
      TileState& st = m.state[m.index(tx, ty)];
      if (st != TileState::Unknown) continue;
      if (outer && outer->state[outer->index(tx, ty)] == TileState::Outside) {
        st = TileState::Outside;
        continue;
      }
      const DeviceBox t = tile_box(tx, ty);
      hull = hull.empty() ? t
                          : DeviceBox{std::min(hull.x0, t.x0), std::min(hull.y0, t.y0), std::max(hull.x1, t.x1),
                                      std::max(hull.y1, t.y1)};
    }
  if (hull.empty()) return;

  // The path's coverage inside the hull, on the scratch surface (all zero
  // outside a call, zeroed again below). Cairo's coverage of the pixels
  // next to the edge of its clip differs from what it gives them unclipped,
  // so the path is drawn a margin beyond the hull and the margin dropped.
  const DeviceBox drawn{std::max(hull.x0 - kClipMargin, 0), std::max(hull.y0 - kClipMargin, 0),
                        std::min(hull.x1 + kClipMargin, static_cast<int>(width_)),
                        std::min(hull.y1 + kClipMargin, static_cast<int>(height_))};
  // A path that lies inside that area whole (a clip around one object)
  // is drawn without Cairo's clip, which would cost more than it saves.
  const bool whole = drawn.x0 <= m.px0 && drawn.y0 <= m.py0 && drawn.x1 >= m.px1 && drawn.y1 >= m.py1;
  cairo_t* scr = scratch_cr_.get();
  cairo_save(scr);
  if (!whole) {
    cairo_rectangle(scr, drawn.x0, drawn.y0, drawn.x1 - drawn.x0, drawn.y1 - drawn.y0);
    cairo_clip(scr);
  }
  emit_path(scr, m.path);
  cairo_set_fill_rule(scr, m.even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgba(scr, 1, 1, 1, 1);
  cairo_fill(scr);
  cairo_restore(scr);
  cairo_surface_flush(scratch_.get());
  unsigned char* cov = cairo_image_surface_get_data(scratch_.get());
  const int cstride = cairo_image_surface_get_stride(scratch_.get());

  for (int ty = ay; ty <= by; ++ty)
    for (int tx = ax; tx <= bx; ++tx) {
      const std::size_t i = m.index(tx, ty);
      if (m.state[i] != TileState::Unknown) continue;
      const DeviceBox t = tile_box(tx, ty);
      const TileState outer_state = outer ? outer->state[outer->index(tx, ty)] : TileState::Inside;
      const std::uint8_t* outer_bytes =
          outer_state == TileState::Partial ? outer->bytes[outer->index(tx, ty)].get() : nullptr;
      // Tile-relative columns of the pixels inside the box; rows likewise.
      const std::size_t c0 = std::size_t(t.x0 - tx * kClipTile), c1 = std::size_t(t.x1 - tx * kClipTile);
      const std::size_t r0 = std::size_t(t.y0 - ty * kClipTile), r1 = std::size_t(t.y1 - ty * kClipTile);
      auto src_row = [&](std::size_t r) {
        return cov + (std::size_t(ty * kClipTile) + r) * std::size_t(cstride) + std::size_t(tx * kClipTile);
      };
      // Whether any pixel is covered and whether all are, first: most
      // tiles are all inside or all outside and keep no bytes.
      CoverageSummary summary;
      std::uint8_t row_min[kClipTile];
      for (std::size_t r = r0; r < r1; ++r) {
        const unsigned char* src = src_row(r) + c0;
        if (outer_bytes) {
          const std::uint8_t* lim = outer_bytes + r * kClipTile + c0;
          for (std::size_t c = 0; c < c1 - c0; ++c) row_min[c] = std::min(src[c], lim[c]);
          src = row_min;
        }
        summary.add(src, c1 - c0);
      }
      clip_pixels_computed_ += std::uint64_t(c1 - c0) * std::uint64_t(r1 - r0);
      if (summary.none()) {
        m.state[i] = TileState::Outside;
      } else if (summary.all_covered()) {
        m.state[i] = TileState::Inside;
      } else {
        m.state[i] = TileState::Partial;
        m.bytes[i] = std::make_unique<std::uint8_t[]>(kClipTileBytes);  // zero outside the box
        std::uint8_t* dst = m.bytes[i].get();
        for (std::size_t r = r0; r < r1; ++r) {
          const unsigned char* src = src_row(r);
          if (!outer_bytes) {
            std::memcpy(dst + r * kClipTile + c0, src + c0, c1 - c0);
            continue;
          }
          const std::uint8_t* lim = outer_bytes + r * kClipTile;
          for (std::size_t c = c0; c < c1; ++c) dst[r * kClipTile + c] = std::min(src[c], lim[c]);
        }
      }
    }
  for (int y = drawn.y0; y < drawn.y1; ++y)
    std::memset(cov + std::size_t(y) * cstride + drawn.x0, 0, std::size_t(drawn.x1 - drawn.x0));
  cairo_surface_mark_dirty(scratch_.get());
}

int PixmapTarget::gather_coverage(const ClipMask& m, DeviceBox box) {
  const int w = box.x1 - box.x0, h = box.y1 - box.y0;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
  mask_bytes_.assign(std::size_t(stride) * std::size_t(h), 0);
  for (int ty = tile_of(box.y0); ty <= tile_of(box.y1 - 1); ++ty)
    for (int tx = tile_of(box.x0); tx <= tile_of(box.x1 - 1); ++tx) {
      const std::size_t i = m.index(tx, ty);
      if (m.state[i] == TileState::Outside) continue;
      const int xa = std::max(box.x0, tx * kClipTile), xb = std::min(box.x1, (tx + 1) * kClipTile);
      const int ya = std::max(box.y0, ty * kClipTile), yb = std::min(box.y1, (ty + 1) * kClipTile);
      for (int y = ya; y < yb; ++y) {
        std::uint8_t* dst = mask_bytes_.data() + std::size_t(y - box.y0) * stride + (xa - box.x0);
        if (m.state[i] == TileState::Inside)
          std::memset(dst, 255, std::size_t(xb - xa));
        else
          std::memcpy(dst, m.bytes[i].get() + std::size_t(y - ty * kClipTile) * kClipTile + (xa - tx * kClipTile),
                      std::size_t(xb - xa));
      }
    }
  return stride;
}

std::uint8_t PixmapTarget::clip_coverage(int x, int y) {
  if (x < 0 || y < 0 || x >= static_cast<int>(width_) || y >= static_cast<int>(height_)) return 0;
  if (!clip_) return 255;
  ClipMask& m = *clip_;
  if (x < m.x0 || x >= m.x1 || y < m.y0 || y >= m.y1) return 0;
  compute_tiles(m, {x, y, x + 1, y + 1});
  const std::size_t i = m.index(tile_of(x), tile_of(y));
  switch (m.state[i]) {
    case TileState::Inside:
      return 255;
    case TileState::Partial:
      return m.bytes[i][std::size_t(y % kClipTile) * kClipTile + std::size_t(x % kClipTile)];
    default:
      return 0;
  }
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
  bool masked = false;
  if (clip_) {
    compute_tiles(*clip_, box);
    bool any_in = false;
    for (int ty = tile_of(box.y0); ty <= tile_of(box.y1 - 1); ++ty)
      for (int tx = tile_of(box.x0); tx <= tile_of(box.x1 - 1); ++tx) {
        const TileState st = clip_->state[clip_->index(tx, ty)];
        any_in = any_in || st != TileState::Outside;
        masked = masked || st != TileState::Inside;
      }
    if (!any_in) return;  // nothing of the box is inside the clip
  }
  cairo_t* cr = cr_.get();
  cairo_save(cr);
  cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
  cairo_clip(cr);
  if (!masked) {
    // No clip, or the box lies wholly inside it.
    draw(cr);
    cairo_restore(cr);
    return;
  }
  const int stride = gather_coverage(*clip_, box);
  cairo_push_group(cr);
  draw(cr);
  cairo_pop_group_to_source(cr);
  detail::CairoSurface mask(cairo_image_surface_create_for_data(
      mask_bytes_.data(), CAIRO_FORMAT_A8, box.x1 - box.x0, box.y1 - box.y0, stride));
  cairo_mask_surface(cr, mask.get(), box.x0, box.y0);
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
  // No line is thinner than one pixel: a hairline (a PDF line of width 0
  // arrives as 0.01 mm) would otherwise cover a few hundredths of a pixel
  // at preview scales and vanish. A glyph outline's stroke only thickens
  // the glyph and keeps its width: widened, small bold text would clog.
  const double device_width = static_cast<float>(style.width) * scale_;
  const double width = style.glyph_outline ? device_width : std::max(device_width, 1.0);
  if (!(style.width > 0) || !std::isfinite(width)) return;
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

// The image as a Cairo surface, box-filtered down when the canvas shows it
// at fewer pixels (w x h, rounded) than it has, as it is otherwise; its
// width and height in `drawn`. A reduced image goes into the surface a row
// at a time; one drawn as it is goes through its premultiplied memo.
detail::CairoSurface image_surface(const ImageData& image, double w, double h,
                                   std::pair<std::uint32_t, std::uint32_t>& drawn) {
  const std::uint32_t tw = round_pixels(w), th = round_pixels(h);
  if (tw < image.width || th < image.height) {
    drawn = {std::clamp<std::uint32_t>(tw, 1, image.width), std::clamp<std::uint32_t>(th, 1, image.height)};
    return detail::cairo_from_reduced_image(image, drawn.first, drawn.second);
  }
  drawn = {image.width, image.height};
  std::shared_ptr<const Pixmap> pixmap = image_pixmap(image);
  if (!pixmap) return nullptr;
  return detail::cairo_from_pixmap(*pixmap);
}

}  // namespace

void PixmapTarget::paint_image(cairo_surface_t* image, const cairo_matrix_t& image_to_device, DeviceBox box) {
  cairo_matrix_t inverse = image_to_device;
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return;
  under_clip(box, [&](cairo_t* c) {
    detail::CairoPattern pat(cairo_pattern_create_for_surface(image));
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
  std::pair<std::uint32_t, std::uint32_t> drawn;
  if (placement != ImagePlacement::General) {
    const float wp = static_cast<float>(box.w) * scale_;
    const float hp = static_cast<float>(box.h) * scale_;
    if (!(wp > 0) || !(hp > 0)) return;
    const detail::CairoSurface surface = image_surface(image, wp, hp, drawn);
    if (!surface) return;
    const double x = static_cast<float>(box.x) * scale_;
    const double y = static_cast<float>(box.y) * scale_;
    cairo_matrix_t m;
    cairo_matrix_init(&m, double(wp) / drawn.first, 0, 0, double(hp) / drawn.second, x, y);
    paint_image(surface.get(), m, pixel_box(x, y, x + wp, y + hp));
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
  // The image is reduced to the pixels its own axes span on the canvas: a
  // turned image's rows run along the page's height, so the box's height
  // would cut columns a quarter turn needs and keep rows it does not.
  const double along_x = std::hypot(finite(m.a), finite(m.b)) * s;
  const double along_y = std::hypot(finite(m.c), finite(m.d)) * s;
  const detail::CairoSurface surface = image_surface(image, along_x, along_y, drawn);
  if (!surface) return;
  const double w = drawn.first, h = drawn.second;
  cairo_matrix_t to_device;
  cairo_matrix_init(&to_device, s * m.a / w, s * m.b / w, s * m.c / h, s * m.d / h, s * m.e,
                    s * m.f);
  paint_image(surface.get(), to_device, pixel_box(minx * s, miny * s, maxx * s, maxy * s));
}

bool PixmapTarget::draw_glyph_run(const GlyphRun&) { return false; }

}  // namespace ofd::render
