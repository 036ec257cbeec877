// Layer: one layer of a page's content, with its objects grouped into
// page blocks.
//
//   <ofd:Layer ID="2" Type="background" DrawParam="#5" UserID="u" Negative="false" Visible="true">
//     <ofd:PathObject .../>
//     <ofd:PageBlock><ofd:TextObject .../></ofd:PageBlock>
//     <ofd:PathObject .../>
//   </ofd:Layer>
//
// Grouping: one block per PageBlock child, in order, then one block with
// all other objects when there is any. The example holds two blocks: the
// text, then both paths. A written layer keeps that grouping: each block
// is a PageBlock element, except a last block without nested blocks, whose
// objects stand directly in the Layer; the example is written as
// PageBlock(text), path, path and reads back as the same two blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/page_object.h"
#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

// Written "body", "background", "fore". Only "background" and "fore" read
// as the latter two; every other value, absent included, is Body.
enum class LayerType { Body, Background, Foreground };

struct Layer {
  std::optional<std::uint64_t> id;          // ID; none when not a number
  LayerType layer_type = LayerType::Body;   // Type
  std::optional<std::uint64_t> draw_param;  // DrawParam (leading "#" skipped)
  std::optional<std::string> user_id;       // UserID, verbatim
  std::optional<bool> negative;             // Negative, "true" or "false"
  std::optional<bool> visible;              // Visible, "true" or "false"
  std::vector<PageBlock> blocks;            // the layer's objects, grouped as above

  friend bool operator==(const Layer&, const Layer&) = default;
};

// Object errors fail the layer; a Negative or Visible other than "true" or
// "false" fails with "元素 <{}> 属性 '{}' 不是布尔值: '{}'".
OfdResult<Layer> parse_layer(const XmlElement& element);

// "Layer" with ID, Type, DrawParam, UserID, Negative, Visible (Type always,
// the others when present), then the blocks as described above (all flat
// only where a PageBlock element would nest too deep). `depth` is the
// nesting level of the Layer element in its part.
XmlElement write_layer(const Layer& layer, std::size_t depth = 1);

// Appends the objects of one block to `parent`, blocks inside it flattened.
// `parent_depth` is the nesting level of `parent` in its part.
void write_layer_objects(XmlElement& parent, const PageBlock& block, std::size_t parent_depth = 1);

std::string_view layer_type_text(LayerType type);

}  // namespace ofd
