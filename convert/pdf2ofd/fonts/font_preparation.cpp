#include "convert/pdf2ofd/fonts/font_preparation.h"

#include <fmt/format.h>

#include "pdf/object/resources.h"

namespace ofd::pdf2ofd {

SharedFontInfo FontPreparation::font_for_resource(PageContext& ctx, const pdf::Name& name,
                                                  const pdf::Resources* resources) {
  if (resources == nullptr || resources->fonts.empty()) return nullptr;
  const auto entry = resources->fonts.find(name);
  if (entry == resources->fonts.end()) return nullptr;
  auto font = pdf::load_lazy_font(entry->second, ctx.resolver);
  if (!font) {
    push_warning(ctx.report, WarningKind::SkippedObject, ctx.page_number,
                 fmt::format("字体 /{} 加载失败: {}", name.text(), pdf::fmt_pdf_read_error(font.error())));
  }
  return nullptr;
}

std::vector<DecodedGlyph> FontPreparation::recover_glyph_unicode(const PdfFontInfo& /*font*/,
                                                                 std::span<const std::uint8_t> /*bytes*/) {
  return {};
}

std::uint64_t FontPreparation::font_id_for_name(ResourceRegistry& registry, std::string_view name) {
  const std::string key(name);
  if (const auto it = registry.font_ids_by_name.find(key); it != registry.font_ids_by_name.end())
    return it->second;
  const std::uint64_t id = next_id(registry);
  const std::string base = pdf_font_base_name(name);
  FontResource font;
  font.id = id;
  font.font_name = base;
  font.family_name = base;
  registry.public_res.fonts.push_back(std::move(font));
  registry.substitute_fonts.push_back(SubstituteFontRecord{base, {}, id, nullptr});
  registry.font_ids_by_name.emplace(key, id);
  return id;
}

}  // namespace ofd::pdf2ofd
