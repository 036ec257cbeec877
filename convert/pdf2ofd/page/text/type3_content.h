// Type 3 glyphs drawn by running their procedures: the glyphs whose
// procedures paint what a filled outline cannot show (image masks and
// images, strokes, text in another font, shadings, colours of their own;
// Type3Glyphs::procedures) are painted as content, once per glyph shown,
// while the rest of the run is drawn from outlines and the run's text goes
// to the text layer as for every Type 3 font.
//
// Each procedure runs inside a save and restore of the whole graphics state
// with the ctm (and the pattern space) FontMatrix (its translation included, as for outlines) x (size x Th, size) x the
// text direction, placed at the glyph's origin, and with the font's
// /Resources (else those of the content showing the text). Text that a
// procedure shows is part of the glyph's picture: drawn as outlines, never
// as a text object or in the text layer (the glyph's own text is there). The text matrices, the path under
// construction and the text clip of the showing content are put back after
// each glyph, so a procedure's own BT ... ET and paths leave them as they
// were. A soft mask the procedure sets masks what that procedure paints
// and ends with it. Its operations count against the page's operation
// budget.
//
// Procedures run inside one another at most kMaxType3Nesting deep (a glyph
// that shows Type 3 text whose glyph shows text again); deeper glyphs are
// not painted, with the page's text warning "Type 3 字形嵌套超过 {} 层，已跳过".
// A glyph whose procedure is already running (a procedure that shows its
// own glyph, such as a page's content stream named as a glyph procedure)
// is not painted again inside it, with one warning for the page:
// "Type 3 字形的绘制过程在自身中再次绘制该字形，已跳过".
#pragma once

#include "convert/pdf2ofd/page/state/page_context.h"
#include "convert/pdf2ofd/page/text/text_outlines.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

// Runs the procedure of each glyph of `run` that has one (see above);
// `resources` are those of the content showing the text.
void paint_type3_procedures(PageContext& ctx, const TextRun& run, const pdf::Resources* resources);

}  // namespace ofd::pdf2ofd
