// The page entry points: checks, canvas sizing, the walk and PNG output.
#include "render/walk/render_page.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/package/part_map.h"
#include "core/package/part_path.h"
#include "render/image/image_decode.h"
#include "render/limits.h"
#include "render/walk/draw_page.h"
#include "render/walk/render_context.h"

namespace ofd::render {

namespace {

std::optional<std::pair<double, double>> box_size(const std::optional<PageArea>& area) {
  if (area && area->physical_box) return std::pair{area->physical_box->w, area->physical_box->h};
  return std::nullopt;
}

// A page whose file could not be read has no content in the model;
// drawing it would show an empty page as if that were what it holds.
std::optional<std::string> unread_page_error(const OfdPage& page, std::size_t page_index) {
  if (!page.unread) return std::nullopt;
  return fmt::format("第 {} 页的页面文件无法读取: {}", page_index + 1, *page.unread);
}

}  // namespace

std::pair<double, double> page_size_mm(const OfdDocument& doc, const OfdPage& page) {
  if (auto s = box_size(page.area)) return *s;
  if (doc.root.common_data)
    if (auto s = box_size(doc.root.common_data->page_area)) return *s;
  return {210.0, 297.0};
}

std::uint32_t canvas_side(double mm, float scale) {
  const float product = static_cast<float>(mm) * scale;
  if (!(product >= 1)) return 1;  // NaN, negative and small sizes
  const float rounded = std::round(product);
  if (rounded >= 4294967295.0f) return 4294967295u;
  return static_cast<std::uint32_t>(rounded);
}

namespace {

const char* left_out_warning(LeftOutPart what) {
  switch (what) {
    case LeftOutPart::TemplateMissing: return kMissingTemplateWarning;
    case LeftOutPart::TemplateUnreadable: return kUnreadableTemplateWarning;
    case LeftOutPart::TemplateObjectsUnparsed: return kUnparsedTemplateWarning;
    case LeftOutPart::AnnotationMissing: return kMissingAnnotationWarning;
    case LeftOutPart::AnnotationUnreadable: return kUnreadableAnnotationWarning;
    case LeftOutPart::AnnotationBlockUnparsed: return kUnparsedAnnotationBlockWarning;
    case LeftOutPart::AppearanceUnparsed: return kUnparsedAppearanceWarning;
    case LeftOutPart::ResourceMissing: return kMissingResourceWarning;
    case LeftOutPart::ResourceUnreadable: return kUnreadableResourceWarning;
    case LeftOutPart::ImageMissing: return kMissingImageWarning;
    case LeftOutPart::ImageUnreadable: return kUnreadableImageWarning;
    case LeftOutPart::SignedValueMissing: return kMissingSignedValueWarning;
    case LeftOutPart::SignedValueUnreadable: return kUnreadableSignedValueWarning;
    case LeftOutPart::SignatureMissing: return kMissingSignatureWarning;
    case LeftOutPart::SignatureUnreadable: return kUnreadableSignatureWarning;
    case LeftOutPart::SignatureListMissing: return kMissingSignatureListWarning;
    case LeftOutPart::SignatureListUnreadable: return kUnreadableSignatureListWarning;
  }
  return kUnreadableResourceWarning;  // not reached: every value is listed
}

// The resource files the reader kept nothing of: the document's that
// CommonData names (missing, or not a resource file), and the page's own
// (missing: one that does not read fails the page). The page's are not
// looked at when its file is missing, since they were never read. They
// are named only for a page that looked a resource up and did not find it:
// any of them may have held it, and a page that found all it named was
// drawn whole, whatever files the document lacks.
std::vector<LeftOut> unread_resource_files(const RenderContext& ctx, const OfdPage& page, bool page_read,
                                           std::span<const ResourceSet* const> read_apart) {
  std::vector<LeftOut> out;
  const OfdDocument& doc = *ctx.document;
  const std::string document_xml = document_xml_path(doc);
  auto note = [&](const std::string& loc) {
    std::string path = resolve_loc(loc, document_xml);
    const bool there = find_part(ctx.package->parts, path) != nullptr;
    out.push_back({there ? LeftOutPart::ResourceUnreadable : LeftOutPart::ResourceMissing, std::move(path)});
  };
  if (const auto& common = doc.root.common_data) {
    if (common->public_res && !doc.public_res) note(*common->public_res);
    if (common->document_res && !doc.document_res) note(*common->document_res);
  }
  if (page_read)
    for (std::size_t i = 0; i < page.page_res.size(); ++i) {
      const PageResource& file = page.page_res[i];
      const bool read = file.resources || (i < read_apart.size() && read_apart[i]);
      if (file.loc && !read) note(*file.loc);
    }
  return out;
}

// The document's parts the walk could not read, by path alone: once into
// the caller's document warnings (every page with stamps meets the same
// files again), else with the page's own warnings.
void note_document_warnings(const RenderContext& ctx, const RenderOptions& options) {
  std::vector<std::string>* out = options.document_warnings ? options.document_warnings.get()
                                                            : options.warnings.get();
  if (!out) return;
  for (const LeftOut& note : ctx.left_out) {
    if (!is_document_part(note.what)) continue;
    std::string text = fmt::format(fmt::runtime(left_out_warning(note.what)), note.path);
    if (!options.document_warnings || std::find(out->begin(), out->end(), text) == out->end())
      out->push_back(std::move(text));
  }
}

// What the drawing of the page left out, for a caller that collects it. A
// page whose file is missing is the bare entry the reader kept (no content
// of its own): drawn blank without a word, it would pass for an empty page.
// So would a page without its template, its pictures or its annotations.
void note_page_warnings(const RenderContext& ctx, const OfdPage& page, std::size_t page_index,
                        const RenderOptions& options, std::span<const ResourceSet* const> read_apart = {}) {
  if (!options.warnings) return;
  bool page_read = true;
  if (page.base_loc && page.layers.empty() && page.blocks.empty()) {
    const std::string path = resolve_loc(*page.base_loc, document_xml_path(*ctx.document));
    if (!find_part(ctx.package->parts, path)) {
      page_read = false;
      options.warnings->push_back(fmt::format(fmt::runtime(kMissingPageFileWarning), page_index + 1, path));
    }
  }
  auto warn = [&](const LeftOut& note) {
    options.warnings->push_back(fmt::format(fmt::runtime(left_out_warning(note.what)), page_index + 1, note.path));
  };
  if (!ctx.missed_resources.empty())
    for (const LeftOut& note : unread_resource_files(ctx, page, page_read, read_apart)) warn(note);
  for (const LeftOut& note : ctx.left_out)
    if (!is_document_part(note.what)) warn(note);
  if (ctx.composite_budget_hit)
    options.warnings->push_back(fmt::format(fmt::runtime(kCompositeBudgetWarning), page_index + 1,
                                            kCompositeDrawBudget));
}

}  // namespace

std::expected<PixmapTarget, std::string> render_page_pixmap(const OfdPackage& package,
                                                            std::size_t doc_index,
                                                            std::size_t page_index,
                                                            const RenderOptions& options) {
  if (!(options.scale > 0))
    return std::unexpected(fmt::format("渲染缩放需为正数（实际 {}）", options.scale));
  auto ctx = build_render_context(package, doc_index, page_index, options);
  if (!ctx) return std::unexpected(std::move(ctx.error()));
  const OfdDocument& doc = package.documents[doc_index];
  if (page_index >= doc.root.pages.size())
    return std::unexpected(fmt::format("页索引 {} 不存在", page_index));
  const OfdPage& page = doc.root.pages[page_index];
  if (auto refused = unread_page_error(page, page_index))
    return std::unexpected(std::move(*refused));
  const auto [w_mm, h_mm] = page_size_mm(doc, page);
  if (!(w_mm > 0) || !(h_mm > 0))
    return std::unexpected(fmt::format("页面尺寸无效（{}mm × {}mm），无法渲染", w_mm, h_mm));
  const std::uint32_t w = canvas_side(w_mm, options.scale);
  const std::uint32_t h = canvas_side(h_mm, options.scale);
  if (w > kMaxCanvasSide || h > kMaxCanvasSide || std::uint64_t{w} * h > kMaxCanvasPixels)
    return std::unexpected(fmt::format(
        "画布尺寸 {}×{}px 超出上限（边长≤{}px、总像素≤{}M），请检查文档 PhysicalBox 或调低缩放", w, h,
        kMaxCanvasSide, kMaxCanvasPixels / (1024 * 1024)));
  auto target = options.transparent ? new_transparent_pixmap_target(w, h, options.scale)
                                    : new_pixmap_target(w, h, options.scale);
  if (!target) return std::unexpected(std::string("画布创建失败"));
  ctx->tile_scale = options.scale;
  draw_page(*ctx, *target, page, options.draw_annotations);
  note_page_warnings(*ctx, page, page_index, options);
  note_document_warnings(*ctx, options);
  return std::move(*target);
}

std::expected<std::vector<std::uint8_t>, std::string> render_page_png(const OfdPackage& package,
                                                                      std::size_t doc_index,
                                                                      std::size_t page_index,
                                                                      const RenderOptions& options) {
  auto target = render_page_pixmap(package, doc_index, page_index, options);
  if (!target) return std::unexpected(std::move(target.error()));
  // The page's PNG is shown or decoded again, never stored: the fastest row
  // filter serves.
  auto png = target->encode_png(PngRowFilter::Up);
  if (!png) return std::unexpected(fmt::format("PNG 编码失败: {}", png.error()));
  return std::move(*png);
}

std::expected<void, std::string> render_page_to_target(const OfdPackage& package,
                                                       std::size_t doc_index,
                                                       std::size_t page_index,
                                                       const RenderOptions& options,
                                                       RenderTarget& target) {
  if (doc_index < package.documents.size() && page_index < package.documents[doc_index].root.pages.size())
    return render_page_to_target(package, doc_index, page_index,
                                 package.documents[doc_index].root.pages[page_index], options, target);
  auto ctx = build_render_context(package, doc_index, page_index, options);
  if (!ctx) return std::unexpected(std::move(ctx.error()));
  return std::unexpected(fmt::format("页索引 {} 不存在", page_index));
}

std::expected<void, std::string> render_page_to_target(const OfdPackage& package,
                                                       std::size_t doc_index,
                                                       std::size_t page_index,
                                                       const OfdPage& page,
                                                       const RenderOptions& options,
                                                       RenderTarget& target,
                                                       std::span<const ResourceSet* const> read_apart) {
  auto ctx = build_page_render_context(package, doc_index, &page, options, read_apart);
  if (!ctx) return std::unexpected(std::move(ctx.error()));
  const OfdDocument& doc = package.documents[doc_index];
  if (page_index >= doc.root.pages.size())
    return std::unexpected(fmt::format("页索引 {} 不存在", page_index));
  if (auto refused = unread_page_error(page, page_index))
    return std::unexpected(std::move(*refused));
  ctx->tile_scale = kPdfTileScale;
  draw_page(*ctx, target, page, options.draw_annotations);
  note_page_warnings(*ctx, page, page_index, options, read_apart);
  note_document_warnings(*ctx, options);
  return {};
}

}  // namespace ofd::render
