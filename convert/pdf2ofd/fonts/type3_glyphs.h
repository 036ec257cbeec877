// Type 3 fonts: every glyph procedure turned, once when the font is
// loaded, into a glyph outline in glyph space (Type3Glyphs, font_info.h).
//
// A glyph procedure is a small content stream. Its outline is the path it
// builds: m, l, c (v, y), re (its four corners) and h, through the
// procedure's own cm and q/Q (the FontMatrix is not applied: text
// drawing does that). Every painting or ending operator (n, S, s, f, F,
// f*, B, B*, b, b*, W, W*) moves the path built so far into the outline,
// and so does the end of the procedure, so a path that is never painted
// still belongs to the glyph.
// The fill rule and whether a path is stroked or filled are not kept: the
// outline is one command list, as text drawn from outlines is filled.
// An image mask (inline, or an XObject of the font's /Resources) adds the
// rectangles of its painted pixels, merged into runs, so that a bitmap
// glyph clips where it paints (its whole square past kMaxType3MaskPixels
// or kMaxType3MaskRects, or in CCITT, JBIG2, DCT or JPX coding; nothing
// when its data does not decode). Everything else is ignored (colours,
// line styles, text, other images, forms, shadings, marked content).
//
// A procedure that paints what its filled outline cannot show (an inline
// image or XObject, a stroke, text, a shading, a graphics state of the
// font's /Resources with a soft mask, a blend mode or an alpha below 1 (any
// gs of a font without /Resources), or colour operators in a procedure
// that is not uncoloured) is kept besides as its operations, to
// be run as content for each glyph shown (Type3Glyphs::procedures); an
// uncoloured one (its first d0 or d1 is d1) loses its colour operators, so
// it paints in the colour of the text. The font's /Resources are read for
// them when there are any.
//
// Bounds a procedure cannot pass: kMaxSavedStates matrices on the stack (a
// q beyond them saves nothing and its Q restores nothing) and
// kMaxPathCommands commands in one glyph's outline (later construction is
// dropped). Unreadable or unparsable procedures are left out one by one; a
// font without any usable procedure gives none. Nothing is reported.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "convert/pdf2ofd/resources/font_info.h"
#include "core/model/path_data.h"
#include "pdf/core/primitive.h"
#include "pdf/object/content_op.h"
#include "pdf/object/resolver.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

// The glyph outlines of a Type 3 font dictionary (the typed reader's plain
// dictionary): one per usable CharProcs entry, in dictionary order, with
// the FontMatrix (a b c d e f) as scale a, inverse_scale 1/a and matrix
// (1, b/a, c/a, d/a, e, f). A FontMatrix that is not an array of exactly
// six numbers (after skipping other values) with a first number other than
// 0 is taken as (0.001, 0, 0, 0.001, 0, 0).
std::optional<Type3Glyphs> convert_type3_font(const pdf::Dictionary& font,
                                              pdf::ObjectResolver& resolver);

// The numbers of an array: Integers and Numbers widened to f64 (an Integer
// through a 32-bit float, as the reader's numbers are), other values
// skipped.
std::vector<double> read_number_list(std::span<const pdf::Primitive> elements);

// The outline of one glyph procedure's operations (see the header note);
// `resources` (may be null) names the XObjects of its image masks.
std::vector<PathCmd> type3_glyph_outline(std::span<const pdf::ContentOp> operations,
                                         pdf::ObjectResolver& resolver,
                                         const pdf::Resources* resources);

}  // namespace ofd::pdf2ofd
