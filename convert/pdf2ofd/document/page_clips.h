// Clips of a converted page that cut nothing away: a PDF producer often
// sets a clip to the page, or to a rectangle far larger than it, before
// each drawing, and the converter carries the whole clip stack into every
// object's Clips. A rectangular clip that holds the whole page takes no ink
// off anything the page shows, so drop_page_covering_clips removes it
// (objects with a CTM, and clips with a transform or boundary of their own,
// are left as they are). A page without a physical box keeps every clip.
//
// A producer may also clip with one large path of many figures (a screen
// of dots, the outlines of a text) and draw many small shapes under it.
// For a filled path that is not stroked and has no CTM, each of its clips
// without a transform or boundary of its own keeps only the figures that
// come near the path's own points: the others change the clip only where
// the path draws nothing.
#pragma once

#include "core/model/page.h"

namespace ofd::pdf2ofd {

void drop_page_covering_clips(OfdPage& page);

}  // namespace ofd::pdf2ofd
