// OfdPage: one page of a document, as an entry of Document.xml's page list
// and as the root of a page file.
//
//   <ofd:Page ID="1" BaseLoc="Pages/Page_0/Content.xml">    (PageRes="..." is read too)
//     <ofd:Template TemplateID="2"/>        (ID is read first)
//     <ofd:PageRes>PageRes.xml</ofd:PageRes>  (any number)
//     <ofd:Area>...</ofd:Area>              (PageArea is read too)
//     <ofd:DefaultCS>#4</ofd:DefaultCS>
//     <ofd:Annotations>Annot_0.xml</ofd:Annotations>
//   </ofd:Page>
//
// This record holds what a page says about itself: identity, page file and
// resource locations, area, template references, default colour space and
// annotation location, and its content (page_content.h): layers and the
// page blocks outside every layer.
//
// Schema: GB/T 33190-2016, Page.xsd (the Page root) and Document.xsd (the Pages/Page
// entries).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/kept_xml.h"
#include "core/model/layer.h"
#include "core/model/page_area.h"
#include "core/model/page_object.h"
#include "core/model/resource.h"
#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

// Where a template page is drawn: under the page content or over it.
enum class TemplateZOrder { Background, Foreground };

// Bookkeeping of package reading: which fields a page took from its
// Document.xml entry. It says where a field was written, not what the page
// is, so it takes no part in comparisons: two pages that say the same are
// equal wherever their fields stood.
struct PageEntryFields {
  bool area = false;
  bool templates = false;
  bool page_res = false;

  friend bool operator==(const PageEntryFields&, const PageEntryFields&) { return true; }
};

// One resource file of a page (PageRes).
struct PageResource {
  // Its location as written, resolved against Document.xml; none for a set
  // made in memory, which package writing gives a default location.
  std::optional<std::string> loc;
  // The set read from it, filled in by package reading (none when the file
  // is missing) and written by package writing, not by write_page.
  std::optional<ResourceSet> resources;

  friend bool operator==(const PageResource&, const PageResource&) = default;
};

struct OfdPage {
  std::optional<std::uint64_t> id;             // attribute ID; none when not a number
  std::optional<std::string> base_loc;         // attribute BaseLoc: the page file
  // The page's resource files: the attribute PageRes (a form outside the
  // standard), then every PageRes child, in order. Where two name one ID,
  // the later file wins (resource_lookup.h).
  std::vector<PageResource> page_res;
  std::optional<PageArea> area;                // first Area, else first PageArea
  std::vector<std::uint64_t> template_ids;     // Template children with a usable ID
  // The ZOrder of each of those Template children, by position beside
  // template_ids (exactly Background or Foreground, else none); shorter
  // than template_ids when the later ones have none.
  std::vector<std::optional<TemplateZOrder>> template_z_orders;
  std::optional<std::uint64_t> default_cs;     // DefaultCS, an ST_RefID
  std::optional<std::string> annotations_loc;  // Annotations, trimmed
  std::vector<Layer> layers;                   // Page's Layer children, then Content's
  std::vector<PageBlock> blocks;               // page blocks outside every layer
  // What the element held that no field models (kept_xml.h): the page
  // file's root for a page read from its file, else the entry.
  KeptXml kept;
  // The same of the Document.xml entry of a page read from its file.
  KeptXml entry_kept;
  // Which fields of a page read from its file came from its Document.xml
  // entry, the file having none: a write puts them back on the entry, not
  // into the file.
  PageEntryFields from_entry;
  // Set when the page file is there but could not be read (not well-formed
  // XML: nested too deep, a malformed name, ...): the reason, in the XML
  // reader's words. The page is then its Document.xml entry with no
  // content; rendering and conversion refuse it rather than show it blank,
  // and a write keeps the file's bytes.
  std::optional<std::string> unread;

  friend bool operator==(const OfdPage&, const OfdPage&) = default;
};

// Reads a Page entry or a page file's root, whatever the element's name.
// Template children take ID, else TemplateID, through parse_refid; one with
// neither or with a value that does not read is skipped. A malformed box in
// the area fails with the parse_box error; so does an error of a layer or
// a page object.
OfdResult<OfdPage> parse_page(const XmlElement& element);

// "Background" and "Foreground" exactly; any other text is none.
std::optional<TemplateZOrder> parse_template_z_order(std::string_view text);
std::string_view template_z_order_text(TemplateZOrder z_order);

// The element "Page": attributes ID and BaseLoc; then, in the standard's
// order, one Template per ID (attributes TemplateID and ZOrder), one PageRes
// per page resource file with a location, Area, Content (layers, then
// blocks), and then DefaultCS in decimal and Annotations, each only when
// present; then the kept XML. `depth` is the element's nesting level in its
// part (3 inside Document.xml).
XmlElement write_page(const OfdPage& page, std::size_t depth = 1);

}  // namespace ofd
