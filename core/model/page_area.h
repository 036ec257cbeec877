// PageArea: the boxes of a page, or of every page through CommonData.
//
//   <ofd:PageArea>                       (a page's own is named "Area")
//     <ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>
//     <ofd:ApplicationBox>...</ofd:ApplicationBox>
//     <ofd:ContentBox>...</ofd:ContentBox>
//     <ofd:BleedBox>...</ofd:BleedBox>
//     <ofd:CropBox>...</ofd:CropBox>
//   </ofd:PageArea>
//
// Each box is optional; absent boxes stay absent (the effective box is the
// consumer's decision). Boxes are in millimetres.
//
// Schema: GB/T 33190-2016, Definitions.xsd (CT_PageArea).
#pragma once

#include <optional>
#include <string_view>

#include "core/model/value_types.h"
#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

struct PageArea {
  std::optional<StBox> physical_box;     // PhysicalBox
  std::optional<StBox> application_box;  // ApplicationBox
  std::optional<StBox> content_box;      // ContentBox
  std::optional<StBox> bleed_box;        // BleedBox
  std::optional<StBox> crop_box;         // CropBox

  friend bool operator==(const PageArea&, const PageArea&) = default;
};

// Reads the first child of each box name (its trimmed text through
// parse_box); the element's own name is not checked. A box that does not
// read (an empty text included) fails with the parse_box error.
OfdResult<PageArea> parse_page_area(const XmlElement& element);

// The element "PageArea" with the present boxes in field order; an area
// without boxes is an empty element.
XmlElement write_page_area(const PageArea& area);

// Appends a child `name` holding format_box of `box`, when `box` is present.
void write_box_child(XmlElement& parent, std::string_view name, const std::optional<StBox>& box);

}  // namespace ofd
