// An image mask (an image with /ImageMask true) painted while the fill is
// a pattern. A stencil paints with the current fill, a pattern included
// (ISO 32000-1 8.9.6.2); OFD images have no such fill, so the pattern is
// painted over the image's unit square, as an f over that square would
// paint it, into objects of their own, and the image port cuts them out by
// the stencil (image_port.h). Drawn in the side's plain colour instead,
// such a stencil hides whatever the pattern shows (a tiling pattern's
// picture of a diagram, say) under a solid block.
#pragma once

#include <cstddef>

#include "convert/pdf2ofd/page/state/page_context.h"
#include "pdf/object/image_dict.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

// True when the image was handled here: an image mask under a fill
// pattern, painted in it, or nothing at all when the pattern paints
// nothing there (one that cannot be used, hidden content). False for any
// other image, and when the port could not make the picture: the caller
// places the image as usual. The current path, its points and a pending
// clip are left as they were.
bool paint_image_mask_with_pattern(PageContext& ctx, const pdf::ImageXObject& image,
                                   const pdf::Resources* resources, std::size_t depth);

}  // namespace ofd::pdf2ofd
