// Layer: one layer of a page's content, with its objects grouped into
// page blocks.
//
//   <ofd:Layer ID="2" Type="Background" DrawParam="#5" UserID="u" Negative="false" Visible="true">
//     <ofd:PathObject .../>
//     <ofd:PageBlock><ofd:TextObject .../></ofd:PageBlock>
//     <ofd:PathObject .../>
//   </ofd:Layer>
//
// Grouping keeps the drawing order: one block per PageBlock child and one
// loose block per run of objects standing directly in the layer, all in
// document order. The example holds three blocks: the first path (loose),
// the text, the second path (loose). A written layer gives each PageBlock
// element back and writes the objects of a loose block directly, so it
// reads back as the same blocks.
//
// Schema: GB/T 33190-2016, Page.xsd (CT_Layer and its Type).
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

// GB/T 33190 names them "Body", "Background" and "Foreground", and so they
// are written; the lower-case "body", "background" and "fore" of earlier
// versions of this tool read as the same. Any other value is Body.
enum class LayerType { Body, Background, Foreground };

struct Layer {
  std::optional<std::uint64_t> id;          // ID; none when not a number
  std::optional<LayerType> layer_type;      // Type; absent: Body
  std::optional<std::uint64_t> draw_param;  // DrawParam (leading "#" skipped)
  std::optional<std::string> user_id;       // UserID, verbatim
  std::optional<bool> negative;             // Negative, "true" or "false"
  std::optional<bool> visible;              // Visible, "true" or "false"
  std::vector<PageBlock> blocks;            // the layer's objects, grouped as above
  KeptXml kept;                             // what else the element held (kept_xml.h)

  friend bool operator==(const Layer&, const Layer&) = default;
};

// Object errors fail the layer; a Negative or Visible other than "true" or
// "false" fails with "元素 <{}> 属性 '{}' 不是布尔值: '{}'".
OfdResult<Layer> parse_layer(const XmlElement& element);

// "Layer" with ID, Type, DrawParam, UserID, Negative, Visible, each when
// present, then the blocks as described above (all flat only where a
// PageBlock element would nest too deep). `depth` is the nesting level of
// the Layer element in its part.
XmlElement write_layer(const Layer& layer, std::size_t depth = 1);

// Appends the objects of one block to `parent`, blocks inside it flattened.
// `parent_depth` is the nesting level of `parent` in its part.
void write_layer_objects(XmlElement& parent, const PageBlock& block, std::size_t parent_depth = 1);

std::string_view layer_type_text(LayerType type);

}  // namespace ofd
