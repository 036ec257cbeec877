// PageContext: the one mutable record of the page interpreter, and the
// operations every handler shares: the object sink and the warnings.
//
// convert_pdf_page creates one context per page and hands it by exclusive
// reference to interpret_content and every handler; nested runs (forms,
// tiling cells, soft-mask groups, annotation appearances) share it, so
// their objects go to the same sink and their stacks and budgets are the
// page's. The context lives for the page; the registry, the report, the
// resolver, the options and the services it refers to outlive it.
//
// Coordinate spaces: operands are in user space; the graphics state's ctm
// maps them to PDF default space (points, y up), in which paths, the ctm
// and clip entries stay; `base_ctm` maps PDF default space to page
// millimetres (y down) and is applied only when an object is emitted, whose
// commands and clips are then relative to its boundary origin.
//
// Budgets. Each bounds one expensive thing for the page; a counter only
// grows, and a budget that runs out never fails the page: the object falls
// back to a cheaper form (or is left out) and a warning is recorded.
//   blend-group flattenings           24            flatten_count
//   objects drawn for one flattening  384           the objects at the time
//   objects re-drawn for all groups   4096          rerender_total (saturating)
//   offscreen pixels (groups, masks)  67,108,864    offscreen_pixels (saturating)
//   clip list entries                 256           gstate.clips
//   clip path commands                2048 paths, 65,536 glyphs, summed on demand
//   tiling-pattern nesting            3             pattern_depth
//   Type 3 glyph procedure nesting    kMaxType3Nesting        type3_depth
//   Form XObject nesting              content at depth 99 or less runs a form
//   content operations                kPageOperationBudget    operations_left
//   page objects built (page_build.h) kPageBuildBudget        build_used
//   saved graphics states             kMaxSavedStates         saved_states
//   path commands under construction  kMaxPathCommands        path
//   shading and mesh raster pixels    kPageShadingPixelBudget shading_pixels
//   shading function evaluation work  kPageShadingWorkBudget  shading_work (saturating)
//   tiling-pattern object copies      kPagePatternCopyBudget  pattern_copies
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "convert/pdf2ofd/limits.h"
#include "convert/pdf2ofd/page/state/graphics_state.h"
#include "convert/pdf2ofd/page/state/page_services.h"
#include "convert/pdf2ofd/records/conversion_report.h"
#include "convert/pdf2ofd/records/pdf2ofd_options.h"
#include "convert/pdf2ofd/resources/resource_registry.h"
#include "core/model/color.h"
#include "core/model/page_object.h"
#include "core/model/path_data.h"
#include "core/model/value_types.h"
#include "pdf/core/primitive.h"
#include "pdf/object/content_op.h"
#include "pdf/object/resolver.h"

namespace ofd::pdf2ofd {

// A parsed shading resource and a mesh shading, the records of the shading
// conversion; the context only holds them.
struct ParsedShading;
struct MeshShading;

// Named resources by key (the resource name without leading "/"):
// ExtGState dictionaries, colour-space objects as written, parsed shadings.
using ExtGStateMap = std::map<std::string, pdf::Dictionary>;
using ColorSpaceMap = std::map<std::string, pdf::Primitive>;
using ShadingMap = std::map<std::string, std::shared_ptr<const ParsedShading>>;

// A soft mask waiting to be applied: while present, emitted objects go to
// `captured` instead of the page's objects.
struct SoftMaskCapture {
  SoftMask mask;
  std::vector<PageObject> captured;
  CtMatrix mask_ctm;             // the ctm when the soft mask was set
  // The clips when the soft mask was set: the mask group's, whatever clips
  // are in force when the mask ends.
  std::vector<std::shared_ptr<const ClipEntry>> mask_clips;
  std::size_t start_index = 0;   // objects on the page when the capture began
};

// The band an axial shading pattern leaves for the next path paint.
struct AxialBand {
  StPos start;
  StPos end;
  bool extend_start = false;
  bool extend_end = false;
};

// A form as the page runs it, prepared on its first Do: its operations (or
// the reader's message when its stream does not decode or parse) and the
// ExtGState, ColorSpace and Shading names of its own raw /Resources (none
// without /Resources).
struct PreparedForm {
  std::variant<std::shared_ptr<const std::vector<pdf::ContentOp>>, std::string> operations;
  std::optional<ExtGStateMap> ext_gstates;
  std::optional<ColorSpaceMap> color_spaces;
  std::optional<ShadingMap> shadings;
};

struct PageContext {
  PageContext(pdf::ObjectResolver& resolver, ResourceRegistry& registry, ConversionReport& report,
              const Pdf2OfdOptions& options, const PageServices& services)
      : resolver(resolver), resource_registry(registry), report(report), options(options),
        services(services) {}
  PageContext(const PageContext&) = delete;
  PageContext& operator=(const PageContext&) = delete;

  // The document catalog's reference, from the driver; read only to find
  // /OCProperties.
  std::optional<pdf::PlainRef> root_ref;

  // Text and line matrices (Tm, Tlm); BT resets both.
  CtMatrix text_matrix;
  CtMatrix line_matrix;

  // The path under construction, in user space, with its current point and
  // the start of its current subpath.
  std::optional<StPos> current_point;
  std::optional<StPos> subpath_start;
  std::vector<PathCmd> path;

  GraphicsState gstate;
  std::vector<GraphicsState> saved_states;  // the q stack
  // q operations past kMaxSavedStates that saved nothing; the Qs that
  // match them restore nothing.
  std::size_t unsaved_levels = 0;

  // One entry per open marked-content sequence; true: its content is
  // hidden.
  std::vector<bool> hidden_stack;

  // The page's emitted objects, in painting order.
  std::vector<PageObject> objects;

  // The pending blend group.
  std::optional<GraphicsState> group_start_state;
  std::size_t group_start_index = 0;
  render::BlendMode group_blend_mode = render::BlendMode::Normal;
  // Where each isolated transparency group being run (a form whose /Group
  // is /S /Transparency /I true, run on the page's own objects) began in
  // `objects`, innermost last. A blend group opened inside one blends
  // against what the isolated group painted, not against the page.
  std::vector<std::size_t> isolated_group_starts;
  std::optional<SoftMaskCapture> smask_capture;

  std::optional<AxialBand> pending_axial_band;
  std::shared_ptr<const MeshShading> pending_mesh_fill;
  CtMatrix pending_mesh_matrix;

  pdf::ObjectResolver& resolver;
  ResourceRegistry& resource_registry;
  ConversionReport& report;
  const Pdf2OfdOptions& options;
  const PageServices& services;

  // Named resources of the content being run (the page's, a form's laid
  // over them while it runs): ExtGState dictionaries, colour-space objects
  // as written, parsed shadings; keys without their leading "/".
  ExtGStateMap ext_gstates;
  ColorSpaceMap color_spaces;
  ShadingMap shadings;

  // Optional content switched off by the document's default configuration.
  std::set<std::uint64_t> off_groups;      // by object number
  std::set<std::string> off_group_names;   // names no ON group shares

  std::uint64_t page_number = 0;  // 1-based; the page of every warning
  CtMatrix base_ctm;              // PDF default space -> page millimetres
  double page_width = 0;          // millimetres
  double page_height = 0;

  std::uint64_t pattern_depth = 0;
  std::uint64_t flatten_count = 0;
  std::uint64_t rerender_total = 0;    // saturating
  std::uint64_t offscreen_pixels = 0;  // saturating
  std::uint64_t shading_pixels = 0;    // of radial, function-based and mesh rasters
  std::uint64_t shading_work = 0;      // shading function evaluations, saturating
  std::uint64_t pattern_copies = 0;    // tile and wrapped cell copies
  // Above 0 while pattern cells or soft-mask content run: blend modes are
  // then composited as plain transparency.
  std::uint64_t isolation_depth = 0;
  // Soft-mask groups being run inside one another (soft_mask.h).
  std::uint64_t soft_mask_depth = 0;
  // Type 3 glyph procedures being run inside one another (type3_content.h),
  // outermost first.
  std::uint64_t type3_depth = 0;
  std::vector<const std::vector<pdf::ContentOp>*> type3_running;

  // W or W* was seen; the clip is taken at the next painting operator or n.
  bool clip_pending = false;
  // The glyph outlines of the current text object's clipping runs (render
  // modes 4 to 7), in PDF default space; they join the clip list at ET.
  std::optional<std::vector<PathCmd>> pending_text_clip;

  // Once-per-page warning flags.
  bool text_warned = false;
  bool image_warned = false;
  bool jpx_warned = false;
  bool ext_gstate_warned = false;
  bool blend_warned = false;
  bool clip_warned = false;
  bool saved_states_warned = false;
  bool operations_warned = false;
  bool path_warned = false;
  bool soft_mask_group_warned = false;
  bool shading_budget_warned = false;
  bool shading_work_warned = false;
  bool pattern_copies_warned = false;
  bool hex_strings_warned = false;
  bool type3_loop_warned = false;
  // The steps not converted yet that have warned on this page (warn_step_once).
  std::set<std::string, std::less<>> steps_warned;

  // Content operations the page may still run (kPageOperationBudget).
  std::uint64_t operations_left = kPageOperationBudget;
  // What the page's objects have cost so far, of `build_budget`
  // (kPageBuildBudget; tests lower it); once `build_warned` is set the rest
  // of the page is left out (page_build.h).
  std::uint64_t build_used = 0;
  std::uint64_t build_budget = kPageBuildBudget;
  bool build_warned = false;

  // Forms prepared on this page, by the reference they were fetched under.
  std::map<pdf::PlainRef, PreparedForm> prepared_forms;
};

// True while the innermost open marked-content sequence is hidden.
bool content_hidden(const PageContext& ctx);

// The object sink: to the pending soft-mask capture while there is one,
// else to the page's objects. Every emitter uses it. The object is charged
// to the page's build budget first (take_page_build); one that does not fit
// is dropped.
void push_page_object(PageContext& ctx, PageObject object);

// The first call on a page records `message` (SkippedObject, this page);
// later calls do nothing. For text showing and text outlines.
void warn_text_once(PageContext& ctx, std::string_view message);
// The same with BlendApprox, for blend groups, the ExtGState handler and
// the blend warning of Q, which share the flag.
void warn_blend_once(PageContext& ctx, std::string_view message);

// Takes `amount` from one of the page's budgets, of `budget` in all and
// `used` so far; false when it does not fit, with the budget's one warning
// (`warned`): `warning` with the budget in place of its "{}".
bool take_page_budget(PageContext& ctx, std::uint64_t& used, bool& warned, std::uint64_t amount,
                      std::uint64_t budget, std::string_view warning);

// The path object painted with a pattern or gradient: a copy of the fill
// paint (when `fill`) becomes its fill colour, otherwise a copy of the
// stroke paint its stroke colour (each only when present); then the object
// goes to the sink.
void emit_colored_object(const std::optional<ColorFill>& fill_paint,
                         const std::optional<ColorFill>& stroke_paint, PageContext& ctx,
                         PathObject object, bool fill);

// `count` hexadecimal string operands of the page's content or of a form
// it runs were read with bytes that are no hex digit passed over; the
// first time on a page with a count above 0 it records "内容流中有 {} 个
// 十六进制字符串含非十六进制字符，已跳过这些字符" (SkippedObject, this
// page, the count of that content).
void warn_repaired_hex_strings(PageContext& ctx, std::size_t count);

// A step whose conversion this build does not have yet leaves its objects
// out; the first time on a page it records "{what}尚未转换，已跳过"
// (SkippedObject, this page), `what` naming the objects ("路径", "文本",
// ...). Later times on the same page record nothing.
void warn_step_once(PageContext& ctx, std::string_view what);

}  // namespace ofd::pdf2ofd
