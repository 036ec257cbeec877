// Text: Tf selects a font, and Tj, TJ, ' and " show strings with it.
//
// select_font sets the text state's font name and size and asks font
// preparation for the font at once (FontPort::font_for_resource), so that
// its load warnings are recorded at Tf; a font that does not load leaves
// the name and size set.
//
// In this build showing is a frame: a hidden string shows nothing, and a
// visible one records the step's warning ("文本尚未转换，已跳过", once per
// page) instead of a text object; the text position does not advance by
// the string's glyphs (TJ's numbers still move it, in the loop).
#pragma once

#include <cstdint>
#include <span>

#include "convert/pdf2ofd/page/page_context.h"
#include "pdf/core/name.h"
#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

void select_font(PageContext& ctx, const pdf::Name& name, double size,
                 const pdf::Resources* resources);

void render_text_run(PageContext& ctx, std::span<const std::uint8_t> bytes,
                     const pdf::Resources* resources);

}  // namespace ofd::pdf2ofd
