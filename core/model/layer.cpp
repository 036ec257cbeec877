// Layers. Type matching is exact and case-sensitive: the standard's names
// and the lower-case names earlier versions wrote are known, and any other
// spelling is read as the body layer rather than guessed at.
//
// Writing keeps the grouping and the order that reading made: a loose
// block's objects stand directly in the layer, every other block is a
// PageBlock element. Two loose blocks in a row (built in memory) read back
// as one.
#include "core/model/layer.h"

#include <algorithm>
#include <utility>

#include "core/limits.h"
#include "core/model/detail/attr_into.h"
#include "core/model/detail/element_util.h"
#include "core/model/value_types.h"
#include "core/xml/number_format.h"

namespace ofd {

std::string_view layer_type_text(LayerType type) {
  switch (type) {
    case LayerType::Body:
      return "Body";
    case LayerType::Background:
      return "Background";
    case LayerType::Foreground:
      return "Foreground";
  }
  return "Body";
}

OfdResult<Layer> parse_layer(const XmlElement& element) {
  auto objects = parse_page_objects(element);
  if (!objects) return ofd_fail(std::move(objects.error()));
  Layer layer;
  std::vector<PageObject>& all = *objects;
  const auto is_block = [](const PageObject& o) { return std::holds_alternative<PageBlock>(o); };
  for (std::size_t i = 0; i < all.size();) {
    if (auto* block = std::get_if<PageBlock>(&all[i])) {
      layer.blocks.push_back(std::move(*block));
      ++i;
      continue;
    }
    // A run of loose objects is one block, sized once: objects are large
    // records, and growing the list one by one moved each of them many
    // times over. A layer of loose objects only (the usual case) keeps the
    // list as it was read.
    const auto end = static_cast<std::size_t>(
        std::find_if(all.begin() + static_cast<std::ptrdiff_t>(i), all.end(), is_block) -
        all.begin());
    PageBlock& run = layer.blocks.emplace_back(PageBlock{.loose = true});
    if (i == 0 && end == all.size()) {
      run.objects = std::move(all);
      break;
    }
    run.objects.reserve(end - i);
    for (; i < end; ++i) run.objects.push_back(std::move(all[i]));
  }
  layer.id = attr_u64(element, "ID");
  if (auto type = attr_text(element, "Type")) {
    if (*type == "Background" || *type == "background") {
      layer.layer_type = LayerType::Background;
    } else if (*type == "Foreground" || *type == "fore") {
      layer.layer_type = LayerType::Foreground;
    } else {
      layer.layer_type = LayerType::Body;
    }
  }
  if (auto draw = attr_text(element, "DrawParam")) layer.draw_param = parse_refid(*draw);
  layer.user_id = detail::owned_text(attr_text(element, "UserID"));
  for (auto [name, field] : {std::pair{"Negative", &layer.negative}, {"Visible", &layer.visible}}) {
    if (auto r = detail::bool_attr_into(element, name, *field); !r) {
      return ofd_fail(std::move(r.error()));
    }
  }
  static constexpr std::string_view kAttributes[] = {"ID",     "Type",     "DrawParam",
                                                     "UserID", "Negative", "Visible"};
  layer.kept = keep_unknown_xml(element, {page_object_names(), {kAttributes, {}}});
  return layer;
}

void write_layer_objects(XmlElement& parent, const PageBlock& block, std::size_t parent_depth) {
  write_flat_objects(parent, block.objects, parent_depth);
}

XmlElement write_layer(const Layer& layer, std::size_t depth) {
  XmlElement element = detail::element_named("Layer");
  if (layer.id) set_attr_u64(element, "ID", *layer.id);
  if (layer.layer_type) set_attr(element, "Type", layer_type_text(*layer.layer_type));
  if (layer.draw_param) set_attr_u64(element, "DrawParam", *layer.draw_param);
  if (layer.user_id) set_attr(element, "UserID", *layer.user_id);
  if (layer.negative) set_attr_bool(element, "Negative", *layer.negative);
  if (layer.visible) set_attr_bool(element, "Visible", *layer.visible);
  for (const PageBlock& block : layer.blocks) {
    // Too deep for a PageBlock element around the deepest object: written
    // directly, which keeps the objects and loses only their grouping.
    bool block_fits = depth + 2 + kDeepestObjectReach <= kXmlMaxDepth;
    if (!block_fits) {
      write_layer_objects(element, block, depth);
    } else if (block.loose) {
      write_objects_into(element, block.objects, depth);
    } else {
      element.children.push_back(write_page_block(block, depth + 1));
    }
  }
  restore_kept_xml(element, layer.kept, depth);
  return element;
}

}  // namespace ofd
