// The page of a decode_jbig2 call: page information and end-of-stripe
// segments, and the placing of region results on the page.
#pragma once

#include "codecs/jbig2/detail/decoder_context.h"
#include "codecs/jbig2/detail/region_info.h"
#include "codecs/jbig2/jbig2.h"

namespace ofd::codecs::jbig2 {

// Page information (type 48, T.88 7.4.8): makes a new page, replacing any
// earlier one, all white or all black by the default pixel flag. A page of
// open height (0xFFFFFFFF) starts with no rows and grows with its stripes.
// A page beyond the caps is passed over.
void handle_page_info(Jbig2Context& ctx, const Jbig2Segment& seg);

// End of stripe (type 50, T.88 7.4.10): an open-height page grows to the
// stripe's last row.
void handle_end_of_stripe(Jbig2Context& ctx, const Jbig2Segment& seg);

// Places a region result on the page with the region's own combination
// operator. Makes the page first when there is none (the region's size, or
// 1 x 1 beyond the caps), and grows an open-height page to the region's
// bottom edge. Charged to the work budget; does nothing once it is spent.
void place_region(Jbig2Context& ctx, const Jbig2Bitmap& region, const RegionInfo& info);

// True when placing a region at `info` would leave the page a copy of the
// region: the page is still blank white, the region covers it exactly, and
// its operator (OR, XOR or REPLACE) gives the region's own pixels on white.
// A scanned page is usually one such region; it is then decoded straight
// into the page's storage (take_blank_page) and made the page
// (adopt_as_page), saving a page-sized bitmap and its placing.
bool region_replaces_page(const Jbig2Context& ctx, const RegionInfo& info);

// The blank page's storage, where region_replaces_page holds; the page is
// absent until adopt_as_page gives it back.
Jbig2Bitmap take_blank_page(Jbig2Context& ctx);

// Makes a region decoded into the page's storage the page again. The
// caller has charged the placing already.
void adopt_as_page(Jbig2Context& ctx, Jbig2Bitmap region);

}  // namespace ofd::codecs::jbig2
