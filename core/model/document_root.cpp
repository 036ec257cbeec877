// Document.xml reader and writer.
//
// Reading keeps the order of the steps fixed (pages, templates, common data,
// outlines, permissions, viewer preferences, locations) because the first
// error wins and callers see which one. Permissions are read leniently: the
// files met in the field write the flags as children or as attributes, with
// "TRUE" and "1" and the like, and a wrong flag value is no reason to refuse
// a document; viewer-preference flags use the strict boolean reader.
#include "core/model/document_root.h"

#include "core/model/child_records.h"
#include "core/model/detail/element_util.h"
#include "core/model/detail/value_tokens.h"
#include "core/model/entry_file.h"
#include "core/model/value_types.h"
#include "base/utf8.h"
#include "core/xml/number_format.h"

namespace ofd {

using detail::element_named;
using detail::owned_text;

namespace {

bool is_true_ignoring_ascii_case(std::string_view text) {
  if (text.size() != 4) return false;
  static constexpr std::string_view kTrue = "true";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kTrue[i]) return false;
  }
  return true;
}

// A flag child: true when its trimmed text is "true" in any ASCII case.
bool flag_from_child_text(const XmlElement& child) {
  return is_true_ignoring_ascii_case(base::trim_unicode_space(child.text));
}

// A flag attribute: exactly "true" or "false"; anything else is unset.
std::optional<bool> flag_from_attr(const XmlElement& element, std::string_view name) {
  auto v = attr_text(element, name);
  if (!v) return std::nullopt;
  if (*v == "true") return true;
  if (*v == "false") return false;
  return std::nullopt;
}

std::optional<bool> permission_flag(const XmlElement& element,
                                    std::initializer_list<std::string_view> child_names,
                                    std::string_view attr_name) {
  for (std::string_view name : child_names) {
    if (const XmlElement* child = find_child(element, name)) return flag_from_child_text(*child);
  }
  return flag_from_attr(element, attr_name);
}

std::optional<bool> print_flag(const XmlElement& element) {
  const XmlElement* print = find_child(element, "Print");
  if (!print) return flag_from_attr(element, "Print");
  if (auto printable = flag_from_attr(*print, "Printable")) return printable;
  return flag_from_child_text(*print);
}

// The target of an Actions/Action/Goto/Dest chain: "#<PageID>", or empty.
std::string dest_from_actions(const XmlElement& elem) {
  const XmlElement* actions = find_child(elem, "Actions");
  const XmlElement* action = actions ? find_child(*actions, "Action") : nullptr;
  const XmlElement* go_to = action ? find_child(*action, "Goto") : nullptr;
  const XmlElement* dest = go_to ? find_child(*go_to, "Dest") : nullptr;
  auto page_id = dest ? attr_u64(*dest, "PageID") : std::nullopt;
  if (!page_id) return {};
  return "#" + format_u64(*page_id);
}

}  // namespace

void write_flag_element(XmlElement& parent, std::string_view name, bool value) {
  XmlElement child = element_named(name);
  child.text = value ? "true" : "false";
  parent.children.push_back(std::move(child));
}

// ---- Document --------------------------------------------------------------

OfdResult<DocumentRoot> parse_document_xml(const XmlElement& document) {
  DocumentRoot root;
  if (const XmlElement* pages = find_child(document, "Pages")) {
    if (auto r = append_child_records(*pages, "Page", parse_page, root.pages); !r) {
      return ofd_fail(std::move(r.error()));
    }
  }
  if (const XmlElement* templates = find_child(document, "Templates")) {
    if (auto r = append_child_records(*templates, "Template", parse_template_page, root.templates);
        !r) {
      return ofd_fail(std::move(r.error()));
    }
  }
  if (auto r = append_child_records(document, "Template", parse_template_page, root.templates);
      !r) {
    return ofd_fail(std::move(r.error()));
  }
  if (const XmlElement* common = find_child(document, "CommonData")) {
    auto parsed = parse_common_data(*common);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    for (TemplatePage& page : parsed->template_pages) root.templates.push_back(std::move(page));
    parsed->template_pages.clear();
    root.common_data = std::move(*parsed);
  }
  const XmlElement* outlines = find_child(document, "Outlines");
  if (!outlines) outlines = find_child(document, "Outline");
  if (outlines) {
    auto parsed = parse_outlines(*outlines);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    root.outlines = std::move(*parsed);
  }
  if (const XmlElement* permissions = find_child(document, "Permissions")) {
    auto parsed = parse_permissions(*permissions);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    root.permissions = *parsed;
  }
  if (const XmlElement* prefs = find_child(document, "VPreferences")) {
    auto parsed = parse_vpreferences(*prefs);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    root.vpreferences = std::move(*parsed);
  }
  root.annotations_loc = owned_text(child_text(document, "Annotations"));
  root.custom_tags_loc = owned_text(child_text(document, "CustomTags"));
  root.attachments_loc = owned_text(child_text(document, "Attachments"));
  root.signs_loc = owned_text(child_text(document, "Signs"));
  return root;
}

XmlElement write_document_xml(const DocumentRoot& root) {
  XmlElement document = element_named("Document");
  if (root.common_data) document.children.push_back(write_common_data(*root.common_data));
  XmlElement pages = element_named("Pages");
  for (const OfdPage& page : root.pages) pages.children.push_back(write_page(page));
  document.children.push_back(std::move(pages));
  if (!root.templates.empty()) {
    XmlElement templates = element_named("Templates");
    for (const TemplatePage& t : root.templates) {
      templates.children.push_back(write_template_page(t));
    }
    document.children.push_back(std::move(templates));
  }
  if (root.outlines) document.children.push_back(write_outlines(*root.outlines));
  if (root.permissions) document.children.push_back(write_permissions(*root.permissions));
  if (root.vpreferences) document.children.push_back(write_vpreferences(*root.vpreferences));
  write_text_child(document, "Annotations", root.annotations_loc);
  write_text_child(document, "CustomTags", root.custom_tags_loc);
  write_text_child(document, "Attachments", root.attachments_loc);
  write_text_child(document, "Signs", root.signs_loc);
  return document;
}

// ---- CommonData ------------------------------------------------------------

OfdResult<CommonData> parse_common_data(const XmlElement& element) {
  CommonData common;
  if (auto text = child_text(element, "MaxUnitID")) {
    common.max_unit_id = detail::unsigned_from_token(*text);
  }
  if (auto r =
          append_child_records(element, "TemplatePage", parse_template_page, common.template_pages);
      !r) {
    return ofd_fail(std::move(r.error()));
  }
  if (const XmlElement* area = find_child(element, "PageArea")) {
    auto parsed = parse_page_area(*area);
    if (!parsed) return ofd_fail(std::move(parsed.error()));
    common.page_area = *parsed;
  }
  common.public_res = owned_text(child_text(element, "PublicRes"));
  common.document_res = owned_text(child_text(element, "DocumentRes"));
  if (auto cs = child_text(element, "DefaultCS")) common.default_cs = parse_refid(*cs);
  return common;
}

XmlElement write_common_data(const CommonData& common) {
  XmlElement element = element_named("CommonData");
  if (common.max_unit_id) write_text_child(element, "MaxUnitID", format_u64(*common.max_unit_id));
  for (const TemplatePage& t : common.template_pages) {
    XmlElement page = write_template_page(t);
    page.name = "TemplatePage";
    element.children.push_back(std::move(page));
  }
  if (common.page_area) element.children.push_back(write_page_area(*common.page_area));
  write_text_child(element, "PublicRes", common.public_res);
  write_text_child(element, "DocumentRes", common.document_res);
  if (common.default_cs) write_text_child(element, "DefaultCS", format_u64(*common.default_cs));
  return element;
}

// ---- templates -------------------------------------------------------------

OfdResult<TemplatePage> parse_template_page(const XmlElement& element) {
  TemplatePage page;
  page.id = attr_u64(element, "ID");
  page.name = owned_text(attr_text(element, "Name"));
  page.base_loc = owned_text(attr_text(element, "BaseLoc"));
  if (auto z = attr_text(element, "ZOrder")) page.z_order = parse_template_z_order(*z);
  return page;
}

XmlElement write_template_page(const TemplatePage& page) {
  XmlElement element = element_named("Template");
  if (page.id) set_attr_u64(element, "ID", *page.id);
  if (page.name) set_attr(element, "Name", *page.name);
  if (page.z_order) {
    set_attr(element, "ZOrder", template_z_order_text(*page.z_order));
  }
  if (page.base_loc) set_attr(element, "BaseLoc", *page.base_loc);
  return element;
}

// ---- outlines --------------------------------------------------------------

OfdResult<std::vector<OutlineElem>> parse_outlines(const XmlElement& container) {
  std::vector<OutlineElem> list;
  if (auto r = append_child_records(container, "OutlineElem", parse_outline_elem, list); !r) {
    return ofd_fail(std::move(r.error()));
  }
  return list;
}

// Recursion depth is bounded by the XML reader's nesting limit.
OfdResult<OutlineElem> parse_outline_elem(const XmlElement& element) {
  OutlineElem elem;
  auto children = parse_outlines(element);
  if (!children) return ofd_fail(std::move(children.error()));
  elem.children = std::move(*children);
  auto dest = attr_text(element, "Dest");
  elem.dest = (dest && !dest->empty()) ? std::string(*dest) : dest_from_actions(element);
  if (auto title = attr_text(element, "Title")) {
    elem.title = std::string(base::trim_unicode_space(*title));
  }
  return elem;
}

XmlElement write_outlines(const std::vector<OutlineElem>& outlines) {
  XmlElement element = element_named("Outlines");
  for (const OutlineElem& elem : outlines) element.children.push_back(write_outline_elem(elem));
  return element;
}

XmlElement write_outline_elem(const OutlineElem& elem) {
  XmlElement element = with_attr(element_named("OutlineElem"), "Title", elem.title);
  if (!elem.dest.empty()) set_attr(element, "Dest", elem.dest);
  for (const OutlineElem& child : elem.children) {
    element.children.push_back(write_outline_elem(child));
  }
  return element;
}

// ---- permissions and viewer preferences -------------------------------------

OfdResult<Permissions> parse_permissions(const XmlElement& element) {
  Permissions p;
  p.print = print_flag(element);
  p.export_ = permission_flag(element, {"Export"}, "Export");
  p.edit = permission_flag(element, {"Edit"}, "Edit");
  p.annot = permission_flag(element, {"Annot"}, "Annot");
  p.signature = permission_flag(element, {"Signature"}, "Signature");
  p.watermark = permission_flag(element, {"Watermark"}, "Watermark");
  p.full_screen = permission_flag(element, {"FullScreen"}, "FullScreen");
  p.copy = permission_flag(element, {"Copy", "CopyText", "CopyContent"}, "Copy");
  p.print_screen = permission_flag(element, {"PrintScreen"}, "PrintScreen");
  p.content_regist = permission_flag(element, {"ContentRegist"}, "ContentRegist");
  return p;
}

XmlElement write_permissions(const Permissions& p) {
  XmlElement element = element_named("Permissions");
  if (p.print) {
    XmlElement print = element_named("Print");
    set_attr_bool(print, "Printable", *p.print);
    element.children.push_back(std::move(print));
  }
  struct Flag {
    std::string_view name;
    const std::optional<bool>& value;
  };
  const Flag flags[] = {
      {"Export", p.export_},
      {"Edit", p.edit},
      {"Annot", p.annot},
      {"Signature", p.signature},
      {"Watermark", p.watermark},
      {"FullScreen", p.full_screen},
      {"CopyText", p.copy},
      {"PrintScreen", p.print_screen},
      {"ContentRegist", p.content_regist},
  };
  for (const Flag& f : flags) {
    if (f.value) write_flag_element(element, f.name, *f.value);
  }
  return element;
}

OfdResult<VPreferences> parse_vpreferences(const XmlElement& element) {
  VPreferences prefs;
  struct Slot {
    std::string_view name;
    std::optional<bool> VPreferences::*field;
  };
  static constexpr Slot kSlots[] = {
      {"HideToolbar", &VPreferences::hide_toolbar},
      {"HideMenubar", &VPreferences::hide_menubar},
      {"HideWindowUI", &VPreferences::hide_window_ui},
  };
  for (const Slot& slot : kSlots) {
    auto flag = attr_bool(element, slot.name);
    if (!flag) return ofd_fail(std::move(flag.error()));
    prefs.*slot.field = *flag;
  }
  prefs.page_mode = owned_text(attr_text(element, "PageMode"));
  return prefs;
}

XmlElement write_vpreferences(const VPreferences& prefs) {
  XmlElement element = element_named("VPreferences");
  if (prefs.hide_toolbar) set_attr_bool(element, "HideToolbar", *prefs.hide_toolbar);
  if (prefs.hide_menubar) set_attr_bool(element, "HideMenubar", *prefs.hide_menubar);
  if (prefs.hide_window_ui) set_attr_bool(element, "HideWindowUI", *prefs.hide_window_ui);
  if (prefs.page_mode) set_attr(element, "PageMode", *prefs.page_mode);
  return element;
}

}  // namespace ofd
