// FontPreparation: the font side of the page interpreter (FontPort) for
// one conversion.
//
// font_for_resource prepares every PDF font that text selects once per
// FontKey (font_loading.h): its program embedded, replaced by a system or
// fallback face, drawn as outlines or skipped, as the font mode decides,
// with its widths, encodings and glyph maps, and caches it in the
// registry. font_id_for_name makes the font resource that names a font
// without a program, once per name (system_fonts.h).
//
// recover_glyph_unicode decodes shown strings into glyphs
// (unicode_recovery.h).
#pragma once

#include "convert/pdf2ofd/page/state/font_port.h"
#include "convert/pdf2ofd/page/state/page_context.h"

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
