// Text: Tf selects a font, and Tj, TJ, ' and " show strings with it.
//
// select_font sets the text state's font name and size and asks font
// preparation for the font at once (FontPort::font_for_resource), so that
// its load warnings are recorded at Tf; a font that does not load leaves
// the name and size set. It also notes whether the font writes vertically,
// which turns TJ's numbers into moves down the column.
//
// render_text_run shows one string (Tj, each string of TJ, the strings of
// ' and "): the font decodes it into glyphs (FontPort), each glyph gets
// its origin (the advance: width / 1000 x size + Tc, + Tw for the
// single-byte code 32 alone, times Th) and the text matrix moves by the whole
// advance, whatever is drawn; a code that a font without program of its
// own leaves undefined (no glyph, no text) then leaves the run, drawing
// nothing and reading as nothing. A vertical font's glyphs go down the text
// space's y axis instead (font_info.h): the advance is the CID's W2 one,
// else DW2's, plus Tc and Tw, Th left out, and the text code steps by
// DeltaY. Nothing happens, and the position stays, for
// hidden content, no font, a font that does not load or skips its text,
// an empty string or one that decodes to nothing. Then, by render mode:
//   3       nothing painted: only the invisible text layer;
//   7       the glyphs join the text object's clip (text_outlines.h), and
//           the invisible text layer keeps the text searchable;
//   others  a TextObject with the font resource when the font has one and
//           the text lies upright on the OFD page, else outlines (plus the
//           invisible text layer for rotated, upside-down and mirrored
//           text, Type 3 fonts and fonts whose substitute speaks its own
//           codes; the Type 3 glyphs whose
//           procedures paint more than an outline are run as content,
//           type3_content.h); modes 4 to 6 also clip.
//           Text shown inside a Type 3 glyph is always outlines, without
//           text layer: it is part of that glyph's picture.
// A run none of whose glyphs the font has records "字体 {} 字形全部缺失，
// 已跳过该段文本" and gives only the invisible text layer.
//
// The TextObject: size and boundary in page millimetres from the own face's
// ascender and descender (else the fallback face's), one TextCode with the
// text (U+FFFD for a glyph without text), one glyph id per character, the
// DeltaX of every glyph after the first, and a CGTransform for each glyph
// of several characters; where the embedded program's own advances place
// stretches of a line within the rounded DeltaX's bound of the source, the
// code is cut there into codes without DeltaX (one glyph per character
// only); HScale when Th is not 1 within 0.005; colours,
// alpha and clips of the graphics state; a fill with a pattern takes the
// pattern's colour (pattern_fill.h) on the TextObject or the outlines, and
// a pattern that paints itself (a mesh, a page-sized cell) is drawn clipped
// by the glyph outlines, the text then unfilled. Glyphs the embedded face lacks
// are patched from the fallback face. The upright test is made on the text
// matrix as it lies on the OFD page (after the page's base matrix), so on
// pages turned by /Rotate the text that is upright there stays text, and
// text that is not, or is skewed, mirrored or scaled unevenly by more than
// 1 %, becomes outlines: "旋转文本退化为矢量轮廓" (upside-down text too),
// "镜像文本退化为矢量轮廓", "非均匀缩放文本退化为矢量轮廓". A text object's font without face or
// fallback face: "嵌入模式字体面缺失，退化为矢量轮廓". All text warnings share
// one flag: the first of a page is recorded.
//
// The invisible text layer keeps text searchable where it is drawn as
// outlines: a TextObject neither filled nor stroked, with a font resource
// named "Type3-" and the font's name without "/". Turned text is laid out
// along its own baseline and turned onto the page by the object's CTM.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "convert/pdf2ofd/page/state/page_context.h"
#include "pdf/core/name.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

void select_font(PageContext& ctx, const pdf::Name& name, double size,
                 const pdf::Resources* resources);

// A font that an ExtGState's Font entry gives by reference and no resource
// name refers to is selected under a name of its own, which font
// preparation reads back as the reference: a byte 1 (which no resource name
// written in a content stream holds, its names being only looked up) and
// "{id} {gen} R".
pdf::Name font_reference_name(const pdf::PlainRef& ref);
std::optional<pdf::PlainRef> font_reference_of_name(const pdf::Name& name);

void render_text_run(PageContext& ctx, std::span<const std::uint8_t> bytes,
                     const pdf::Resources* resources);

}  // namespace ofd::pdf2ofd
