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
  // What is not drawn is noted for the page's warnings: without it a page
  // that lost its whole form would pass for a page drawn whole.
  const std::string path = resolve_loc(*entry.base_loc, ctx.doc_xml_path);
  PartBuffer part = find_part(ctx.package->parts, path);
  if (!part) return note_left_out(ctx, LeftOutPart::TemplateMissing, path);
  auto root = parse_xml_dom(*part);
  if (!root) return note_left_out(ctx, LeftOutPart::TemplateUnreadable, path);
  auto page = parse_page(*root);
  if (!page) return note_left_out(ctx, LeftOutPart::TemplateObjectsUnparsed, path);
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

// The annotation index Document.xml names, when the reader kept none of
// it: missing, or there and not readable.
void note_unread_index(const RenderContext& ctx, const OfdDocument& doc) {
  if (!doc.root.annotations_loc) return;
  std::string path = resolve_loc(*doc.root.annotations_loc, document_xml_path(doc));
  const bool there = find_part(ctx.package->parts, path) != nullptr;
  note_left_out(ctx, there ? LeftOutPart::AnnotationUnreadable : LeftOutPart::AnnotationMissing, std::move(path));
}

void draw_annotations_of(RenderContext& ctx, RenderTarget& target, const OfdPage& page) {
  const OfdDocument& doc = *ctx.document;
  if (!doc.annotations) return note_unread_index(ctx, doc);
  // The index as it really lies (Doc_0/Annotations.xml as well as the usual
  // Doc_0/Annots/Annotations.xml): its FileLoc entries are written against
  // it. The reader kept a list, so Document.xml named it.
  const std::string base = doc.root.annotations_loc
                               ? resolve_loc(*doc.root.annotations_loc, document_xml_path(doc))
                               : fmt::format("{}/Annots/Annotations.xml", doc.folder_path);
  for (const OfdAnnot& entry : *doc.annotations) {
    if (!belongs_to(entry.page_ref, page) || !entry.file) continue;
    // Looked for beside the index first, then beside Document.xml, where
    // some producers write the file's location from; a missing file is
    // named by the path beside the index.
    const std::string path = resolve_loc(*entry.file, base);
    PartBuffer part = find_part(ctx.package->parts, path);
    if (!part) part = read_linked_part(ctx, *entry.file, std::nullopt);
    if (!part) {
      note_left_out(ctx, LeftOutPart::AnnotationMissing, path);
      continue;
    }
    auto root = parse_xml_dom(*part);
    if (!root) {
      note_left_out(ctx, LeftOutPart::AnnotationUnreadable, path);
      continue;
    }
    // The file's own page blocks first, then the annotations' appearances.
    auto draw_placed = [&](const XmlElement& container, LeftOutPart unparsed) {
      if (auto objects = placed_objects(container))
        draw_object(ctx, target, *objects, std::nullopt);
      else
        note_left_out(ctx, unparsed, path);
    };
    for (const XmlElement& child : root->children)
      if (child.name == "PageBlock") draw_placed(child, LeftOutPart::AnnotationBlockUnparsed);
    for (const XmlElement& annot : root->children) {
      if (annot.name != "Annot" || is_download_watermark(annot)) continue;
      for (const XmlElement& appearance : annot.children)
        if (appearance.name == "Appearance") draw_placed(appearance, LeftOutPart::AppearanceUnparsed);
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
