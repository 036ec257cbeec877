/*
 * Loads the page's annotation list through the context's resolver only to learn whether it has
 * entries, and then pushes a single warning, whatever their number.
 */
#include "convert/pdf2ofd/document/page_annotations.h"

#include "pdf/object/annotation/annotation.h"

namespace ofd::pdf2ofd {

void PageAnnotations::convert_page_annotations(PageContext& ctx, const pdf::PageRc& page,
                                               std::uint64_t /*page_id*/) {
  auto annots = pdf::load_lazy_annots(page->annots, ctx.resolver);
  if (!annots || (*annots)->empty()) return;
  push_warning(ctx.report, WarningKind::AnnotDropped, ctx.page_number, "注释尚未转换，已跳过");
}

}  // namespace ofd::pdf2ofd
