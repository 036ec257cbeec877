/*
 * Runs a list of operations away from the page's own output and hands back the objects it built.
 * The context is shared with the caller, so its half-built path, open capture, pending shadings
 * and object list are set aside first and put back afterwards. The names such content brings along
 * are read separately from its stream object and passed in as an overlay.
 */
#include "convert/pdf2ofd/page/state/content_apart.h"

#include <utility>

#include "convert/pdf2ofd/page/state/content_loop.h"
#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "convert/pdf2ofd/page/transparency/soft_mask.h"

namespace ofd::pdf2ofd {
namespace {

// What a run apart changes of the context, kept for the paint that asked.
struct ApartRunState {
  CtMatrix base_ctm;
  std::size_t hidden_length = 0;
  std::vector<PageObject> objects;
  std::optional<SoftMaskCapture> capture;
  std::vector<PathCmd> path;
  std::optional<StPos> current_point;
  std::optional<StPos> subpath_start;
  bool clip_pending = false;
  std::optional<AxialBand> band;
  std::shared_ptr<const MeshShading> mesh;
  CtMatrix mesh_matrix;
};

}  // namespace

// Gives none when the object does not resolve, is no stream or has no usable /Resources; a stream
// with an empty dictionary still gives maps.
std::optional<NamedResourceMaps> own_resource_maps(PageContext& ctx, pdf::PlainRef ref) {
  // The raw /Resources of the stream itself: the typed record keeps no
  // /Shading and no raw ExtGState dictionaries.
  auto raw = ctx.resolver.resolve_object(ref, pdf::ParseFlags::ANY);
  if (!raw) return std::nullopt;
  const auto* stream = raw->get_if<pdf::PdfStream>();
  if (stream == nullptr) return std::nullopt;
  const pdf::Primitive* resources = pdf::dictionary_get(stream->info, "Resources");
  if (resources == nullptr) return std::nullopt;
  std::optional<pdf::Dictionary> dict = resolved_dictionary(ctx.resolver, *resources);
  if (!dict) return std::nullopt;
  return read_named_resource_maps(*dict, ctx.resolver);
}

// `depth` is the caller's; the content runs one level deeper, so nesting through here counts
// towards the form limit as well. A null `own` leaves the names in force unchanged.
std::vector<PageObject> run_content_apart(PageContext& ctx, std::span<const pdf::ContentOp> ops,
                                          const pdf::Resources* resources,
                                          const NamedResourceMaps* own, const CtMatrix& matrix,
                                          std::size_t depth) {
  ApartRunState kept;
  kept.base_ctm = ctx.base_ctm;
  kept.hidden_length = ctx.hidden_stack.size();
  kept.objects = std::exchange(ctx.objects, {});
  kept.capture = std::exchange(ctx.smask_capture, std::nullopt);
  kept.path = std::exchange(ctx.path, {});
  kept.current_point = std::exchange(ctx.current_point, std::nullopt);
  kept.subpath_start = std::exchange(ctx.subpath_start, std::nullopt);
  kept.clip_pending = std::exchange(ctx.clip_pending, false);
  kept.band = std::exchange(ctx.pending_axial_band, std::nullopt);
  kept.mesh = std::exchange(ctx.pending_mesh_fill, nullptr);
  kept.mesh_matrix = ctx.pending_mesh_matrix;

  GraphicsState outer = ctx.gstate;
  GraphicsState& g = ctx.gstate;
  // Must come before pattern_matrix_base is overwritten below, since it folds the old base into
  // base_ctm; `matrix` is then relative to that base.
  ctx.base_ctm = concat_matrix(g.pattern_matrix_base, ctx.base_ctm);
  g.ctm = matrix;
  g.pattern_matrix_base = matrix;
  g.clips.clear();
  g.soft_mask = nullptr;
  // Set directly, not through restore_graphics_state, so the caller's open blend group is not
  // flattened by this run.
  g.blend_mode = render::BlendMode::Normal;
  g.fill_alpha = g.stroke_alpha = g.group_alpha = 1;
  ++ctx.isolation_depth;
  interpret_isolated_content(ctx, ops, resources, depth + 1, own);
  --ctx.isolation_depth;
  // A capture still open here belongs to this run. It has to end while ctx.objects is still the
  // run's list and before the caller's capture returns.
  if (ctx.smask_capture) apply_soft_mask(ctx);
  ctx.smask_capture = std::move(kept.capture);
  // Drops marked-content levels the content opened and did not close, which would otherwise go on
  // hiding or showing the caller's objects.
  if (ctx.hidden_stack.size() > kept.hidden_length) ctx.hidden_stack.resize(kept.hidden_length);
  ctx.gstate = std::move(outer);
  ctx.base_ctm = kept.base_ctm;
  ctx.path = std::move(kept.path);
  ctx.current_point = kept.current_point;
  ctx.subpath_start = kept.subpath_start;
  ctx.clip_pending = kept.clip_pending;
  ctx.pending_axial_band = kept.band;
  ctx.pending_mesh_fill = std::move(kept.mesh);
  ctx.pending_mesh_matrix = kept.mesh_matrix;
  return std::exchange(ctx.objects, std::move(kept.objects));
}

}  // namespace ofd::pdf2ofd
