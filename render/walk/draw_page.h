// The page walk: what of one page is drawn, in which order.
//
//   1. templates whose ZOrder is not Foreground, in the document's order;
//   2. the page's layers in document order (a page without layers: its
//      objects outside layers);
//   3. Foreground templates;
//   4. with draw_annotations: signature stamps, then annotation appearances.
// The walk itself issues no surface call: there is no bracket around a
// template, layer or annotation and no clip to the page box. Template page
// and annotation files are read afresh on every call; anything that cannot
// be read is skipped, and a part skipped so (a template page or annotation
// file missing or not XML, a template page, PageBlock or Appearance whose
// objects do not parse, an annotation index that did not read) is noted in
// the context's left_out for the page's warnings.
#pragma once

#include <optional>
#include <string_view>

#include "core/model/page.h"
#include "core/package/part_map.h"
#include "core/xml/xml_element.h"
#include "render/records/render_target.h"
#include "render/walk/render_context.h"

namespace ofd::render {

void draw_page(RenderContext& ctx, RenderTarget& target, const OfdPage& page, bool draw_annotations);

void draw_template(RenderContext& ctx, RenderTarget& target, const TemplatePage& entry);

// A layer is drawn when the context's override for its ID says so, else
// unless its Visible is false; its objects inherit its DrawParam.
void draw_layer(RenderContext& ctx, RenderTarget& target, const Layer& layer);

// The part at `loc` resolved against `base` (the context's doc_xml_path
// when none); null when there is no such part.
PartBuffer read_linked_part(const RenderContext& ctx, std::string_view loc,
                            std::optional<std::string_view> base);

// A "watermark" Annot (Type in any ASCII case) whose collected text holds
// "下载次数": the download-count notice some platforms stamp on files.
bool is_download_watermark(const XmlElement& annot);

// The element's text, then its children's, depth first, no separators.
void collect_element_text(const XmlElement& element, std::string& out);

}  // namespace ofd::render
