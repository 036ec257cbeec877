// Page content. The PageBlock children of Content are blocks of their own,
// so the loose objects are the other object children, read one by one.
#include "core/model/page_content.h"

#include <utility>

#include "core/model/detail/element_util.h"

namespace ofd {

// Collects a page's layers and blocks in a fixed order and writes them back under a single Content
// element. Reading makes separate passes: layers of Page, layers of Content, blocks of Page,
// blocks of Content, and last the loose objects of Content, gathered into one extra block. The
// order of these passes sets the order of both vectors, and the first error ends the read.
OfdResult<PageContent> parse_page_content(const XmlElement& page) {
  PageContent content;
  const XmlElement* body = find_child(page, "Content");
  auto read_layers = [&](const XmlElement& parent) -> OfdResult<void> {
    for (const XmlElement& child : parent.children) {
      if (child.name != "Layer") continue;
      auto layer = parse_layer(child);
      if (!layer) return ofd_fail(std::move(layer.error()));
      content.layers.push_back(std::move(*layer));
    }
    return {};
  };
  auto read_blocks = [&](const XmlElement& parent) -> OfdResult<void> {
    for (const XmlElement& child : parent.children) {
      if (child.name != "PageBlock") continue;
      auto objects = parse_page_objects(child);
      if (!objects) return ofd_fail(std::move(objects.error()));
      content.blocks.push_back(parsed_page_block(child, std::move(*objects)));
    }
    return {};
  };
  if (auto r = read_layers(page); !r) return ofd_fail(std::move(r.error()));
  if (body) {
    if (auto r = read_layers(*body); !r) return ofd_fail(std::move(r.error()));
  }
  if (auto r = read_blocks(page); !r) return ofd_fail(std::move(r.error()));
  if (body) {
    if (auto r = read_blocks(*body); !r) return ofd_fail(std::move(r.error()));
    PageBlock loose;
    for (const XmlElement& child : body->children) {
      // Without this skip, parse_page_object would read the block a second time and nest it in the
      // loose one.
      if (child.name == "PageBlock") continue;  // already a block of its own
      auto object = parse_page_object(child);
      if (!object) return ofd_fail(std::move(object.error()));
      // An empty optional means the child is no page object, as with a Layer, which was read
      // above.
      if (*object) loose.objects.push_back(std::move(**object));
    }
    if (!loose.objects.empty()) content.blocks.push_back(std::move(loose));
  }
  return content;
}

void write_page_content(XmlElement& page, const std::vector<Layer>& layers,
                        const std::vector<PageBlock>& blocks) {
  // A page without layers and blocks gets no Content element at all.
  if (layers.empty() && blocks.empty()) return;
  // Page is level 1 and Content level 2, so layers and blocks are written at level 3.
  constexpr std::size_t kContentDepth = 2;  // Page > Content
  XmlElement content = detail::element_named("Content");
  for (const Layer& layer : layers)
    content.children.push_back(write_layer(layer, kContentDepth + 1));
  for (const PageBlock& block : blocks) {
    content.children.push_back(write_page_block(block, kContentDepth + 1));
  }
  page.children.push_back(std::move(content));
}

}  // namespace ofd
