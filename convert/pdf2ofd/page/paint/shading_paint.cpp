/*
 * Looks a shading up by name and hands it to one painter, which ends by pushing a page object or
 * returns without one. Gradients OFD can draw become a filled rectangle over the clip box;
 * function-based shadings and the remaining radial ones are sampled into pixels and placed by the
 * shading_raster helpers, and meshes go to mesh_paint. The painters share the graphics state in
 * ctx, which supplies matrix, clips and alpha. The rasters drawn from here take their share of the
 * page's budgets before any sample is computed.
 */
#include "convert/pdf2ofd/page/paint/shading_paint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "base/parallel_for.h"
#include "convert/pdf2ofd/page/paint/mesh_paint.h"
#include "convert/pdf2ofd/page/paint/pattern_fill.h"
#include "convert/pdf2ofd/page/paint/shading_raster.h"
#include "convert/pdf2ofd/page/shading/axial_band.h"
#include "convert/pdf2ofd/page/shading/shading_color_space.h"
#include "convert/pdf2ofd/page/shading/shading_function.h"
#include "convert/pdf2ofd/page/shading/shading_parse.h"
#include "convert/pdf2ofd/page/state/clip.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"

namespace ofd::pdf2ofd {
namespace {

void shading_warning(PageContext& ctx, std::string message) {
  push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number, std::move(message));
}

// The numbers of a direct array when there are exactly `count`.
std::optional<std::vector<double>> exact_numbers(const pdf::Dictionary& dict, std::string_view key,
                                                 std::size_t count) {
  const pdf::Primitive* value = pdf::dictionary_get(dict, key);
  const auto* array = value ? value->get_if<pdf::Array>() : nullptr;
  // An absent key, a value of another type and an array of the wrong length all end in nullopt, so
  // a caller needs one fallback for the three.
  if (array == nullptr) return std::nullopt;
  std::vector<double> numbers = lenient_numbers(*array);
  if (numbers.size() != count) return std::nullopt;
  return numbers;
}

// Reads six entries unchecked; the caller passes an array that exact_numbers has already held to
// that length.
CtMatrix shading_matrix_of(const std::vector<double>& m) { return CtMatrix{m[0], m[1], m[2], m[3], m[4], m[5]}; }

// Samples the function on a regular grid over its Domain and leaves rotation, skew and mirroring
// to the image's CTM. The grid therefore stays in the function's own x and y, and no matrix is
// ever inverted.
void paint_function_based(PageContext& ctx, const FunctionBasedShading& shading) {
  const std::vector<double> domain =
      exact_numbers(shading.dict, "Domain", 4).value_or(std::vector<double>{0, 1, 0, 1});
  const double x0 = domain[0], x1 = domain[1], y0 = domain[2], y1 = domain[3];
  CtMatrix t = ctx.gstate.ctm;
  // The shading's Matrix acts on a point first, then the ctm, then base_ctm; another order would
  // put the offsets of one matrix through the wrong scale.
  if (const auto m = exact_numbers(shading.dict, "Matrix", 6)) t = concat_matrix(shading_matrix_of(*m), t);
  t = concat_matrix(t, ctx.base_ctm);
  const StPos p0 = transform_point(t, x0, y0);
  // u and v are the mapped edges of the Domain as vectors, so they use the linear part of t alone;
  // the translation is already in p0. With Domain [0 2 0 1] and t.a = 10, t.b = 0, u is (20, 0).
  const StPos u{(x1 - x0) * t.a, (x1 - x0) * t.b};
  const StPos v{(y1 - y0) * t.c, (y1 - y0) * t.d};
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double left = kInf, top = kInf, right = -kInf, bottom = -kInf;
  for (const StPos& c : {p0, StPos{p0.first + u.first, p0.second + u.second},
                         StPos{p0.first + v.first, p0.second + v.second},
                         StPos{p0.first + u.first + v.first, p0.second + u.second + v.second}}) {
    // A NaN corner coordinate is left out of the box. If all four are NaN, the limits keep their
    // infinite start values and the size test below rejects the box.
    if (!std::isnan(c.first)) {
      left = std::min(left, c.first);
      right = std::max(right, c.first);
    }
    if (!std::isnan(c.second)) {
      top = std::min(top, c.second);
      bottom = std::max(bottom, c.second);
    }
  }
  const double w = right - left, h = bottom - top;
  // A domain that collapses onto a horizontal or vertical line, or reaches infinity, paints
  // nothing and gives no warning.
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)) return;
  const pdf::Primitive* function_value = pdf::dictionary_get(shading.dict, "Function");
  std::optional<ShadingFunction> function =
      function_value ? parse_pdf_function(*function_value, ctx.resolver, 0) : std::nullopt;
  if (!function) {
    shading_warning(ctx, "函数型渐变的 Function 不支持（Type 4 计算器等），已跳过");
    return;
  }
  // A colour space that is absent or cannot be parsed does not stop the shading; its function
  // outputs are then read as gray.
  const ShadingColorSpace space =
      parse_shading_color_space(pdf::dictionary_get(shading.dict, "ColorSpace"), ctx.resolver, 0)
          .value_or(ShadingColorSpace{ShadingColorSpace::Gray{}});
  // The bounding box of the mapped domain sets the grid size: a box 50.8 mm wide gives 300
  // columns.
  const std::uint32_t width = shading_raster_side(w, kFunctionShadingRasterCap);
  const std::uint32_t height = shading_raster_side(h, kFunctionShadingRasterCap);
  // Every sample's colour follows from the function's outputs at (x, y),
  // else at (x) alone. Results are kept by the inputs they came from, so a
  // value is computed once per input however many samples share it: the
  // one-input fallback depends on the column alone, and so does every
  // sample of a function that reads only its first input, whose rows are
  // then all alike. A page of such shadings spent most of its time
  // evaluating the same points again.
  const ShadingFunctionEvaluator prototype(*function);
  const bool by_column = prototype.ignores_second_input();
  const std::uint64_t per_sample = shading_function_cost(*function) + shading_space_cost(space);
  // The fallback costs one row of evaluations. A function of x alone needs one more row, any other
  // needs one for each raster row: at 300 x 200 samples that is 600 against 60300.
  const std::uint64_t evaluations = std::uint64_t{width} * (by_column ? 2 : std::uint64_t{height} + 1);
  // Both budgets are taken before the buffers are allocated. Pixels go first and stay spent when
  // the work does not fit.
  if (!take_shading_pixels(ctx, std::uint64_t{width} * height)) return;
  // A product that would overflow is charged as UINT64_MAX, so that a wrapped value cannot make a
  // huge shading look cheap. The test divides by per_sample, which must not be zero.
  if (!take_shading_work(ctx, evaluations > UINT64_MAX / per_sample ? UINT64_MAX : evaluations * per_sample))
    return;
  // Samples sit at column centres: for x from 0 to 1 and a width of 4 they are 0.125, 0.375, 0.625
  // and 0.875.
  const auto column_x = [&](std::uint32_t i) { return x0 + (i + 0.5) / width * (x1 - x0); };
  const auto finite = [](std::span<const float> out) {
    return std::ranges::all_of(out, [](float c) { return std::isfinite(c); });
  };
  // One colour for each column, from the function given x alone. A sample whose evaluation at (x,
  // y) fails or is not finite takes its column's entry.
  std::vector<std::uint32_t> fallback(width);
  {
    ShadingFunctionEvaluator evaluator = prototype;
    std::vector<float> out;
    for (std::uint32_t i = 0; i < width; ++i) {
      const double x[] = {column_x(i)};
      // When x alone fails as well, the empty output is still passed on, so the colour space
      // decides the colour and every column has one.
      if (!evaluator.eval(x, out) || !finite(out)) out.clear();
      fallback[i] = shading_color_to_rgb24(space, out);
    }
  }
  std::vector<std::uint8_t> rgb_samples(std::size_t{width} * height * 3);
  const auto put = [&](std::uint32_t j, std::uint32_t i, std::uint32_t rgb) {
    std::uint8_t* px = rgb_samples.data() + (std::size_t{j} * width + i) * 3;
    px[0] = rgb24_red(rgb);
    px[1] = rgb24_green(rgb);
    px[2] = rgb24_blue(rgb);
  };
  std::vector<double> xs(width);
  for (std::uint32_t i = 0; i < width; ++i) xs[i] = column_x(i);
  // What one thread keeps from row to row.
  struct Sampler {
    ShadingFunctionEvaluator evaluator;
    std::vector<float> out;
    std::vector<std::uint8_t> ok;
  };
  // One row of samples: at a row a time for a program that runs on many
  // points at once, else point by point.
  const auto sample_row = [&](Sampler& sampler, std::uint32_t j) {
    const double y = y0 + (j + 0.5) / height * (y1 - y0);
    std::vector<float>& out = sampler.out;
    if (sampler.evaluator.evaluates_rows()) {
      // Fills out with n values for each point, one point after the other, and ok with one flag
      // for each point. With n = 3, point 2 starts at out[6].
      sampler.evaluator.eval_row(xs, y, out, sampler.ok);
      const std::size_t n = sampler.evaluator.row_outputs();
      for (std::uint32_t i = 0; i < width; ++i) {
        const std::span<const float> point(out.data() + std::size_t{i} * n, n);
        put(j, i, sampler.ok[i] != 0 && finite(point) ? shading_color_to_rgb24(space, point) : fallback[i]);
      }
      return;
    }
    for (std::uint32_t i = 0; i < width; ++i) {
      const double both[] = {xs[i], y};
      put(j, i, sampler.evaluator.eval(both, out) && finite(out) ? shading_color_to_rgb24(space, out) : fallback[i]);
    }
  };
  if (by_column) {
    Sampler sampler{prototype, {}, {}};
    // Row 0 stands for all rows here: the function ignores y, so the y at which it is sampled does
    // not matter.
    sample_row(sampler, 0);
    for (std::uint32_t j = 1; j < height; ++j)
      std::copy_n(rgb_samples.begin(), std::size_t{width} * 3,
                  rgb_samples.begin() + static_cast<std::ptrdiff_t>(std::size_t{j} * width * 3));
  } else {
    // Bands of rows are sampled on a few threads, each band with an
    // evaluator of its own: every value is the function's at its inputs,
    // so the picture is the same whichever thread made it.
    constexpr std::uint32_t kBandRows = 32;
    // Rounded up so that a short last band is counted: 100 rows make 4 bands, the last holding
    // rows 96 to 99.
    const std::size_t bands = (std::size_t{height} + kBandRows - 1) / kBandRows;
    // The bands need no lock. Each writes only its own rows of rgb_samples, while xs and fallback
    // are complete by now and only read. A buffer that changes during sampling belongs in Sampler,
    // not in the shared captures.
    base::parallel_for(bands, base::loop_threads(bands, 4), [&](std::size_t band) {
      Sampler sampler{prototype, {}, {}};
      const auto first = static_cast<std::uint32_t>(band * kBandRows);
      const std::uint32_t last = std::min(height, first + kBandRows);
      for (std::uint32_t j = first; j < last; ++j) sample_row(sampler, j);
    });
  }
  // The CTM's origin is p0 relative to the box corner, not always (0, 0). If the y axis is
  // flipped, with top = 20, h = 30 and p0 at y = 50, the offset is 30 and v points up by 30, so
  // image row 0 lies on the bottom edge.
  place_opaque_shading_raster(
      ctx, rgb_samples, width, height, StBox{left, top, w, h},
      CtMatrix{u.first, u.second, v.first, v.second, p0.first - left, p0.second - top});
}

// The clip box, or none (with the warning) when its size is not finite.
std::optional<StBox> gradient_area(PageContext& ctx) {
  const StBox area = clip_bounding_box(ctx);
  if (!std::isfinite(area.w) || !std::isfinite(area.h)) {
    shading_warning(ctx, fmt::format("渐变边界非有限（{}×{}），已跳过", shading_number_text(area.w),
                                     shading_number_text(area.h)));
    return std::nullopt;
  }
  return area;
}

// Builds the gradient in page space, takes the clip box as the object's boundary, then moves the
// fill into that boundary's space. An axial gradient with an end that is not extended gets a
// temporary extra clip on the graphics state.
void paint_vector_gradient(PageContext& ctx, const GradientShading& g) {
  const CtMatrix to_page = concat_matrix(ctx.gstate.ctm, ctx.base_ctm);
  const auto& c = g.coords;
  const StPos start = transform_point(to_page, c[0], c[1]);
  std::optional<ColorFill> fill;
  if (g.axial) {
    fill = ColorFill(AxialColor{start, transform_point(to_page, c[2], c[3]), g.segments});
  } else {
    const CtMatrix& m = ctx.gstate.ctm;
    // The radius has no direction, so it is scaled by the square root of the ctm's determinant,
    // then turned into millimetres: a ctm of [2 0 0 2 0 0] has determinant 4 and doubles it. This
    // holds because the caller lets only circle-keeping maps through.
    fill = ColorFill(RadialColor{start, transform_point(to_page, c[3], c[4]), g.segments,
                                 c[5] * std::sqrt(std::abs(m.a * m.d - m.b * m.c)) * kMmPerPoint});
  }
  const std::optional<StBox> area = gradient_area(ctx);
  if (!area || (area->w <= 0 && area->h <= 0)) return;
  const std::uint64_t id = next_id(ctx.resource_registry);
  bool banded = false;
  if (g.axial && !(g.extend_start && g.extend_end)) {
    // The band is built in the space before base_ctm, where the state's clips live, so the box
    // diagonal is divided back from millimetres. Reach is the axis length plus half that diagonal.
    const StPos s = transform_point(ctx.gstate.ctm, c[0], c[1]);
    const StPos e = transform_point(ctx.gstate.ctm, c[2], c[3]);
    const double reach = std::hypot(e.first - s.first, e.second - s.second) +
                         0.5 * std::hypot(area->w, area->h) / kMmPerPoint;
    // When no band comes back the gradient is painted without one; banded records whether there is
    // an entry to pop.
    if (auto band = axial_band_clip(s, e, g.extend_start, g.extend_end, reach)) {
      ctx.gstate.clips.push_back(std::make_shared<const ClipEntry>(ClipEntry{std::move(*band)}));
      banded = true;
    }
  }
  PathObject object;
  object.props.id = id;
  object.props.boundary = *area;
  object.props.fill_color = fill_in_object_space(std::move(*fill), object.props.boundary);
  object.props.alpha = shading_object_alpha(ctx.gstate);
  // The clips must be listed while the band is still pushed. It is popped straight afterwards, or
  // it would cut every later object drawn with this state.
  object.props.clips = state_clip_list(ctx.gstate, ctx.base_ctm, area->x, area->y);
  if (banded) ctx.gstate.clips.pop_back();
  // The path starts at (0, 0) because the boundary already carries the box's position.
  object.cmds = {path_cmd::MoveTo{0, 0}, path_cmd::LineTo{area->w, 0}, path_cmd::LineTo{area->w, area->h},
                 path_cmd::LineTo{0, area->h}, path_cmd::Close{}};
  object.fill = true;
  object.stroke = false;
  push_page_object(ctx, PageObject(std::move(object)));
}

void paint_radial_raster(PageContext& ctx, const GradientShading& g, const CtMatrix& to_page) {
  const std::optional<StBox> area = gradient_area(ctx);
  if (!area) return;
  place_radial_raster(ctx, g.coords, g.extend_start, g.extend_end, g.segments, to_page, *area);
}

bool point_start_radial(const GradientShading& g) {
  const auto& c = g.coords;
  // Negative radii and coordinates that are not finite fail here and go to the raster painter,
  // which leaves all pixels transparent for them.
  return std::ranges::all_of(c, [](double v) { return std::isfinite(v); }) && c[2] >= 0 &&
         c[2] <= 1e-9 && c[5] >= 0;
}

}  // namespace

void convert_shading(PageContext& ctx, const pdf::Name& name) {
  if (content_hidden(ctx)) return;
  const auto entry = ctx.shadings.find(std::string(name.text()));
  if (entry == ctx.shadings.end()) {
    shading_warning(ctx, fmt::format("渐变 /{} 不存在或类型不支持，已跳过", name.text()));
    return;
  }
  // Holding a shared pointer keeps the parsed shading alive for the whole call, even if the map
  // entry were to change.
  const std::shared_ptr<const ParsedShading> shading = entry->second;
  if (const auto* mesh = std::get_if<std::shared_ptr<const MeshShading>>(&shading->value)) {
    CtMatrix m = concat_matrix(ctx.gstate.ctm, ctx.base_ctm);
    // As with function-based shadings, the mesh's own matrix acts before the ctm.
    if ((*mesh)->matrix) m = concat_matrix(*(*mesh)->matrix, m);
    convert_mesh_shading(ctx, **mesh, m, nullptr);
    return;
  }
  if (const auto* function_based = std::get_if<FunctionBasedShading>(&shading->value)) {
    paint_function_based(ctx, *function_based);
    return;
  }
  // Meshes and function-based shadings have returned by now. A new alternative in the variant
  // needs its own branch above, or std::get throws.
  const GradientShading& g = std::get<GradientShading>(shading->value);
  const CtMatrix to_page = concat_matrix(ctx.gstate.ctm, ctx.base_ctm);
  // An axial gradient is drawn as a vector under any matrix; a radial one has to pass both tests.
  if (g.axial || (point_start_radial(g) && keeps_circles(to_page))) {
    paint_vector_gradient(ctx, g);
  } else {
    paint_radial_raster(ctx, g, to_page);
  }
}

}  // namespace ofd::pdf2ofd
