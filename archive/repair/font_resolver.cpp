/*
 * Bridges the index's name search and the repair step's FontProgram: names come from
 * font_lookup_names, and an absent Bold or Italic counts as false.
 */
#include "archive/repair/font_resolver.h"

#include "archive/repair/font_step.h"
#include "fonts/index/fallback_font.h"

namespace ofd::archive {

std::optional<FontProgram> resolve_font_from_index(const fonts::SystemFontIndex& index,
                                                   const FontResource& font) {
  const std::vector<std::string> names = font_lookup_names(font);
  const fonts::RequestedStyle style{font.bold.value_or(false), font.italic.value_or(false)};
  auto found = fonts::resolve_font_from_index(index, names, style);
  // A hit without bytes counts as a miss, so callers get a program with data or none.
  if (!found || !found->bytes) return std::nullopt;
  return FontProgram{std::move(found->bytes), found->face_index};
}

FontResolver index_font_resolver(const fonts::SystemFontIndex& index) {
  return [&index](const FontResource& font) { return resolve_font_from_index(index, font); };
}

}  // namespace ofd::archive
