// Choosing text fonts and falling back per character.
#include "render/walk/text_font.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/package/part_map.h"
#include "render/text/font_family.h"
#include "render/text/system_fonts.h"

namespace ofd::render {
namespace {

// Gives null when the ID has no font file, the context has no package or the part is not found;
// choose_font then goes on to match by name.
SharedFont embedded_font(const RenderContext& ctx, std::uint64_t id) {
  const auto path = ctx.font_files.find(id);
  if (path == ctx.font_files.end() || !ctx.package) return nullptr;
  PartBuffer part = find_part(ctx.package->parts, path->second);
  // Second try under the document's Res folder, by bare file name: with folder_path "Doc_0", a
  // missing "Doc_0/Fonts/a.ttf" is looked for as "Doc_0/Res/a.ttf".
  if (!part && ctx.document) {
    const std::string& p = path->second;
    const std::size_t slash = p.rfind('/');
    const std::string_view name = slash == std::string::npos ? std::string_view(p) : std::string_view(p).substr(slash + 1);
    part = find_part(ctx.package->parts, ctx.document->folder_path + "/Res/" + std::string(name));
  }
  if (!part) return nullptr;
  if (ctx.shared_fonts) return ctx.shared_fonts->font_of(part);
  return load_font(base::share_bytes(part), 0);  // shares the immutable part instead of copying it
}

SharedFont choose_font(const RenderContext& ctx, std::uint64_t id) {
  if (SharedFont font = embedded_font(ctx, id)) return font;
  const auto resource = ctx.fonts.find(id);
  if (resource == ctx.fonts.end()) {
    // Drawn in the fallback font: the page is short of what it asked for.
    note_missed_resource(ctx, ResourceKind::Font, id);
  } else {
    const FontResource& r = resource->second;
    std::vector<std::string> names;
    if (r.font_name) names.push_back(*r.font_name);
    // Both sides are optionals, so a family name is still added when there is no font name; one
    // equal to the font name is not tried twice.
    if (r.family_name && r.family_name != r.font_name) names.push_back(*r.family_name);
    const fonts::RequestedStyle style{r.bold.value_or(false), r.italic.value_or(false)};
    if (SharedFont font = system_font_for_names(names, style)) return font;
    std::vector<std::string_view> views(names.begin(), names.end());
    // Last try before the fallback font: the first loaded font whose own family name falls in the
    // same generic family as the requested names.
    if (const auto family = generic_font_family_of_names(views)) {
      for (const SharedFont& loaded : ctx.loaded_fonts) {
        const std::string loaded_family = font_family_name(*loaded);
        const std::string_view one[] = {loaded_family};
        if (generic_font_family_of_names(one) == family) return loaded;
      }
    }
  }
  return ctx.fallback_font;
}

}  // namespace

// The result is kept in the context even when null, so each ID is searched, and a missing resource
// noted, once per context.
SharedFont resolve_text_font(const RenderContext& ctx, std::uint64_t font_id) {
  if (auto it = ctx.font_cache.find(font_id); it != ctx.font_cache.end()) return it->second;
  SharedFont font = choose_font(ctx, font_id);
  ctx.font_cache.emplace(font_id, font);
  return font;
}

bool is_loaded_font(const RenderContext& ctx, const SharedFont& font) {
  return font && std::find(ctx.loaded_fonts.begin(), ctx.loaded_fonts.end(), font) != ctx.loaded_fonts.end();
}

// The glyph is returned with the font it was found in, since its index means nothing in another
// font. A null `chosen` just skips to the loaded fonts, tried in list order.
std::optional<FallbackGlyph> glyph_with_fallback(const SharedFont& chosen, const RenderContext& ctx,
                                                 std::uint32_t ch) {
  if (chosen) {
    if (auto glyph = glyph_for_char(*chosen, ch)) return FallbackGlyph{*glyph, chosen};
  }
  for (const SharedFont& loaded : ctx.loaded_fonts) {
    if (auto glyph = glyph_for_char(*loaded, ch)) return FallbackGlyph{*glyph, loaded};
  }
  // Asked only after the loaded fonts, so an installed font never displaces one the caller
  // supplied.
  if (SharedFont covering = covering_system_font(ch)) {
    if (auto glyph = glyph_for_char(*covering, ch)) return FallbackGlyph{*glyph, covering};
  }
  return std::nullopt;
}

}  // namespace ofd::render
