// Building the render context: the resource merge, the file paths and the
// fonts loaded before any text is drawn.
#include "render/walk/render_context.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "core/model/resource_lookup.h"
#include "render/limits.h"

namespace ofd::render {

std::uint64_t siphash13(std::span<const std::uint8_t> bytes, std::uint64_t k0, std::uint64_t k1) {
  std::uint64_t v0 = 0x736f6d6570736575ULL ^ k0;
  std::uint64_t v1 = 0x646f72616e646f6dULL ^ k1;
  std::uint64_t v2 = 0x6c7967656e657261ULL ^ k0;
  std::uint64_t v3 = 0x7465646279746573ULL ^ k1;
  auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  auto round = [&] {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  };
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m = 0;
    for (int k = 7; k >= 0; --k) m = (m << 8) | bytes[i + k];
    v3 ^= m;
    round();
    v0 ^= m;
  }
  std::uint64_t last = std::uint64_t(n & 0xff) << 56;
  for (std::size_t k = 0; i + k < n; ++k) last |= std::uint64_t(bytes[i + k]) << (8 * k);
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xff;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

SharedFont cached_font_from_data(const FontData& data) {
  // Every page of a batch passes the same fallback buffer: remember the font
  // per live buffer, so its bytes are hashed once per font, not once per page.
  // The weak owner tells a buffer still alive from a new one at its address.
  struct Seen {
    std::weak_ptr<const std::vector<std::uint8_t>> owner;
    SharedFont font;
  };
  thread_local std::vector<Seen> seen;
  for (const Seen& s : seen)
    if (s.owner.lock() == data) return s.font;
  // Each conversion copies the same fallback file into a buffer of its own:
  // a font remembered for a buffer now gone serves equal bytes again. One
  // comparison costs less than hashing the file, and the per-thread cache
  // would hand out this very font for these bytes anyway.
  for (Seen& s : seen) {
    if (s.font && s.owner.expired() && std::ranges::equal(*s.font->data, *data)) {
      s.owner = data;
      return s.font;
    }
  }
  SharedFont font = cached_fallback_font(siphash13(*data), *data);
  if (seen.size() >= kSeenFontBuffers) seen.erase(seen.begin());
  seen.push_back({data, font});
  return font;
}

std::expected<RenderContext, std::string> build_render_context(const OfdPackage& package,
                                                               std::size_t doc_index,
                                                               std::size_t page_index,
                                                               const RenderOptions& options) {
  if (doc_index >= package.documents.size())
    return std::unexpected(fmt::format("文档索引 {} 不存在", doc_index));
  const OfdDocument& doc = package.documents[doc_index];
  RenderContext ctx;
  ctx.package = &package;
  ctx.document = &doc;
  ctx.doc_xml_path = fmt::format("{}/Document.xml", doc.folder_path);
  // The document model's one resource lookup decides which record an ID
  // names; the context keeps copies for the walk.
  const OfdPage* page = page_index < doc.root.pages.size() ? &doc.root.pages[page_index] : nullptr;
  ResourceIndex index = index_resources(resource_scope_of(doc, page));
  for (const auto& [id, record] : index.draw_params) ctx.draw_params.emplace(id, *record);
  for (const auto& [id, record] : index.fonts) ctx.fonts.emplace(id, *record);
  for (const auto& [id, record] : index.multimedias) ctx.multimedia.emplace(id, *record);
  for (const auto& [id, record] : index.composite_units) ctx.composites.emplace(id, *record);
  ctx.font_files = std::move(index.font_files);
  ctx.media_files = std::move(index.media_files);

  if (options.fallback_font) {
    if (SharedFont font = cached_font_from_data(options.fallback_font)) {
      ctx.fallback_font = font;
      ctx.loaded_fonts.push_back(font);
    }
    ctx.fallback_font_data = options.fallback_font;
  }
  for (const FontData& bytes : options.extra_fonts) {
    if (!bytes) continue;
    SharedFont font = cached_font_from_data(bytes);
    if (font && std::find(ctx.loaded_fonts.begin(), ctx.loaded_fonts.end(), font) == ctx.loaded_fonts.end())
      ctx.loaded_fonts.push_back(font);
  }
  ctx.layer_visibility = options.layer_visibility;
  ctx.shared_images = options.image_cache.get();
  ctx.shared_fonts = options.font_cache.get();
  ctx.uncovered_chars = options.uncovered_chars.get();
  ctx.tile_pixels_left = kPatternPixelBudget;
  return ctx;
}

}  // namespace ofd::render
