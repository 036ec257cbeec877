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

// The length test comes first because it keeps the loop inside both strings. Only A to Z are
// folded, so "TrUe" matches, while "true " with a trailing space has five characters and does not;
// the caller has to trim.
bool is_true_ignoring_ascii_case(std::string_view text) {
  if (text.size() != 4) return false;
  static constexpr std::string_view kTrue = "true";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = text[i];
    // The arithmetic maps 'R' to 'r' and leaves every character outside A to Z alone, so no locale
    // is involved.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kTrue[i]) return false;
  }
  return true;
}

// A flag child: true when its trimmed text is "true" in any ASCII case.
bool flag_from_child_text(const XmlElement& child) {
  // A child that is present always yields a value: " True " is true, and empty text or any other
  // word is false, never unset.
  return is_true_ignoring_ascii_case(base::trim_unicode_space(child.text));
}

// A flag attribute: exactly "true" or "false"; anything else is unset.
std::optional<bool> flag_from_attr(const XmlElement& element, std::string_view name) {
  // There is no case folding here, unlike the child form: an attribute "TRUE" is unset, while a
  // child with the text TRUE is true.
  auto v = attr_text(element, name);
  if (!v) return std::nullopt;
  if (*v == "true") return true;
  if (*v == "false") return false;
  return std::nullopt;
}

// The names are tried in the order given, and the first child found decides even when its text is
// not "true". The attribute is consulted only when none of the children exists, so a child reading
// "no" beside an attribute "true" gives false.
std::optional<bool> permission_flag(const XmlElement& element,
                                    std::initializer_list<std::string_view> child_names,
                                    std::string_view attr_name) {
  for (std::string_view name : child_names) {
    if (const XmlElement* child = find_child(element, name)) return flag_from_child_text(*child);
  }
  return flag_from_attr(element, attr_name);
}

// Print has its own reader because its value can sit in three places: an attribute of the parent
// when there is no Print child, the child's Printable attribute, or the child's text. A Print
// child with no usable Printable and no text therefore gives false, not unset.
std::optional<bool> print_flag(const XmlElement& element) {
  const XmlElement* print = find_child(element, "Print");
  if (!print) return flag_from_attr(element, "Print");
  // The condition tests whether the optional holds a value, not whether that value is true, so
  // Printable="false" returns false here and the child's text is not looked at.
  if (auto printable = flag_from_attr(*print, "Printable")) return printable;
  return flag_from_child_text(*print);
}

// The actions of a container that read; one that does not is left out, so
// a document or outline entry with a broken action still reads.
std::vector<Action> readable_actions(const XmlElement* container) {
  // A null container gives an empty list, so callers can pass the result of find_child straight
  // in.
  std::vector<Action> out;
  if (!container) return out;
  for (const XmlElement& child : container->children) {
    if (child.name != "Action") continue;
    auto action = parse_action(child);
    // There are two layers to check: the result may be an error, and a successful result may still
    // hold no action. Both cases are skipped, and the order of the remaining actions is kept.
    if (action && *action) out.push_back(std::move(**action));
  }
  return out;
}

// The "#<page id>" of an outline entry's actions: the first action the
// model keeps, when it is a Goto to a page. (A first action the model does
// not keep, such as a jump to a bookmark, is passed over, so the entry
// means the same after a write, which leaves such actions out.)
std::string dest_of_actions(const std::vector<Action>& actions) {
  // Only the front action counts. If it is another kind of action, or a Goto whose dest is not a
  // page, the answer is empty even when a later action goes to a page.
  if (actions.empty()) return {};
  const auto* go = std::get_if<action::Goto>(&actions.front().action);
  if (!go || !page_of_dest(go->dest)) return {};
  return go->dest;
}

}  // namespace

// The child is appended at the end, so the order of the calls is the order of the elements
// written.
void write_flag_element(XmlElement& parent, std::string_view name, bool value) {
  XmlElement child = element_named(name);
  child.text = value ? "true" : "false";
  parent.children.push_back(std::move(child));
}

// ---- Document --------------------------------------------------------------

OfdResult<DocumentRoot> parse_document_xml(const XmlElement& document) {
  DocumentRoot root;
  // A document without a Pages element is not an error; the list just stays empty.
  if (const XmlElement* pages = find_child(document, "Pages")) {
    if (auto r = append_child_records(*pages, "Page", parse_page, root.pages); !r) {
      return ofd_fail(std::move(r.error()));
    }
  }
  // Three places feed root.templates, and each step appends to the same list. The order of these
  // steps is thus the order of the templates, which write_document_xml later writes out as it
  // stands.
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
    // The templates are moved out and the list is then cleared before the record is stored.
    // Without the clear, moved-from entries would stay in common_data, and write_document_xml,
    // which appends root.templates to that list, would write them as extra TemplatePage elements.
    for (TemplatePage& page : parsed->template_pages) root.templates.push_back(std::move(page));
    parsed->template_pages.clear();
    root.common_data = std::move(*parsed);
  }
  // Outline is looked up only when there is no Outlines element; the writer uses the name Outlines
  // for both.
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
  // This step cannot fail: actions that do not read are dropped, and a missing Actions element
  // gives an empty list.
  root.actions = readable_actions(find_child(document, "Actions"));
  if (const XmlElement* bookmarks = find_child(document, "Bookmarks")) {
    root.bookmarks = parse_bookmarks(*bookmarks);
  }
  root.annotations_loc = owned_text(child_text(document, "Annotations"));
  root.custom_tags_loc = owned_text(child_text(document, "CustomTags"));
  root.attachments_loc = owned_text(child_text(document, "Attachments"));
  root.signs_loc = owned_text(child_text(document, "Signs"));
  // These are the names the steps above have dealt with; keep_unknown_xml is told about them so
  // that the kept part holds the rest. A newly modeled child needs its name added here, or it
  // would be held twice, once in its field and once in root.kept.
  static constexpr std::string_view kChildren[] = {
      "Pages",        "Templates",   "Template",   "CommonData",  "Outlines",
      "Outline",      "Permissions", "VPreferences", "Actions",   "Bookmarks",
      "Annotations",  "CustomTags",  "Attachments", "Signs"};
  static constexpr NameAlias kAliases[] = {{"Outline", "Outlines"}};
  root.kept = keep_unknown_xml(document, {{{}, kChildren, kAliases}});
  return root;
}

// The list is written by hand because a defaulted comparison cannot leave out one member. A new
// member of DocumentRoot has to be added here too; if forgotten, two roots that differ only in it
// would compare equal.
bool same_except_pages(const DocumentRoot& a, const DocumentRoot& b) {
  // Every member of DocumentRoot but pages, in declaration order.
  return a.common_data == b.common_data && a.templates == b.templates && a.outlines == b.outlines &&
         a.annotations_loc == b.annotations_loc && a.custom_tags_loc == b.custom_tags_loc &&
         a.attachments_loc == b.attachments_loc && a.signs_loc == b.signs_loc &&
         a.vpreferences == b.vpreferences && a.permissions == b.permissions &&
         a.actions == b.actions && a.bookmarks == b.bookmarks && a.kept == b.kept;
}

XmlElement write_document_xml(const DocumentRoot& root) {
  XmlElement document = element_named("Document");
  // Templates are written inside CommonData, so a root with templates but no common data still
  // needs the element.
  if (root.common_data || !root.templates.empty()) {
    // This works on a copy, so the root is not changed. Entries already in the copy come first:
    // one entry there plus two in root.templates gives three TemplatePage children.
    CommonData common = root.common_data.value_or(CommonData{});
    common.template_pages.insert(common.template_pages.end(), root.templates.begin(),
                                 root.templates.end());
    document.children.push_back(write_common_data(common));
  }
  XmlElement pages = element_named("Pages");
  for (const OfdPage& page : root.pages) pages.children.push_back(write_page(page, 3));
  document.children.push_back(std::move(pages));
  // The test is on presence, not content: outlines that are set but empty still write an empty
  // Outlines element, which keeps absent and empty apart when read back. The actions list is a
  // plain vector without that distinction, so an empty one writes nothing.
  if (root.outlines) document.children.push_back(write_outlines(*root.outlines));
  if (root.permissions) document.children.push_back(write_permissions(*root.permissions));
  if (!root.actions.empty()) document.children.push_back(write_actions(root.actions));
  if (root.vpreferences) document.children.push_back(write_vpreferences(*root.vpreferences));
  if (root.bookmarks) document.children.push_back(write_bookmarks(*root.bookmarks));
  // The standard's sequence: Annotations, CustomTags, Attachments.
  write_text_child(document, "Annotations", root.annotations_loc);
  write_text_child(document, "CustomTags", root.custom_tags_loc);
  write_text_child(document, "Attachments", root.attachments_loc);
  write_text_child(document, "Signs", root.signs_loc);
  // The kept children go back in once all the modeled ones are in place.
  restore_kept_xml(document, root.kept, 1);
  return document;
}

// ---- CommonData ------------------------------------------------------------

OfdResult<CommonData> parse_common_data(const XmlElement& element) {
  CommonData common;
  // A value that does not read leaves the field unset and does not fail the document. "+12" gives
  // 12 and "-1" gives none. 18446744073709551615 is the largest value accepted; one more overflows
  // 64 bits and gives none.
  if (auto text = child_text(element, "MaxUnitID")) {
    common.max_unit_id = detail::unsigned_from_token(*text);
  }
  // The entries are collected here only for the time being when the caller is parse_document_xml,
  // which moves them on to the root's list.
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
  static constexpr std::string_view kChildren[] = {"MaxUnitID",  "TemplatePage", "PageArea",
                                                   "PublicRes",  "DocumentRes",  "DefaultCS"};
  // As for Document, each child read above is named here so that it is not also kept as unknown.
  common.kept = keep_unknown_xml(element, {{{}, kChildren}});
  return common;
}

XmlElement write_common_data(const CommonData& common) {
  XmlElement element = element_named("CommonData");
  if (common.max_unit_id) write_text_child(element, "MaxUnitID", format_u64(*common.max_unit_id));
  if (common.page_area) element.children.push_back(write_page_area(*common.page_area));
  write_text_child(element, "PublicRes", common.public_res);
  write_text_child(element, "DocumentRes", common.document_res);
  for (const TemplatePage& t : common.template_pages) {
    XmlElement page = write_template_page(t);
    // write_template_page names its element "Template"; inside CommonData the entry has to be
    // called TemplatePage, the name parse_common_data looks for.
    page.name = "TemplatePage";
    element.children.push_back(std::move(page));
  }
  if (common.default_cs) write_text_child(element, "DefaultCS", format_u64(*common.default_cs));
  restore_kept_xml(element, common.kept, 2);
  return element;
}

// ---- templates -------------------------------------------------------------

OfdResult<TemplatePage> parse_template_page(const XmlElement& element) {
  TemplatePage page;
  // The blocks are read before the attributes, and only they can fail the entry. They are stored
  // in document order, and children with other names are passed over.
  for (const XmlElement& child : element.children) {
    if (child.name != "PageBlock") continue;
    auto objects = parse_page_objects(child);
    if (!objects) return ofd_fail(std::move(objects.error()));
    page.blocks.push_back(parsed_page_block(child, std::move(*objects)));
  }
  page.id = attr_u64(element, "ID");
  page.name = owned_text(attr_text(element, "Name"));
  page.base_loc = owned_text(attr_text(element, "BaseLoc"));
  // An order text that is not recognized leaves z_order unset, and the template still reads.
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
  // Document > CommonData > TemplatePage > PageBlock: level 4.
  constexpr std::size_t kBlockDepth = 4;
  for (const PageBlock& block : page.blocks)
    element.children.push_back(write_page_block(block, kBlockDepth));
  return element;
}

// ---- outlines --------------------------------------------------------------

OfdResult<std::vector<OutlineElem>> parse_outlines(const XmlElement& container) {
  // This serves both the outline container and each entry, because nested OutlineElem elements sit
  // directly under their parent. It and parse_outline_elem call each other until an entry has no
  // such children, which gives an empty list.
  std::vector<OutlineElem> list;
  if (auto r = append_child_records(container, "OutlineElem", parse_outline_elem, list); !r) {
    return ofd_fail(std::move(r.error()));
  }
  return list;
}

// Recursion depth is bounded by the XML reader's nesting limit.
OfdResult<OutlineElem> parse_outline_elem(const XmlElement& element) {
  // The steps depend on each other: the actions are read first because dest may come from them,
  // and only once dest is settled can a redundant action be dropped.
  OutlineElem elem;
  auto children = parse_outlines(element);
  if (!children) return ofd_fail(std::move(children.error()));
  elem.children = std::move(*children);
  elem.actions = readable_actions(find_child(element, "Actions"));
  auto dest = attr_text(element, "Dest");
  // A Dest attribute wins over the actions, but an empty one counts as absent. With Dest="" and a
  // first action going to page "#5", dest becomes "#5".
  elem.dest = (dest && !dest->empty()) ? std::string(*dest) : dest_of_actions(elem.actions);
  // One click to a page in the plain form says no more than `dest`; the
  // writer makes that action of a bare "#<id>" again.
  if (elem.actions.size() == 1 && elem.actions[0].event == ActionEvent::Click) {
    const auto* go = std::get_if<action::Goto>(&elem.actions[0].action);
    // Each condition guards something that would be lost: a Goto with a target says more than dest
    // does, and a Goto to "#5" beside Dest="#9" is a second destination. In those cases the action
    // stays. A lone click to "#5" with dest "#5" is dropped.
    if (go && !go->target && go->dest == elem.dest && page_of_dest(go->dest)) {
      // The pointer go refers into this list and is dangling after the clear; elem.dest is a
      // string of its own and is not affected.
      elem.actions.clear();
    }
  }
  if (auto title = attr_text(element, "Title")) {
    elem.title = std::string(base::trim_unicode_space(*title));
  }
  elem.count = attr_u64(element, "Count");
  elem.expanded = detail::exact_bool(attr_text(element, "Expanded"));
  return elem;
}

XmlElement write_outlines(const std::vector<OutlineElem>& outlines) {
  XmlElement element = element_named("Outlines");
  for (const OutlineElem& elem : outlines) element.children.push_back(write_outline_elem(elem));
  return element;
}

// This is the counterpart of parse_outline_elem: it rebuilds the action that the reader folded
// into dest and adds a Dest attribute only where the actions would read back as something else.
XmlElement write_outline_elem(const OutlineElem& elem) {
  XmlElement element = with_attr(element_named("OutlineElem"), "Title", elem.title);
  if (elem.count) set_attr_u64(element, "Count", *elem.count);
  if (elem.expanded) set_attr_bool(element, "Expanded", *elem.expanded);
  // The list is copied because an action may be added for writing while the entry itself stays as
  // it is.
  std::vector<Action> actions = elem.actions;
  if (actions.empty() && elem.dest.starts_with('#')) {
    // A page target made in code goes out in the standard's form, a Goto.
    if (page_of_dest(elem.dest)) {
      actions.push_back(Action{ActionEvent::Click, action::Goto{elem.dest, std::nullopt}});
    }
  }
  // The Dest attribute, outside the standard, only for a target the
  // actions do not say (a named destination, or one that overrides them).
  if (!elem.dest.empty() && elem.dest != dest_of_actions(actions)) {
    set_attr(element, "Dest", elem.dest);
  }
  if (!actions.empty()) element.children.push_back(write_actions(actions));
  // Nested entries go directly under this element, without an Outlines wrapper, which is where
  // parse_outlines looks for them.
  for (const OutlineElem& child : elem.children) {
    element.children.push_back(write_outline_elem(child));
  }
  return element;
}

// ---- bookmarks ---------------------------------------------------------------

std::vector<Bookmark> parse_bookmarks(const XmlElement& container) {
  std::vector<Bookmark> out;
  for (const XmlElement& child : container.children) {
    if (child.name != "Bookmark") continue;
    Bookmark mark;
    // A bookmark without a Name or a Dest is still recorded, with an empty name or an unset dest.
    // Entries sharing a name are all kept, in document order.
    mark.name = std::string(attr_text(child, "Name").value_or(""));
    if (const XmlElement* dest = find_child(child, "Dest")) mark.dest = parse_dest(*dest);
    out.push_back(std::move(mark));
  }
  return out;
}

XmlElement write_bookmarks(const std::vector<Bookmark>& bookmarks) {
  XmlElement element = element_named("Bookmarks");
  for (const Bookmark& mark : bookmarks) {
    XmlElement entry = with_attr(element_named("Bookmark"), "Name", mark.name);
    // An entry with no destination is still written, with its name alone.
    if (mark.dest) entry.children.push_back(write_dest(*mark.dest));
    element.children.push_back(std::move(entry));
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
  // Copy is the one flag with several child names, and their order is their rank: a Copy child
  // reading "false" beats a CopyText child reading "true". Only the name Copy is tried as an
  // attribute. The writer emits CopyText.
  p.copy = permission_flag(element, {"Copy", "CopyText", "CopyContent"}, "Copy");
  p.print_screen = permission_flag(element, {"PrintScreen"}, "PrintScreen");
  p.content_regist = permission_flag(element, {"ContentRegist"}, "ContentRegist");
  return p;
}

XmlElement write_permissions(const Permissions& p) {
  XmlElement element = element_named("Permissions");
  // The value is a reference into p, not a copy, so this table must not outlive the call.
  struct Flag {
    std::string_view name;
    const std::optional<bool>& value;
  };
  // The standard's order (Edit to Print), then the flags it does not name.
  const Flag flags[] = {
      {"Edit", p.edit},           {"Annot", p.annot},
      {"Export", p.export_},      {"Signature", p.signature},
      {"Watermark", p.watermark}, {"PrintScreen", p.print_screen},
      {"Print", p.print},         {"FullScreen", p.full_screen},
      {"CopyText", p.copy},       {"ContentRegist", p.content_regist},
  };
  for (const Flag& f : flags) {
    // Unset flags are skipped, while false is written out as such, so the difference between unset
    // and false survives a write and a read.
    if (!f.value) continue;
    // Print goes out with a Printable attribute because that is what print_flag looks at first in
    // a Print child; the other flags carry their value as text.
    if (f.name == "Print") {
      XmlElement print = element_named("Print");
      set_attr_bool(print, "Printable", *p.print);
      element.children.push_back(std::move(print));
    } else {
      write_flag_element(element, f.name, *f.value);
    }
  }
  return element;
}

OfdResult<VPreferences> parse_vpreferences(const XmlElement& element) {
  VPreferences prefs;
  struct Slot {
    std::string_view name;
    std::optional<bool> VPreferences::*field;
  };
  // Pairing each name with a pointer to its member lets the attribute pass and the child pass run
  // over the same table, so a flag added here takes part in both.
  static constexpr Slot kSlots[] = {
      {"HideToolbar", &VPreferences::hide_toolbar},
      {"HideMenubar", &VPreferences::hide_menubar},
      {"HideWindowUI", &VPreferences::hide_window_ui},
  };
  // Attributes come first and are strict: one bad value ends the read, and parse_document_xml then
  // fails the whole document with that error.
  for (const Slot& slot : kSlots) {
    auto flag = attr_bool(element, slot.name);
    if (!flag) return ofd_fail(std::move(flag.error()));
    prefs.*slot.field = *flag;
  }
  prefs.page_mode = owned_text(attr_text(element, "PageMode"));
  // The standard's form: one child per preference.
  for (const Slot& slot : kSlots) {
    // The test asks whether the field is empty, not whether it is false, so an attribute
    // HideToolbar="false" stands even if a child says "true". A child with a wrong value leaves
    // the flag unset and raises no error.
    if (!(prefs.*slot.field)) prefs.*slot.field = detail::exact_bool(child_text(element, slot.name));
  }
  struct TextSlot {
    std::string_view name;
    std::optional<std::string> VPreferences::*field;
  };
  // PageMode is listed although it was tried as an attribute above; the child fills it only if it
  // is still unset. The other three are read from children only.
  static constexpr TextSlot kTexts[] = {
      {"PageMode", &VPreferences::page_mode},
      {"PageLayout", &VPreferences::page_layout},
      {"TabDisplay", &VPreferences::tab_display},
      {"ZoomMode", &VPreferences::zoom_mode},
  };
  for (const TextSlot& slot : kTexts) {
    if (!(prefs.*slot.field)) prefs.*slot.field = owned_text(child_text(element, slot.name));
  }
  // A text that is not a plain number leaves zoom unset: "1.5" gives 1.5, while "150%" and "1,5"
  // give none.
  if (auto zoom = child_text(element, "Zoom")) prefs.zoom = detail::number_from_token(*zoom);
  return prefs;
}

// Preferences read from attributes are written as children too, so the form may change in a read
// and write while the values stay the same.
XmlElement write_vpreferences(const VPreferences& prefs) {
  XmlElement element = element_named("VPreferences");
  write_text_child(element, "PageMode", prefs.page_mode);
  write_text_child(element, "PageLayout", prefs.page_layout);
  write_text_child(element, "TabDisplay", prefs.tab_display);
  // The flags are tested here because write_flag_element takes a plain bool and would have no way
  // to say unset; a flag set to false is still written.
  if (prefs.hide_toolbar) write_flag_element(element, "HideToolbar", *prefs.hide_toolbar);
  if (prefs.hide_menubar) write_flag_element(element, "HideMenubar", *prefs.hide_menubar);
  if (prefs.hide_window_ui) write_flag_element(element, "HideWindowUI", *prefs.hide_window_ui);
  write_text_child(element, "ZoomMode", prefs.zoom_mode);
  if (prefs.zoom) write_text_child(element, "Zoom", format_number(*prefs.zoom));
  return element;
}

}  // namespace ofd
