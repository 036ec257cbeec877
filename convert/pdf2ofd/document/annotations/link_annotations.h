// The link annotations the page annotations queue in the registry, turned
// into annotation parts by the driver after the last page.
//
// Each queued link takes a new id (also one without a target) and becomes
// the part "Doc_0/Annots/{part name}" in the registry's annotation files.
// Its target: a URI as it is; a page reference the OFD id of the page it
// was converted as ("#{id}"), or none when that page was not converted.
// A link without a target shows its border alone, without an action, and
// without a border either gives a part without page objects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "convert/pdf2ofd/document/outlines.h"
#include "convert/pdf2ofd/resources/resource_registry.h"
#include "core/model/action.h"

namespace ofd::pdf2ofd {

// The annotation part of one link: one PathObject (ID `id`, Boundary the
// rectangle, the rectangle (0, 0)-(width, height) as its path, no fill)
// with one Click action to the target (none without a target); with a
// border it is stroked in the border's colour at the border width in
// millimetres, dashed by its dash, an underline border its bottom edge
// alone; without one it is invisible. No target and no border: an Annot
// element without objects.
std::vector<std::uint8_t> link_annotation_part(
    std::uint64_t id, const StBox& rect, const std::optional<ActionKind>& target,
    const std::optional<LinkAnnotation::Border>& border);

// Takes the registry's queued links (leaving none) and adds their parts to
// the registry's annotation files.
void write_link_annotations(ResourceRegistry& registry, const PageNumbers& page_numbers);

}  // namespace ofd::pdf2ofd
