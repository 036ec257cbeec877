// Text as outlines and text clipping: the glyphs of one shown string drawn
// as one PathObject, added to the text clip, or patched from the fallback
// face after a text object.
//
// Outlines come from the font's Type 3 glyph procedures (by glyph id,
// through the whole FontMatrix, its translation included), else from a
// face: the font's own face by glyph
// id (glyph 0 never drawn), or the fallback face by Unicode when the font
// has no face of its own or a patch asks for it. The fallback face of a
// font is its substitute face (the caller's CJK font of its class or the
// fallback font, for fonts with a program; the system face that replaces
// one without), else the conversion's fallback font. A glyph of several
// characters drawn by Unicode spreads them evenly over its advance.
//
// draw_text_outlines fills and/or strokes by render mode (stroke width
// 5 % of the text size in millimetres, at least 0.05 mm; the PDF line
// width is not used). Clipping modes 4 to 7 collect the outlines of the
// text object's runs in the context (clip_text) and the clip joins the
// clip list at ET (finish_text_clip), as one glyph clip: the union of the
// object's glyphs, so a TJ of several strings clips to all of them, not to
// their intersection. A font whose program has a composite-glyph cycle
// sets no clip (warn_composite_cycle). A font whose glyphs were patched
// is reported once per conversion, as FontOutlineFallback: "字体 {} 缺少部分
// 字形，已用回退字体的矢量轮廓补绘". The other warnings share the page's text flag
// (one text warning per page): a font without face and without fallback
// face ("字体 {} 无嵌入数据且没有可用的回退字体（字体索引或 OFD_FALLBACK_FONT），
// 文本被跳过"), a composite-glyph cycle ("字体 {} 含复合字形环，文本裁剪已忽略").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "convert/pdf2ofd/page/state/page_context.h"
#include "convert/pdf2ofd/resources/font_info.h"
#include "core/model/path_data.h"
#include "core/model/value_types.h"

namespace ofd::pdf2ofd {

// One shown string, ready to draw: M is the text matrix times the ctm,
// origins are in PDF default space (after the ctm), Th the horizontal
// scaling / 100.
struct TextRun {
  const PdfFontInfo& font;
  CtMatrix m;
  std::span<const StPos> origins;
  std::span<const DecodedGlyph> glyphs;
  double size = 0;
  double th = 1;
  std::uint8_t mode = 0;
  bool vertical = false;  // the origins run down a column (vertical writing)
};

// The fallback face of `font` (see above); null without one.
const OwnedFace* text_fallback_face(const PageContext& ctx, const PdfFontInfo& font);

// The run's outlines as one path in the space of `base`; none when empty
// or not finite.
std::optional<std::vector<PathCmd>> glyph_outline_path(PageContext& ctx, const TextRun& run,
                                                       const CtMatrix& base, bool use_fallback);

void draw_text_outlines(PageContext& ctx, const TextRun& run);

// Adds the run's outlines (PDF default space) to the text clip of the
// current text object.
void clip_text(PageContext& ctx, const TextRun& run);
// ET: the collected text clip joins the clip list as one glyph clip.
void finish_text_clip(PageContext& ctx);

bool warn_composite_cycle(PageContext& ctx, const PdfFontInfo& font);

// After a text object: draws from the fallback face, in runs of adjacent
// glyphs, the glyphs with text that the own face cannot show (glyph 0,
// beyond the face, or not present); U+FFFD is never patched.
void patch_missing_glyphs(PageContext& ctx, const TextRun& run);

}  // namespace ofd::pdf2ofd
