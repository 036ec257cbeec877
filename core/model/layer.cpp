// Layers. Type matching is exact and case-sensitive: the format's values
// are lower case, and any other spelling is read as the body layer rather
// than guessed at.
//
// Writing keeps the grouping that reading made: every block is written as
// a PageBlock element, except a last block without nested blocks, whose
// objects are written directly; those read back as the same last block. A
// layer read from loose objects alone is so written exactly as before.
#include "core/model/layer.h"

#include <algorithm>
#include <utility>

#include "core/model/detail/attr_into.h"
#include "core/model/detail/element_util.h"
#include "core/model/value_types.h"
#include "core/limits.h"
#include "core/xml/number_format.h"

namespace ofd {

std::string_view layer_type_text(LayerType type) {
  switch (type) {
    case LayerType::Body:
      return "body";
    case LayerType::Background:
      return "background";
    case LayerType::Foreground:
      return "fore";
  }
  return "body";
}

OfdResult<Layer> parse_layer(const XmlElement& element) {
  auto objects = parse_page_objects(element);
  if (!objects) return ofd_fail(std::move(objects.error()));
  Layer layer;
  PageBlock loose;
  for (PageObject& object : *objects) {
    if (auto* block = std::get_if<PageBlock>(&object)) {
      layer.blocks.push_back(std::move(*block));
    } else {
      loose.objects.push_back(std::move(object));
    }
  }
  if (!loose.objects.empty()) layer.blocks.push_back(std::move(loose));
  layer.id = attr_u64(element, "ID");
  if (auto type = attr_text(element, "Type")) {
    if (*type == "background") {
      layer.layer_type = LayerType::Background;
    } else if (*type == "fore") {
      layer.layer_type = LayerType::Foreground;
    }
  }
  if (auto draw = attr_text(element, "DrawParam")) layer.draw_param = parse_refid(*draw);
  layer.user_id = detail::owned_text(attr_text(element, "UserID"));
  for (auto [name, field] : {std::pair{"Negative", &layer.negative}, {"Visible", &layer.visible}}) {
    if (auto r = detail::bool_attr_into(element, name, *field); !r) {
      return ofd_fail(std::move(r.error()));
    }
  }
  return layer;
}

void write_layer_objects(XmlElement& parent, const PageBlock& block, std::size_t parent_depth) {
  write_flat_objects(parent, block.objects, parent_depth);
}

XmlElement write_layer(const Layer& layer, std::size_t depth) {
  XmlElement element = detail::element_named("Layer");
  if (layer.id) set_attr_u64(element, "ID", *layer.id);
  set_attr(element, "Type", layer_type_text(layer.layer_type));
  if (layer.draw_param) set_attr_u64(element, "DrawParam", *layer.draw_param);
  if (layer.user_id) set_attr(element, "UserID", *layer.user_id);
  if (layer.negative) set_attr_bool(element, "Negative", *layer.negative);
  if (layer.visible) set_attr_bool(element, "Visible", *layer.visible);
  for (std::size_t i = 0; i < layer.blocks.size(); ++i) {
    const PageBlock& block = layer.blocks[i];
    bool last = i + 1 == layer.blocks.size();
    bool has_nested = std::ranges::any_of(
        block.objects, [](const PageObject& o) { return std::holds_alternative<PageBlock>(o); });
    // Too deep for a PageBlock element around the deepest object: written
    // directly, which keeps the objects and loses only their grouping.
    bool block_fits = depth + 2 + kDeepestObjectReach <= kXmlMaxDepth;
    if ((last && !has_nested) || !block_fits) {
      write_layer_objects(element, block, depth);
    } else {
      element.children.push_back(write_page_block(block, depth + 1));
    }
  }
  return element;
}

}  // namespace ofd
