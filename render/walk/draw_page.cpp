// The page walk: templates, layers, signature stamps and annotations.
#include "render/walk/draw_page.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/ascii.h"
#include "core/model/page_object.h"
#include "core/model/value_types.h"
#include "core/package/part_path.h"
#include "core/xml/xml_reader.h"
#include "render/walk/draw_object.h"
#include "render/walk/draw_stamps.h"

namespace ofd::render {

PartBuffer read_linked_part(const RenderContext& ctx, std::string_view loc,
                            std::optional<std::string_view> base) {
  return find_part(ctx.package->parts, resolve_loc(loc, base ? *base : ctx.doc_xml_path));
}

void collect_element_text(const XmlElement& element, std::string& out) {
  out += element.text;
  for (const XmlElement& child : element.children) collect_element_text(child, out);
}

bool is_download_watermark(const XmlElement& annot) {
  const auto type = attr_text(annot, "Type");
  if (!type || !base::equals_ascii_nocase(*type, "watermark")) return false;
  std::string text;
  collect_element_text(annot, text);
  return text.find("下载次数") != std::string::npos;
}

void draw_layer(RenderContext& ctx, RenderTarget& target, const Layer& layer) {
  bool visible = layer.visible.value_or(true);
  if (layer.id) {
    if (auto it = ctx.layer_visibility.find(*layer.id); it != ctx.layer_visibility.end())
      visible = it->second;
  }
  if (!visible) return;
  for (const PageBlock& block : layer.blocks) draw_object(ctx, target, block.objects, layer.draw_param);
}

void draw_template(RenderContext& ctx, RenderTarget& target, const TemplatePage& entry) {
  // Content written inline in the entry is the template's whole content.
  if (!entry.blocks.empty()) {
    for (const PageBlock& block : entry.blocks) draw_object(ctx, target, block.objects, std::nullopt);
    return;
  }
  if (!entry.base_loc) return;
  PartBuffer part = read_linked_part(ctx, *entry.base_loc, std::nullopt);
  if (!part) return;
  auto root = parse_xml_dom(*part);
  if (!root) return;
  auto page = parse_page(*root);
  if (!page) return;
  for (const Layer& layer : page->layers) draw_layer(ctx, target, layer);
  for (const PageBlock& block : page->blocks) draw_object(ctx, target, block.objects, std::nullopt);
}

namespace {

bool belongs_to(std::optional<std::uint64_t> ref, const OfdPage& page) {
  return !ref || (page.id && *page.id == *ref);
}

// The page objects of a PageBlock or Appearance, moved by its Boundary
// origin when that reads as a box; none when the objects do not parse.
std::optional<std::vector<PageObject>> placed_objects(const XmlElement& container) {
  auto objects = parse_page_objects(container);
  if (!objects) return std::nullopt;
  if (const auto boundary = attr_text(container, "Boundary")) {
    if (auto box = parse_box(*boundary)) translate_objects(*objects, box->x, box->y);
  }
  return std::move(*objects);
}

void draw_annotations_of(RenderContext& ctx, RenderTarget& target, const OfdPage& page) {
  const OfdDocument& doc = *ctx.document;
  if (!doc.annotations) return;
  const std::string base = fmt::format("{}/Annots/Annotations.xml", doc.folder_path);
  for (const OfdAnnot& entry : *doc.annotations) {
    if (!belongs_to(entry.page_ref, page) || !entry.file) continue;
    PartBuffer part = read_linked_part(ctx, *entry.file, base);
    if (!part) part = read_linked_part(ctx, *entry.file, std::nullopt);
    if (!part) continue;
    auto root = parse_xml_dom(*part);
    if (!root) continue;
    // The file's own page blocks first, then the annotations' appearances.
    for (const XmlElement& child : root->children)
      if (child.name == "PageBlock")
        if (auto objects = placed_objects(child)) draw_object(ctx, target, *objects, std::nullopt);
    for (const XmlElement& annot : root->children) {
      if (annot.name != "Annot" || is_download_watermark(annot)) continue;
      for (const XmlElement& appearance : annot.children)
        if (appearance.name == "Appearance")
          if (auto objects = placed_objects(appearance)) draw_object(ctx, target, *objects, std::nullopt);
    }
  }
}

}  // namespace

void draw_page(RenderContext& ctx, RenderTarget& target, const OfdPage& page, bool draw_annotations) {
  const OfdDocument& doc = *ctx.document;
  // Templates the page references, each entry once, in the document's
  // order; backgrounds (and those without ZOrder) before foregrounds.
  std::vector<const TemplatePage*> kept;
  for (const TemplatePage& entry : doc.root.templates)
    if (entry.id && std::find(page.template_ids.begin(), page.template_ids.end(), *entry.id) !=
                        page.template_ids.end())
      kept.push_back(&entry);
  auto foreground = [](const TemplatePage* t) { return t->z_order == TemplateZOrder::Foreground; };

  for (const TemplatePage* t : kept)
    if (!foreground(t)) draw_template(ctx, target, *t);
  if (!page.layers.empty()) {
    for (const Layer& layer : page.layers) draw_layer(ctx, target, layer);
  } else {
    for (const PageBlock& block : page.blocks) draw_object(ctx, target, block.objects, std::nullopt);
  }
  for (const TemplatePage* t : kept)
    if (foreground(t)) draw_template(ctx, target, *t);
  if (!draw_annotations) return;
  draw_signature_stamps(ctx, target, page);
  draw_annotations_of(ctx, target, page);
}

}  // namespace ofd::render
