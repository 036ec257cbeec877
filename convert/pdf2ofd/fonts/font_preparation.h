// FontPreparation: the font side of the page interpreter (FontPort) for
// one conversion.
//
// Every PDF font that text selects is meant to be prepared once per FontKey
// into a PdfFontInfo: its program embedded, replaced by a system or
// fallback face, drawn as outlines or skipped, as the font mode decides,
// with its widths, encodings and Unicode recovery. In this build that
// preparation is a frame: a font resource is still read, so a font that
// does not load gives its warning ("字体 {} 加载失败: {}", SkippedObject,
// the page's number), but no font is prepared (font_for_resource gives
// none, and text showing leaves its runs out) and no string decodes.
// font_id_for_name makes the font resource that names a font without a
// program, once per name.
#pragma once

#include "convert/pdf2ofd/page/font_port.h"
#include "convert/pdf2ofd/page/page_context.h"

namespace ofd::pdf2ofd {

class FontPreparation final : public FontPort {
 public:
  SharedFontInfo font_for_resource(PageContext& ctx, const pdf::Name& name,
                                   const pdf::Resources* resources) override;
  std::vector<DecodedGlyph> recover_glyph_unicode(const PdfFontInfo& font,
                                                  std::span<const std::uint8_t> bytes) override;
  std::uint64_t font_id_for_name(ResourceRegistry& registry, std::string_view name) override;
};

}  // namespace ofd::pdf2ofd
