// OfdPage: one page of a document, as an entry of Document.xml's page list
// and as the root of a page file.
//
//   <ofd:Page ID="1" BaseLoc="Pages/Page_0/Content.xml" PageRes="...">
//     <ofd:Area>...</ofd:Area>              (PageArea is read too)
//     <ofd:Template TemplateID="2"/>        (ID is read first)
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

struct OfdPage {
  std::optional<std::uint64_t> id;             // attribute ID; none when not a number
  std::optional<std::string> base_loc;         // attribute BaseLoc: the page file
  std::optional<std::string> page_res;         // attribute PageRes: the page's resource file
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
  // The page's resource file (PageRes); never set by parse_page, filled in
  // by package reading and written by package writing, not by write_page.
  std::optional<ResourceSet> resources;
  // What the element held that no field models (kept_xml.h): the page
  // file's root for a page read from its file, else the entry.
  KeptXml kept;
  // The same of the Document.xml entry of a page read from its file.
  KeptXml entry_kept;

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

// The element "Page": attributes ID, BaseLoc, PageRes; then Area, one
// Template per ID (attributes TemplateID and ZOrder), DefaultCS in decimal, Content (layers,
// then blocks) and Annotations, each only when present; then the kept XML.
// `depth` is the element's nesting level in its part (3 inside Document.xml).
XmlElement write_page(const OfdPage& page, std::size_t depth = 1);

}  // namespace ofd
