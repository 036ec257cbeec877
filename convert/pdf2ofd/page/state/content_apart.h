// Content run apart from what paints it: pattern cells now, soft-mask
// groups with the transparency conversion. The content gets the same
// resource overlay as a form (its own ExtGState, ColorSpace and Shading
// names over the ones in force) and runs
//   - inside an implicit save and restore of the graphics state, so what
//     it sets stays inside;
//   - with `matrix` as its ctm and pattern base, and the base matrix
//     extended by the pattern base in force (the space the content's
//     matrix was written for);
//   - without the clips in force: they were made in the painting content's
//     space and belong to the object that carries the result, not to the
//     objects inside it, which would be clipped in the wrong place;
//   - without the soft mask, blend mode and alphas in force (they apply
//     once, to the carrying object), composited as plain transparency
//     (isolation_depth);
//   - into a sink of its own, even while a soft mask captures the page's
//     objects (a soft mask the content leaves open ends with it);
//   - with the painting path, its pending clip, a pending band and a
//     pending mesh kept for the paint that asked.
// Marked-content levels the content leaves open are closed.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "convert/pdf2ofd/page/state/named_resources.h"
#include "convert/pdf2ofd/page/state/page_context.h"
#include "core/model/page_object.h"
#include "pdf/core/primitive.h"
#include "pdf/object/content_op.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

// The ExtGState, ColorSpace and Shading names of the raw /Resources of the
// stream object `ref` (a pattern, a form, a mask group); none without.
std::optional<NamedResourceMaps> own_resource_maps(PageContext& ctx, pdf::PlainRef ref);

// Runs `ops` apart (see above) and gives the objects they emitted.
// `resources` are the content's typed resources, `own` its named maps,
// `depth` the nesting depth of the content that paints.
std::vector<PageObject> run_content_apart(PageContext& ctx, std::span<const pdf::ContentOp> ops,
                                          const pdf::Resources* resources,
                                          const NamedResourceMaps* own, const CtMatrix& matrix,
                                          std::size_t depth);

}  // namespace ofd::pdf2ofd
