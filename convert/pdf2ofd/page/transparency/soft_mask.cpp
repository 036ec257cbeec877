/*
 * Turns content captured under a soft mask into one image whose alpha carries the mask.
 * apply_soft_mask takes the pending capture out of the context, has run_mask_group interpret the
 * mask's form with the context's state set aside, draws mask and content offscreen, and joins them
 * pixel by pixel in combine_soft_mask. The image goes in at the index where the capture began;
 * when a step fails or a limit is met, the captured objects go back there as painted. A mask group
 * may set a mask of its own and so re-enter this code, which is why depth is counted.
 */
#include "convert/pdf2ofd/page/transparency/soft_mask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/overloaded.h"
#include "convert/pdf2ofd/page/color/color_convert.h"
#include "convert/pdf2ofd/page/state/content_apart.h"
#include "convert/pdf2ofd/page/state/content_loop.h"
#include "convert/pdf2ofd/page/state/named_resources.h"
#include "convert/pdf2ofd/page/state/page_build.h"
#include "convert/pdf2ofd/page/transparency/offscreen_raster.h"
#include "core/model/affine.h"
#include "pdf/object/color_space.h"
#include "pdf/object/content_parse.h"
#include "pdf/object/xobject.h"

namespace ofd::pdf2ofd {
namespace {

// Rounds to the nearest byte, so 0.5 becomes 127.5 and then 128.
std::uint8_t mask_unit_byte(double v) {
  const double scaled = std::round(std::clamp(v, 0.0, 1.0) * 255.0);
  return static_cast<std::uint8_t>(scaled > 0 ? scaled : 0);  // NaN gives 0
}

// Moves the captured objects back to where the capture began, so the caller's vector holds
// moved-from objects afterwards. An index past the end appends instead of forming an iterator out
// of range.
void insert_unmasked(PageContext& ctx, std::vector<PageObject>& captured, std::size_t start) {
  const std::size_t at = std::min(start, ctx.objects.size());
  ctx.objects.insert(ctx.objects.begin() + static_cast<std::ptrdiff_t>(at),
                     std::make_move_iterator(captured.begin()),
                     std::make_move_iterator(captured.end()));
}

std::string mask_ref_text(pdf::PlainRef ref) { return fmt::format("{} {} R", ref.id, ref.gen); }

// What running a mask group changes of the context, kept for the content.
struct MaskRunState {
  GraphicsState gstate;
  std::vector<PageObject> objects;
  std::optional<GraphicsState> group_start_state;
  std::size_t group_start_index = 0;
  render::BlendMode group_blend_mode = render::BlendMode::Normal;
  // Only the length is kept: entries the group adds and leaves open are cut off afterwards.
  std::size_t hidden_length = 0;
  std::vector<PathCmd> path;
  std::optional<StPos> current_point;
  std::optional<StPos> subpath_start;
  bool clip_pending = false;
};

// What the mask group's form tells beside its objects.
struct MaskGroupPlace {
  // Listed in order around the box, since inside_quad takes neighbouring corners as edges.
  std::array<StPos, 4> box{};  // the corners of its bounding box in raster pixels
  std::size_t components = 0;  // of its colour space: 1, 3, 4; 0 unknown
};

// The component count of a group's colour space (/CS of its group
// dictionary) by family: gray 1, RGB 3, CMYK 4 (device, CIE-based, ICC
// by N); 0 when absent, unreadable or of another kind.
std::size_t group_space_components(PageContext& ctx, const pdf::FormDict& dict) {
  const pdf::Primitive* cs = dict.group ? pdf::dictionary_get(*dict.group, "CS") : nullptr;
  if (cs == nullptr) return 0;
  const pdf::PdfResult<pdf::ColorSpace> space = pdf::read_color_space_default(*cs, ctx.resolver);
  if (!space) return 0;
  return std::visit(
      base::Overloaded{
          [](const pdf::ColorSpace::DeviceGray&) -> std::size_t { return 1; },
          [](const pdf::ColorSpace::CalGray&) -> std::size_t { return 1; },
          [](const pdf::ColorSpace::DeviceRGB&) -> std::size_t { return 3; },
          [](const pdf::ColorSpace::CalRGB&) -> std::size_t { return 3; },
          [](const pdf::ColorSpace::DeviceCMYK&) -> std::size_t { return 4; },
          [](const pdf::ColorSpace::CalCMYK&) -> std::size_t { return 4; },
          [](const pdf::ColorSpace::IccBased& icc) -> std::size_t {
            // A stream without a value counts as 0, and so does a component number such as 2;
            // backdrop_luminosity then goes by the backdrop's own length.
            const std::uint32_t n = icc.stream.value ? icc.stream->info.components : 0;
            return n == 1 || n == 3 || n == 4 ? n : 0;
          },
          [](const auto&) -> std::size_t { return 0; },
      },
      space->value);
}

// The mask group's objects and place; none (with the warning) when the
// group does not resolve to a form or its content does not decode.
std::optional<std::vector<PageObject>> run_mask_group(PageContext& ctx, const SoftMaskCapture& capture,
                                                      MaskGroupPlace& place) {
  const pdf::PlainRef ref = capture.mask.group;
  // Both failure returns below come before the context is set aside, so the caller can put the
  // content back into an unchanged object list.
  auto xobject = ctx.resolver.resolve<pdf::XObject>(ref);
  const auto* form = xobject ? std::get_if<pdf::FormXObject>(&(*xobject)->value) : nullptr;
  if (form == nullptr) {
    push_warning(ctx.report, WarningKind::BlendApprox, ctx.page_number,
                 fmt::format("软掩码组 {} 无法解析，按无掩码基线渲染", mask_ref_text(ref)));
    return std::nullopt;
  }
  auto ops = pdf::form_xobject_operations(form->stream, ctx.resolver);
  if (!ops) {
    push_warning(ctx.report, WarningKind::BlendApprox, ctx.page_number,
                 fmt::format("软掩码组 {} 内容流解码失败，按无掩码基线渲染: {}", mask_ref_text(ref),
                             pdf::fmt_pdf_read_error(ops.error())));
    return std::nullopt;
  }
  const pdf::FormDict& dict = form->stream.info;

  MaskRunState kept;
  // Copied, not moved: the group runs on the current state with only the fields below replaced.
  kept.gstate = ctx.gstate;
  // Leaves an empty list for the group to paint into; the exchange at the end puts the content's
  // list back and hands out the group's.
  kept.objects = std::exchange(ctx.objects, {});
  kept.group_start_state = std::exchange(ctx.group_start_state, std::nullopt);
  kept.group_start_index = ctx.group_start_index;
  kept.group_blend_mode = ctx.group_blend_mode;
  kept.hidden_length = ctx.hidden_stack.size();
  kept.path = std::exchange(ctx.path, {});
  kept.current_point = std::exchange(ctx.current_point, std::nullopt);
  kept.subpath_start = std::exchange(ctx.subpath_start, std::nullopt);
  kept.clip_pending = std::exchange(ctx.clip_pending, false);
  const std::optional<NamedResourceMaps> own = own_resource_maps(ctx, ref);

  GraphicsState& g = ctx.gstate;
  const CtMatrix form_matrix = dict.matrix ? CtMatrix{dict.matrix->a, dict.matrix->b, dict.matrix->c,
                                                      dict.matrix->d, dict.matrix->e, dict.matrix->f}
                                           : CtMatrix{};
  // The form matrix applies first, then the matrix kept in the capture, not the ctm now in force.
  g.ctm = concat_matrix(form_matrix, capture.mask_ctm);
  g.pattern_matrix_base = g.ctm;
  // The group starts unmasked, opaque and in Normal mode; values left over from the content would
  // otherwise alter the mask itself.
  g.soft_mask = nullptr;
  g.blend_mode = render::BlendMode::Normal;
  g.fill_alpha = g.stroke_alpha = g.group_alpha = 1;
  g.clips = capture.mask_clips;
  clip_to_form_bbox(g, dict.bbox);
  const pdf::Rectangle& b = dict.bbox;
  const std::array<StPos, 4> corners{StPos{b.left, b.bottom}, StPos{b.right, b.bottom},
                                     StPos{b.right, b.top}, StPos{b.left, b.top}};
  const CtMatrix to_page = concat_matrix(g.ctm, ctx.base_ctm);
  // Each corner goes from form space to page millimetres and then to raster pixels, so 100 mm
  // lands at pixel 378.
  for (std::size_t i = 0; i < 4; ++i) {
    const StPos page = transform_point(to_page, corners[i].first, corners[i].second);
    place.box[i] = {page.first * kOffscreenScale, page.second * kOffscreenScale};
  }
  place.components = group_space_components(ctx, dict);

  // A depth above 0 keeps flatten_blend_group from drawing rasters for blend modes inside the
  // group, which then composite with plain alpha.
  ++ctx.isolation_depth;
  // apply_soft_mask tests this depth, which ends a chain of masks whose groups set masks again.
  ++ctx.soft_mask_depth;
  interpret_isolated_content(ctx, *ops, dict.resources ? &**dict.resources : nullptr, 7,
                             own ? &*own : nullptr);
  // A mask the group set and left pending ends with the group.
  if (ctx.smask_capture) apply_soft_mask(ctx);
  // Lowered only after the pending mask above is applied, so that the nested call still sees this
  // group's level.
  --ctx.soft_mask_depth;
  --ctx.isolation_depth;

  // The test matters because resize on a shorter stack would add entries.
  if (ctx.hidden_stack.size() > kept.hidden_length) ctx.hidden_stack.resize(kept.hidden_length);
  ctx.gstate = std::move(kept.gstate);
  ctx.group_start_state = std::move(kept.group_start_state);
  ctx.group_start_index = kept.group_start_index;
  ctx.group_blend_mode = kept.group_blend_mode;
  ctx.path = std::move(kept.path);
  ctx.current_point = kept.current_point;
  ctx.subpath_start = kept.subpath_start;
  ctx.clip_pending = kept.clip_pending;
  return std::exchange(ctx.objects, std::move(kept.objects));
}

bool captured_is_image(const PageObject& object) {
  return std::holds_alternative<ImageObject>(object.variant());
}

}  // namespace

// Builds a 256-entry table per transfer function, indexed by the mask byte, so that a function
// runs 256 times and not once per pixel. For a function giving 1 - x, entry 64 is 1 - 64/255,
// stored as 191.
std::vector<TransferTable> soft_mask_transfer_tables(const SoftMask& mask) {
  std::vector<TransferTable> tables;
  tables.reserve(mask.transfer.size());
  for (const auto& function : mask.transfer) {
    TransferTable& table = tables.emplace_back();
    for (std::size_t j = 0; j < 256; ++j) {
      const double input = static_cast<double>(j) / 255.0;
      std::optional<std::vector<float>> out =
          function ? eval_tint_transform(*function, std::span<const double>(&input, 1), 1)
                   : std::nullopt;
      // An absent function, or one that cannot be evaluated, leaves the mask value as it is.
      if (!out) {
        table[j] = static_cast<std::uint8_t>(j);
      } else {
        // An evaluation without any output counts as 1, fully opaque.
        table[j] = mask_unit_byte(out->empty() ? 1.0 : static_cast<double>(out->front()));
      }
    }
  }
  return tables;
}

// Gives the backdrop colour's luminosity from 0 to 1. A known component count wins over the
// backdrop's length; with neither, one gray component of 0 is taken. CMYK {0, 1, 1, 0} turns into
// RGB {1, 0, 0} and gives 0.3.
double backdrop_luminosity(const std::optional<std::vector<double>>& backdrop, std::size_t components) {
  std::vector<double> c = backdrop.value_or(std::vector<double>{});
  const std::size_t n = components != 0 ? components : c.empty() ? 1 : c.size();
  if (n != 1 && n != 3 && n != 4) return 0;
  // Cuts or pads with 0 to the expected count, so that the indexing below stays in range.
  c.resize(n, 0.0);
  for (double& v : c) v = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
  if (n == 1) return c[0];
  if (n == 4) {
    const double k = 1 - c[3];
    c = {(1 - c[0]) * k, (1 - c[1]) * k, (1 - c[2]) * k};
  }
  return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
}

// Finds the side of each edge the point lies on and rejects it only when the sides differ. That
// works for either winding, which a mirroring matrix reverses, but needs a convex shape, such as
// the parallelogram an affine matrix makes of a box. A point on an edge of it counts as inside.
bool inside_quad(std::span<const StPos> quad, double x, double y) {
  bool below = false, above = false;
  for (std::size_t i = 0; i < quad.size(); ++i) {
    const StPos& p = quad[i];
    const StPos& q = quad[(i + 1) % quad.size()];
    const double side = (q.first - p.first) * (y - p.second) - (q.second - p.second) * (x - p.first);
    if (side < 0) below = true;
    if (side > 0) above = true;
  }
  return !(below && above);
}

// Makes the pixels of `rect` as straight RGBA: colour from the content, alpha from the content
// times the mask value u. Both rasters are indexed with the one `width`, so they must be of equal
// size. For a white mask pixel of alpha 128 over backdrop 0, inside the box and without a table, u
// is 128/255, and content alpha 200 becomes 100.
std::vector<std::uint8_t> combine_soft_mask(std::span<const std::uint8_t> mask,
                                            std::span<const std::uint8_t> content,
                                            std::uint32_t width, const PixelRect& rect, bool alpha,
                                            double backdrop,
                                            std::span<const TransferTable> tables,
                                            std::span<const StPos> group_box) {
  const std::size_t n = tables.size();
  const double d = std::clamp(backdrop, 0.0, 1.0);
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t{rect.x1 - rect.x0} * (rect.y1 - rect.y0) * 4);
  auto pixel = [](std::span<const std::uint8_t> raster, std::size_t i) {
    std::array<std::uint8_t, 4> p{};
    // An index past the raster reads as a transparent pixel.
    if (i < raster.size() / 4) std::copy_n(raster.begin() + static_cast<std::ptrdiff_t>(i * 4), 4, p.begin());
    return p;
  };
  for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
    for (std::uint32_t x = rect.x0; x < rect.x1; ++x) {
      const std::size_t i = std::size_t{y} * width + x;
      const std::array<std::uint8_t, 4> m = pixel(mask, i);
      const std::array<std::uint8_t, 4> c = pixel(content, i);
      const double a = m[3] / 255.0;
      double u = 0;
      if (alpha) {
        u = m[3] == 0 ? d : n >= 1 ? tables[0][m[3]] / 255.0 : a;
      } else if (!group_box.empty() && !inside_quad(group_box, x + 0.5, y + 0.5)) {
        // The pixel's centre lies outside the group's box, where only the backdrop counts.
        u = d;
      } else {
        const double l = (0.3 * m[0] + 0.59 * m[1] + 0.11 * m[2]) / 255.0;
        // The group's luminosity laid over the backdrop's: alpha 0 leaves d, alpha 1 leaves l.
        u = std::clamp((1 - a) * d + l * a, 0.0, 1.0);
        if (n >= 1) u = tables[0][mask_unit_byte(u)] / 255.0;
      }
      out.insert(out.end(), {c[0], c[1], c[2], mask_unit_byte(u * (c[3] / 255.0))});
    }
  }
  return out;
}

// Ends the pending capture, if there is one, and replaces its content by a masked image or puts it
// back unmasked. Only a mask group that painted nothing over a zero backdrop makes the content
// vanish.
void apply_soft_mask(PageContext& ctx) {
  if (!ctx.smask_capture) return;
  SoftMaskCapture capture = std::move(*ctx.smask_capture);
  // Moving from an optional leaves it engaged, so without the reset run_mask_group would find this
  // same capture still pending after the group and apply it again.
  ctx.smask_capture.reset();
  std::vector<PageObject>& captured = capture.captured;
  if (captured.empty()) return;
  const std::optional<StBox> box = objects_bounds(captured);
  if (!box || ctx.soft_mask_depth >= kMaxSoftMaskNesting) {
    insert_unmasked(ctx, captured, capture.start_index);
    return;
  }

  MaskGroupPlace place;
  std::optional<std::vector<PageObject>> mask_objects = run_mask_group(ctx, capture, place);
  if (!mask_objects) {
    insert_unmasked(ctx, captured, capture.start_index);
    return;
  }
  const std::vector<double>& bc = capture.mask.backdrop.value_or(std::vector<double>{});
  // A luminosity mask weighs the whole backdrop colour; an alpha mask takes the backdrop's last
  // component alone, or 0 when there is none.
  const double d = !capture.mask.alpha ? backdrop_luminosity(capture.mask.backdrop, place.components)
                   : bc.empty()        ? 0.0
                                       : std::clamp(bc.back(), 0.0, 1.0);
  // Nothing painted: the mask is the backdrop value everywhere.
  if (mask_objects->empty() && !(d > 0)) return;
  // Only a single captured object that is not an image goes on to be drawn; other captures return
  // unmasked, without a warning and without touching the pixel budget.
  if (mask_objects->size() > kMaxMaskObjects || captured.size() != 1 || captured_is_image(captured.front())) {
    insert_unmasked(ctx, captured, capture.start_index);
    return;
  }
  if (!offscreen_pixels_fit(ctx)) {
    push_warning(ctx.report, WarningKind::BlendApprox, ctx.page_number,
                 "软掩码栅格化像素超预算，按无掩码基线渲染");
    insert_unmasked(ctx, captured, capture.start_index);
    return;
  }
  // The lists are only lent to the drawing, so the captured objects can still go back unmasked
  // below.
  std::optional<RgbaImage> mask = draw_offscreen(ctx, *mask_objects, true);
  std::optional<RgbaImage> content = mask ? draw_offscreen(ctx, captured, true) : std::nullopt;
  if (!mask || !content || mask->width != content->width || mask->height != content->height) {
    insert_unmasked(ctx, captured, capture.start_index);
    return;
  }
  // Charged by the size really drawn, to the budget shared with blend groups; the returns above
  // charge nothing.
  charge_offscreen_pixels(ctx, mask->width, mask->height);
  const std::optional<PixelRect> rect = raster_pixel_rect(*box, mask->width, mask->height);
  if (!rect) {
    insert_unmasked(ctx, captured, capture.start_index);
    return;
  }
  const std::vector<TransferTable> tables = soft_mask_transfer_tables(capture.mask);
  const std::vector<std::uint8_t> pixels = combine_soft_mask(
      mask->rgba, content->rgba, mask->width, *rect, capture.mask.alpha, d, tables, place.box);
  // The content was drawn with its own clips; the state now in force may
  // clip elsewhere (a mask ended by /SMask /None inside a later clip).
  GraphicsState unclipped = ctx.gstate;
  unclipped.clips.clear();
  std::optional<PageObject> image = offscreen_image_object(ctx, pixels, *rect, unclipped);
  // Charged like any object; past the page's build budget the content
  // stays unmasked, as it was charged.
  if (!image || !take_page_build(ctx, *image)) {
    insert_unmasked(ctx, captured, capture.start_index);
    return;
  }
  // At the index where the capture began, objects that already stand from there on still paint
  // over the image. The captured objects end with the local capture.
  const std::size_t at = std::min(capture.start_index, ctx.objects.size());
  ctx.objects.insert(ctx.objects.begin() + static_cast<std::ptrdiff_t>(at), std::move(*image));
}

}  // namespace ofd::pdf2ofd
