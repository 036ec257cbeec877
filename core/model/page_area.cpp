// Page area reader and writer.
#include "core/model/page_area.h"

#include "core/model/detail/element_util.h"
#include "core/xml/number_format.h"

namespace ofd {

namespace {

// Reads and writes the optional boxes of a page area. parse_page_area walks a table that pairs
// each element name with a PageArea member and calls box_child, whose result has two layers: an
// error for text that is not a box, and an empty optional for a missing child. The writer adds the
// present boxes in the table's order.
OfdResult<std::optional<StBox>> box_child(const XmlElement& element, std::string_view name) {
  auto text = child_text(element, name);
  if (!text) return std::optional<StBox>{};
  auto box = parse_box(*text);
  if (!box) return ofd_fail(std::move(box.error()));
  return std::optional<StBox>(*box);
}

}  // namespace

OfdResult<PageArea> parse_page_area(const XmlElement& element) {
  PageArea area;
  struct Slot {
    std::string_view name;
    std::optional<StBox> PageArea::*field;
  };
  static constexpr Slot kSlots[] = {
      {"PhysicalBox", &PageArea::physical_box}, {"ApplicationBox", &PageArea::application_box},
      {"ContentBox", &PageArea::content_box},   {"BleedBox", &PageArea::bleed_box},
      {"CropBox", &PageArea::crop_box},
  };
  // The first box that does not read ends the loop and fails the whole area.
  for (const Slot& slot : kSlots) {
    auto box = box_child(element, slot.name);
    if (!box) return ofd_fail(std::move(box.error()));
    // The member pointer selects the field, so a further box needs a table row here and a line in
    // write_page_area.
    area.*slot.field = *box;
  }
  return area;
}

void write_box_child(XmlElement& parent, std::string_view name, const std::optional<StBox>& box) {
  if (!box) return;
  XmlElement child = detail::element_named(name);
  child.text = format_box(box->x, box->y, box->w, box->h);
  parent.children.push_back(std::move(child));
}

XmlElement write_page_area(const PageArea& area) {
  XmlElement element = detail::element_named("PageArea");
  write_box_child(element, "PhysicalBox", area.physical_box);
  write_box_child(element, "ApplicationBox", area.application_box);
  write_box_child(element, "ContentBox", area.content_box);
  write_box_child(element, "BleedBox", area.bleed_box);
  write_box_child(element, "CropBox", area.crop_box);
  return element;
}

}  // namespace ofd
