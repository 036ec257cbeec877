#include "convert/pdf2ofd/document/annotations/link_annotations.h"

#include <vector>

#include <fmt/format.h>

#include "convert/pdf2ofd/page/state/page_geometry.h"
#include "convert/pdf2ofd/page/state/stroke_bounds.h"
#include "core/model/annotation.h"
#include "core/xml/xml_writer.h"

namespace ofd::pdf2ofd {

std::vector<std::uint8_t> link_annotation_part(
    std::uint64_t id, const StBox& rect, const std::optional<ActionKind>& target,
    const std::optional<LinkAnnotation::Border>& border) {
  std::vector<AnnotObjectGroup> groups;
  if (target || border) {
    PathObject path;
    path.props.id = id;
    path.props.boundary = rect;
    if (border && border->underline) {
      path.cmds = {path_cmd::MoveTo{0, rect.h}, path_cmd::LineTo{rect.w, rect.h}};
    } else {
      path.cmds = {path_cmd::MoveTo{0, 0}, path_cmd::LineTo{rect.w, 0},
                   path_cmd::LineTo{rect.w, rect.h}, path_cmd::LineTo{0, rect.h},
                   path_cmd::Close{}};
    }
    path.fill = false;
    // Stroke absent means stroked to a reader: a link without a border
    // says so, or it would show a hairline box.
    path.stroke = false;
    if (border) {
      path.stroke = true;
      path.props.stroke_color = ColorFill(border->color);
      path.props.line_width = border->width_pt * kMmPerPoint;
      if (!border->dash_pt.empty()) {
        std::vector<double> dash = border->dash_pt;
        for (double& d : dash) d *= kMmPerPoint;
        path.props.dash_pattern = std::move(dash);
        path.props.dash_offset = 0.0;
      }
    }
    // The border is drawn on the rectangle's edges: the Boundary grows by
    // what of it lies outside, or a reader clipping to it halves it.
    if (border) widen_stroke(path);
    if (target) path.props.actions.push_back(Action{ActionEvent::Click, *target});
    groups.push_back(AnnotObjectGroup{PageObject(std::move(path))});
  }
  return serialize_xml_document(annot_part_element(groups));
}

namespace {

// The action of a link's target: a URI as it is, a page the OFD id it was
// converted as; none for a page not converted.
std::optional<ActionKind> link_action(const LinkTarget& target, const ResourceRegistry& registry,
                                      const PageNumbers& page_numbers) {
  if (const auto* uri = std::get_if<LinkTarget::Uri>(&target.value)) return action::Uri{uri->uri};
  const auto& page = std::get<LinkTarget::Page>(target.value);
  const auto number = page_numbers.find(page.page);
  if (number == page_numbers.end()) return std::nullopt;
  const auto id = registry.page_ids.find(number->second);
  if (id == registry.page_ids.end()) return std::nullopt;
  return action::Goto{fmt::format("#{}", id->second), std::nullopt};
}

}  // namespace

void write_link_annotations(ResourceRegistry& registry, const PageNumbers& page_numbers) {
  std::vector<LinkAnnotation> links = std::move(registry.link_annotations);
  registry.link_annotations.clear();
  for (const LinkAnnotation& link : links) {
    const std::optional<ActionKind> target =
        link.target ? link_action(*link.target, registry, page_numbers) : std::nullopt;
    const std::uint64_t id = next_id(registry);
    registry.annotation_files.emplace_back(
        fmt::format("Doc_0/Annots/{}", link.part_name),
        std::make_shared<const std::vector<std::uint8_t>>(
            link_annotation_part(id, link.rect, target, link.border)));
  }
}

}  // namespace ofd::pdf2ofd
