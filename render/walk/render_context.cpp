// Building the render context: the resource merge, the file paths and the
// fonts loaded before any text is drawn.
#include "render/walk/render_context.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "base/siphash.h"
#include "core/model/resource_lookup.h"
#include "render/limits.h"

namespace ofd::render {

std::uint64_t font_buffer_key(std::span<const std::uint8_t> bytes) {
  // The key only finds candidates; every hit is confirmed on the bytes
  // themselves. Hashing a whole collection of 20 MB took longer than
  // drawing a page of text in a fresh process; the size and the two ends
  // tell real font files apart as well.
  constexpr std::size_t kEnd = 64 * 1024;
  if (bytes.size() <= 2 * kEnd) return base::siphash13(bytes, bytes.size());
  const std::uint64_t head = base::siphash13(bytes.first(kEnd), bytes.size());
  return base::siphash13(bytes.last(kEnd), head, bytes.size());
}

BufferFont font_of_buffer(const FontData& data) {
  // Every page of a batch passes the same fallback buffer, which may be tens
  // of megabytes: remember the font and the hash per live buffer, so its
  // bytes are hashed once per font, not once per page. The weak owner tells
  // a buffer still alive from a new one at its address.
  struct Seen {
    std::weak_ptr<const base::ByteBuffer> owner;
    BufferFont found;
  };
  thread_local std::vector<Seen> seen;
  for (const Seen& s : seen)
    if (s.owner.lock() == data) return s.found;
  // A buffer gone may come back as another with the same bytes (the file
  // mapped again, a caller's own copy): what was remembered for it serves
  // equal bytes again, compared through the font loaded from them. One
  // comparison costs less than hashing the file, and the per-thread cache
  // would hand out this very font for these bytes anyway.
  for (Seen& s : seen) {
    if (s.found.font && s.owner.expired() && std::ranges::equal(*s.found.font->data, *data)) {
      s.owner = data;
      return s.found;
    }
  }
  const std::uint64_t hash = font_buffer_key(*data);
  const BufferFont found{cached_fallback_font(hash, data), hash};
  if (seen.size() >= kSeenFontBuffers) seen.erase(seen.begin());
  seen.push_back({data, found});
  return found;
}

SharedFont cached_font_from_data(const FontData& data) { return font_of_buffer(data).font; }

void note_left_out(const RenderContext& ctx, LeftOutPart what, std::string path) {
  LeftOut note{what, std::move(path)};
  if (std::find(ctx.left_out.begin(), ctx.left_out.end(), note) == ctx.left_out.end())
    ctx.left_out.push_back(std::move(note));
}

void note_missed_resource(const RenderContext& ctx, ResourceKind kind, std::uint64_t id) {
  const MissedResource miss{kind, id};
  if (std::find(ctx.missed_resources.begin(), ctx.missed_resources.end(), miss) == ctx.missed_resources.end())
    ctx.missed_resources.push_back(miss);
}

std::expected<RenderContext, std::string> build_render_context(const OfdPackage& package,
                                                               std::size_t doc_index,
                                                               std::size_t page_index,
                                                               const RenderOptions& options) {
  if (doc_index >= package.documents.size())
    return std::unexpected(fmt::format("文档索引 {} 不存在", doc_index));
  const OfdDocument& doc = package.documents[doc_index];
  const OfdPage* page = page_index < doc.root.pages.size() ? &doc.root.pages[page_index] : nullptr;
  return build_page_render_context(package, doc_index, page, options);
}

std::expected<RenderContext, std::string> build_page_render_context(
    const OfdPackage& package, std::size_t doc_index, const OfdPage* page, const RenderOptions& options,
    std::span<const ResourceSet* const> read_apart) {
  if (doc_index >= package.documents.size())
    return std::unexpected(fmt::format("文档索引 {} 不存在", doc_index));
  const OfdDocument& doc = package.documents[doc_index];
  RenderContext ctx;
  ctx.package = &package;
  ctx.document = &doc;
  ctx.doc_index = doc_index;
  ctx.doc_xml_path = fmt::format("{}/Document.xml", doc.folder_path);
  // The document model's one resource lookup decides which record an ID
  // names; the context keeps copies for the walk.
  ResourceIndex index =
      index_resources(page ? resource_scope_of(doc, *page, read_apart) : resource_scope_of(doc));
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
