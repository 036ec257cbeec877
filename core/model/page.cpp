// Page reader and writer (the page's own attributes and children).
#include "core/model/page.h"

#include "base/utf8.h"
#include "core/model/detail/element_util.h"
#include "core/model/entry_file.h"
#include "core/model/page_content.h"
#include "core/model/value_types.h"
#include "core/xml/number_format.h"

namespace ofd {

using detail::element_named;
using detail::owned_text;

// Converts between a Page element and an OfdPage record. parse_page reads the template references,
// passes the whole element to parse_page_content for layers and blocks, then fills in the other
// fields and stores the XML that no field models in kept. An error from the content or the area
// fails the page, while a template reference that does not read is skipped. write_page works
// through the same fields and puts the kept XML back as its last step, once the modelled children
// are in place.
OfdResult<OfdPage> parse_page(const XmlElement& element) {
  OfdPage page;
  for (const XmlElement& child : element.children) {
    if (child.name != "Template") continue;
    auto ref = attr_text(child, "ID");
    // TemplateID is tried only when ID is absent. An ID that is present but does not parse skips
    // the child without a look at TemplateID.
    if (!ref) ref = attr_text(child, "TemplateID");
    if (!ref) continue;
    auto id = parse_refid(*ref);
    if (!id) continue;
    page.template_ids.push_back(*id);
    auto z = attr_text(child, "ZOrder");
    // Each accepted ID pushes one entry here, none included, so both vectors share an index.
    page.template_z_orders.push_back(z ? parse_template_z_order(*z) : std::nullopt);
  }
  // No trailing nones: a page built in code without z-orders compares equal.
  while (!page.template_z_orders.empty() && !page.template_z_orders.back()) {
    // Orders Background, none, none shrink to just Background; a none before a later value stays,
    // since it holds the position.
    page.template_z_orders.pop_back();
  }
  auto content = parse_page_content(element);
  if (!content) return ofd_fail(std::move(content.error()));
  page.layers = std::move(content->layers);
  page.blocks = std::move(content->blocks);
  page.id = attr_u64(element, "ID");
  page.base_loc = owned_text(attr_text(element, "BaseLoc"));
  if (auto loc = attr_text(element, "PageRes")) page.page_res.push_back({std::string(*loc), {}});
  for (const XmlElement& child : element.children) {
    if (child.name == "PageRes") {
      page.page_res.push_back({std::string(base::trim_unicode_space(child.text)), {}});
    }
  }
  const XmlElement* area = find_child(element, "Area");
  if (!area) area = find_child(element, "PageArea");
  if (area) {
    auto parsed = parse_page_area(*area);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    page.area = std::move(*parsed);
  }
  if (auto cs = child_text(element, "DefaultCS")) page.default_cs = parse_refid(*cs);
  page.annotations_loc = owned_text(child_text(element, "Annotations"));
  static constexpr std::string_view kAttributes[] = {"ID", "BaseLoc", "PageRes"};
  // These lists must match the names read above: a name missing here would count as unknown and be
  // kept as well as modelled.
  static constexpr std::string_view kChildren[] = {"Template", "PageRes",   "Area",
                                                   "PageArea", "DefaultCS", "Content",
                                                   "Layer",    "PageBlock", "Annotations"};
  static constexpr NameAlias kAliases[] = {{"PageArea", "Area"}};
  page.kept = keep_unknown_xml(element, {{kAttributes, kChildren, kAliases}});
  return page;
}

// The match is case-sensitive, so "background" gives none.
std::optional<TemplateZOrder> parse_template_z_order(std::string_view text) {
  if (text == "Background") return TemplateZOrder::Background;
  if (text == "Foreground") return TemplateZOrder::Foreground;
  return std::nullopt;
}

std::string_view template_z_order_text(TemplateZOrder z_order) {
  return z_order == TemplateZOrder::Background ? "Background" : "Foreground";
}

XmlElement write_page(const OfdPage& page, std::size_t depth) {
  XmlElement element = element_named("Page");
  if (page.id) set_attr_u64(element, "ID", *page.id);
  if (page.base_loc) set_attr(element, "BaseLoc", *page.base_loc);
  // The standard's order: Template, PageRes, Area, Content; what it does
  // not name comes after.
  for (std::size_t i = 0; i < page.template_ids.size(); ++i) {
    // TemplateID is the standard's name; ID, which earlier versions wrote,
    // still reads.
    XmlElement ref = with_attr_u64(element_named("Template"), "TemplateID", page.template_ids[i]);
    // The bounds check is needed because the z-orders may be shorter than the IDs.
    if (i < page.template_z_orders.size() && page.template_z_orders[i]) {
      set_attr(ref, "ZOrder", template_z_order_text(*page.template_z_orders[i]));
    }
    element.children.push_back(std::move(ref));
  }
  for (const PageResource& res : page.page_res) write_text_child(element, "PageRes", res.loc);
  if (page.area) {
    XmlElement area = write_page_area(*page.area);
    // write_page_area names its element PageArea; a page's own area goes by Area.
    area.name = "Area";
    element.children.push_back(std::move(area));
  }
  write_page_content(element, page.layers, page.blocks);
  // A reference read from "#4" is written back as "4".
  if (page.default_cs) write_text_child(element, "DefaultCS", format_u64(*page.default_cs));
  write_text_child(element, "Annotations", page.annotations_loc);
  restore_kept_xml(element, page.kept, depth);
  return element;
}

}  // namespace ofd
