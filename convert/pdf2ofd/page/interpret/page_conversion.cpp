/*
 * Turns one PDF page into an OFD page with a single layer. A PageContext carries the work from
 * step to step: geometry and named resource maps go in first, the interpreter then fills its
 * object list, and the closing steps work on that same context before the list is moved into the
 * layer. Ids come from the registry's shared counter, so the order of the calls decides the
 * numbers.
 */
#include "convert/pdf2ofd/page/interpret/page_conversion.h"

#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "convert/pdf2ofd/page/interpret/optional_content.h"
#include "convert/pdf2ofd/page/interpret/page_box.h"
#include "convert/pdf2ofd/page/state/content_loop.h"
#include "convert/pdf2ofd/page/state/named_resources.h"
#include "convert/pdf2ofd/page/state/page_context.h"
#include "convert/pdf2ofd/page/transparency/blend_group.h"
#include "convert/pdf2ofd/page/transparency/soft_mask.h"
#include "pdf/object/content_parse.h"
#include "pdf/object/page/page_tree.h"

namespace ofd::pdf2ofd {

namespace {

// The operations that paint (about one page object each), up to a bound:
// the page's objects are reserved for from it, so that a page of many
// objects does not move each of them again as its list grows.
std::size_t painting_operations(const std::vector<pdf::ContentOp>& ops) {
  // The bound caps only the reservation: a page with 10000 painting operations reserves 4096
  // places and lets the list grow for the rest.
  constexpr std::size_t kMostReserved = 4096;
  std::size_t n = 0;
  for (const pdf::ContentOp& op : ops) {
    // The lambda's bool adds 0 or 1. The sum is only a hint, as one operation may emit no object
    // or several, so a wrong count costs memory or a move of the list, never an object.
    n += std::visit(
        []<class Op>(const Op&) {
          return std::is_same_v<Op, pdf::op::Stroke> || std::is_same_v<Op, pdf::op::FillStroke> ||
                 std::is_same_v<Op, pdf::op::Fill> || std::is_same_v<Op, pdf::op::PaintShading> ||
                 std::is_same_v<Op, pdf::op::ShowText> || std::is_same_v<Op, pdf::op::ShowTextArray> ||
                 std::is_same_v<Op, pdf::op::PaintXObject> ||
                 std::is_same_v<Op, pdf::op::PaintInlineImage>;
        },
        op);
    if (n >= kMostReserved) return kMostReserved;
  }
  return n;
}

}  // namespace

OfdPage convert_pdf_page(const pdf::PageRc& page, pdf::ObjectResolver& resolver,
                         ResourceRegistry& registry, ConversionReport& report,
                         const Pdf2OfdOptions& options, std::uint64_t page_number,
                         std::optional<pdf::PlainRef> root_ref, const PageServices& services,
                         std::uint64_t build_budget) {
  const PageFrame frame = page_frame(effective_page_box(*page), page->rotate);
  // Taken before the content runs, because the objects draw their ids from the same counter while
  // they are emitted.
  const std::uint64_t page_id = next_id(registry);
  registry.page_ids[page_number] = page_id;
  const std::uint64_t layer_id = next_id(registry);

  PageContext ctx(resolver, registry, report, options, services);
  ctx.root_ref = root_ref;
  ctx.page_number = page_number;
  ctx.base_ctm = frame.base_ctm;
  ctx.page_width = frame.width;
  ctx.page_height = frame.height;
  ctx.build_budget = build_budget;

  // The typed resources the content runs with: the page's own, else the
  // nearest ancestor's; a climb that fails leaves the content without.
  std::optional<pdf::MaybeRef<pdf::Resources>> typed;
  if (auto inherited = pdf::inherited_resources(*page)) typed = std::move(*inherited);
  // Points into `typed`, which must therefore outlive interpret_content; null when neither the
  // page nor an ancestor gave resources.
  const pdf::Resources* resources = typed ? &**typed : nullptr;
  // The named maps are filled from the raw dictionary, apart from the typed resources, and before
  // the content runs with the context that holds them.
  if (std::optional<pdf::Dictionary> raw = page_resources_dictionary(resolver, page.ref)) {
    add_shading_entries(*raw, resolver, ctx.shadings);
    add_ext_gstate_entries(*raw, resolver, ctx.ext_gstates);
    add_color_space_entries(*raw, resolver, ctx.color_spaces);
  }
  build_off_groups(ctx, page.ref);

  if (page->contents) {
    pdf::ContentOperations content =
        pdf::collect_content_operations(page->contents->streams, resolver);
    if (content.dropped_parts > 0) {
      push_warning(report, WarningKind::SkippedObject, page_number,
                   fmt::format("页面有 {} 个内容流无法解码，已跳过", content.dropped_parts));
    }
    warn_repaired_hex_strings(ctx, content.repaired_hex_strings);
    ctx.objects.reserve(painting_operations(content.ops));
    interpret_content(ctx, content.ops, resources, 0);
  }
  flatten_blend_group(ctx);
  // Objects emitted under a soft mask collect in the capture, while only ctx.objects reaches the
  // layer, so a capture still open at the end of the content is dealt with before that list is
  // moved out.
  if (ctx.smask_capture) apply_soft_mask(ctx);
  if (options.include_annotations) services.annotations->convert_page_annotations(ctx, page, page_id);

  OfdPage out;
  out.id = page_id;
  out.base_loc = fmt::format("Pages/Page_{}/Content.xml", page_number);
  // The frame already has its sides swapped for a quarter turn: a 612 x 792 box with rotation 90
  // gives 279.4 x 215.9 mm.
  out.area = PageArea{.physical_box = StBox{0, 0, frame.width, frame.height}};
  Layer layer;
  layer.id = layer_id;
  // A page that emitted nothing keeps its layer, but the layer gets no block.
  if (!ctx.objects.empty()) {
    PageBlock block;
    block.loose = true;
    block.objects = std::move(ctx.objects);
    layer.blocks.push_back(std::move(block));
  }
  out.layers.push_back(std::move(layer));
  ++report.pages;
  return out;
}

}  // namespace ofd::pdf2ofd
