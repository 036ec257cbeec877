/*
 * Thin adapter that hands the page interpreter's font lookups to free functions, keeping no state
 * between calls.
 */
#include "convert/pdf2ofd/fonts/font_preparation.h"

#include "convert/pdf2ofd/fonts/font_loading.h"
#include "convert/pdf2ofd/fonts/system_fonts.h"

namespace ofd::pdf2ofd {

SharedFontInfo FontPreparation::font_for_resource(PageContext& ctx, const pdf::Name& name,
                                                  const pdf::Resources* resources) {
  return prepare_resource_font(ctx, name, resources);
}

std::vector<DecodedGlyph> FontPreparation::recover_glyph_unicode(const PdfFontInfo& /*font*/,
                                                                 std::span<const std::uint8_t> /*bytes*/) {
  return {};
}

std::uint64_t FontPreparation::font_id_for_name(ResourceRegistry& registry, std::string_view name) {
  // The qualified name is required: unqualified, it would find this member first, whose parameters
  // also match, and recurse without end.
  return ofd::pdf2ofd::font_id_for_name(registry, name);
}

}  // namespace ofd::pdf2ofd
