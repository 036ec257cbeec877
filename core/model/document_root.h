// DocumentRoot: Document.xml, the root part of one document.
//
//   <ofd:Document>
//     <ofd:CommonData>MaxUnitID, PageArea, PublicRes, DocumentRes, ...</ofd:CommonData>
//     <ofd:Pages><ofd:Page ID="1" BaseLoc="Pages/Page_0/Content.xml"/></ofd:Pages>
//     <ofd:Outlines>...</ofd:Outlines>
//     <ofd:Permissions>...</ofd:Permissions>
//     <ofd:VPreferences>...</ofd:VPreferences>
//     <ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>
//     <ofd:CustomTags>...</ofd:CustomTags>  <ofd:Attachments>...</ofd:Attachments>
//   </ofd:Document>
//
// The reader takes the standard layout and the other forms met in the
// field: templates as CommonData/TemplatePage, as Templates/Template and as
// Template children of Document; outlines under Outlines or Outline; an
// outline target as an Actions/Action/Goto/Dest chain or a Dest attribute;
// permission flags as children or attributes; viewer preferences as
// children or attributes. The writer emits the layout of GB/T 33190: the
// Document children in the standard's order, templates as
// CommonData/TemplatePage, outline targets as actions, viewer preferences
// as children, page entries as the pages' own (ID, BaseLoc).
//
// Kept as read (kept_xml.h) on Document and CommonData: every child the
// records do not model, Extensions of Document among them. Not
// represented: the permissions' ValidPeriod and print Copies. A template
// entry may hold its content inline as PageBlock children (a form outside
// the standard, met in the field); those blocks are read and written back.
//
// Schema: GB/T 33190-2016, Document.xsd (Document, CT_CommonData, CT_TemplatePage,
// CT_OutlineElem, CT_Permission, CT_VPreferences, CT_Bookmark).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/action.h"
#include "core/model/kept_xml.h"
#include "core/model/page.h"
#include "core/model/page_area.h"
#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

// A document-level template page.
struct TemplatePage {
  std::optional<std::uint64_t> id;        // attribute ID; none when not a number
  std::optional<std::string> name;        // attribute Name
  std::optional<TemplateZOrder> z_order;  // ZOrder, exactly Background or Foreground
  std::optional<std::string> base_loc;    // BaseLoc: the template's page file
  // Content written inline, one entry per PageBlock child. When there is
  // any, it is the template's content and BaseLoc is not drawn.
  std::vector<PageBlock> blocks;

  friend bool operator==(const TemplatePage&, const TemplatePage&) = default;
};

struct CommonData {
  std::optional<std::uint64_t> max_unit_id;  // MaxUnitID; none when not a number
  std::optional<std::uint64_t> default_cs;   // DefaultCS, an ST_RefID
  std::optional<PageArea> page_area;         // PageArea
  // CommonData/TemplatePage entries; parse_document_xml moves them into
  // DocumentRoot::templates, so this is empty in a read document.
  std::vector<TemplatePage> template_pages;
  std::optional<std::string> public_res;    // first PublicRes (a location)
  std::optional<std::string> document_res;  // first DocumentRes (a location)
  KeptXml kept;                             // what else the element held (kept_xml.h)

  friend bool operator==(const CommonData&, const CommonData&) = default;
};

// One outline entry.
struct OutlineElem {
  std::string title;  // Title, trimmed; empty when absent
  std::string dest;   // the Dest attribute, or "#<PageID>" of a Goto action; empty when none
  std::vector<OutlineElem> children;
  std::optional<std::uint64_t> count;  // Count; none when not an unsigned decimal
  std::optional<bool> expanded;        // Expanded, exactly "true" or "false"
  std::vector<Action> actions;         // Actions the model keeps, in order

  friend bool operator==(const OutlineElem&, const OutlineElem&) = default;
};

// One bookmark: a named place in the document.
struct Bookmark {
  std::string name;         // Name, as stored; empty when absent
  std::optional<Dest> dest;  // the Dest child

  friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

// Permission flags; an absent flag is not set (which is not the same as false).
struct Permissions {
  std::optional<bool> print;
  std::optional<bool> export_;  // "export" is a C++ keyword
  std::optional<bool> edit;
  std::optional<bool> annot;
  std::optional<bool> signature;
  std::optional<bool> watermark;
  std::optional<bool> full_screen;
  std::optional<bool> copy;
  std::optional<bool> print_screen;
  std::optional<bool> content_regist;

  friend bool operator==(const Permissions&, const Permissions&) = default;
};

// Viewer preferences: children of VPreferences (the standard's form), or
// attributes of it.
struct VPreferences {
  std::optional<std::string> page_mode;  // PageMode, verbatim
  std::optional<bool> hide_toolbar;      // HideToolbar
  std::optional<bool> hide_menubar;      // HideMenubar
  std::optional<bool> hide_window_ui;    // HideWindowUI
  std::optional<std::string> page_layout;  // PageLayout, verbatim
  std::optional<std::string> tab_display;  // TabDisplay, verbatim
  std::optional<std::string> zoom_mode;    // ZoomMode, verbatim
  std::optional<double> zoom;              // Zoom; none when not a number

  friend bool operator==(const VPreferences&, const VPreferences&) = default;
};

struct DocumentRoot {
  std::optional<CommonData> common_data;
  // The Pages/Page entries exactly as Document.xml lists them.
  std::vector<OfdPage> pages;
  // Templates/Template, then Template children of Document, then
  // CommonData/TemplatePage, in that order.
  std::vector<TemplatePage> templates;
  std::optional<std::vector<OutlineElem>> outlines;  // absent differs from empty
  // Locations relative to Document.xml, trimmed, as read.
  std::optional<std::string> annotations_loc;  // Annotations
  std::optional<std::string> custom_tags_loc;  // CustomTags
  std::optional<std::string> attachments_loc;  // Attachments
  std::optional<std::string> signs_loc;        // Signs (outside the standard's Document)
  std::optional<VPreferences> vpreferences;
  std::optional<Permissions> permissions;
  std::vector<Action> actions;                       // the document's Actions
  std::optional<std::vector<Bookmark>> bookmarks;    // Bookmarks; absent differs from empty
  KeptXml kept;  // what else the Document element held, Extensions among it (kept_xml.h)

  friend bool operator==(const DocumentRoot&, const DocumentRoot&) = default;
};

// True when the two roots are equal in every field but `pages` (a field
// added to DocumentRoot is compared here too).
bool same_except_pages(const DocumentRoot& a, const DocumentRoot& b);

// Reads a Document element (its name is the caller's to check). Errors, each
// returned unchanged with no partial record: a page entry that parse_page
// refuses, a malformed CommonData/PageArea box, a VPreferences Hide* value
// other than "true" or "false".
OfdResult<DocumentRoot> parse_document_xml(const XmlElement& document);

// The element "Document": CommonData (holding the templates as
// TemplatePage entries), Pages (always), Outlines, Permissions, Actions,
// VPreferences, Bookmarks, Annotations, CustomTags, Attachments, Signs,
// each other than Pages only when present. Templates with no CommonData
// get a CommonData of their own.
XmlElement write_document_xml(const DocumentRoot& root);

// MaxUnitID and DefaultCS that do not read are absent; a bad PageArea box
// fails.
OfdResult<CommonData> parse_common_data(const XmlElement& element);

// MaxUnitID, PageArea, PublicRes, DocumentRes, TemplatePage entries,
// DefaultCS (plain decimal), each when set.
XmlElement write_common_data(const CommonData& common);

// ID, Name, ZOrder, BaseLoc and one block per PageBlock child; the first
// error of parse_page_objects in a block fails the entry.
OfdResult<TemplatePage> parse_template_page(const XmlElement& element);

// The element "Template" with ID, Name, ZOrder, BaseLoc, each when set,
// then one PageBlock child per block.
XmlElement write_template_page(const TemplatePage& page);

// One entry per OutlineElem child of the container; never fails (an
// action that does not read is left out of the entry).
OfdResult<std::vector<OutlineElem>> parse_outlines(const XmlElement& container);
OfdResult<OutlineElem> parse_outline_elem(const XmlElement& element);

// "Outlines" with one OutlineElem per entry; each carries Title always,
// Count and Expanded when set, its actions (a "#<id>" dest with no actions
// as a Goto action), and Dest only when the actions do not already say it.
XmlElement write_outlines(const std::vector<OutlineElem>& outlines);
XmlElement write_outline_elem(const OutlineElem& elem);

// Each flag from its child (text "true" in any ASCII case is true, anything
// else false; Print's Printable attribute decides when it is exactly "true"
// or "false"), else from the attribute of the same name (exactly "true" or
// "false", anything else leaves it unset). Never fails.
OfdResult<Permissions> parse_permissions(const XmlElement& element);

// One child per set flag: Print (attribute Printable), Export, Edit, Annot,
// Signature, Watermark, FullScreen, CopyText, PrintScreen, ContentRegist.
XmlElement write_permissions(const Permissions& permissions);

// Attributes HideToolbar, HideMenubar, HideWindowUI through attr_bool (its
// Parse error for any other value), then PageMode; then each field still
// unset from the child of its name (flags exactly "true" or "false", a
// Zoom that reads as a number; anything else leaves it unset).
OfdResult<VPreferences> parse_vpreferences(const XmlElement& element);

// Children PageMode, PageLayout, TabDisplay, HideToolbar, HideMenubar,
// HideWindowUI, ZoomMode, Zoom, each when set.
XmlElement write_vpreferences(const VPreferences& prefs);

// One entry per Bookmark child; never fails.
std::vector<Bookmark> parse_bookmarks(const XmlElement& container);

// "Bookmarks" with one Bookmark (Name, Dest child when set) per entry.
XmlElement write_bookmarks(const std::vector<Bookmark>& bookmarks);

// Appends a child `name` whose text is "true" or "false".
void write_flag_element(XmlElement& parent, std::string_view name, bool value);

}  // namespace ofd
