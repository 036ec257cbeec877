// The content of a page: its layers and the page blocks outside every
// layer, read from a Page element and written back into one.
//
//   <ofd:Page>
//     <ofd:Layer/>                  layers directly under Page come first
//     <ofd:PageBlock/>              one block each, before those of Content
//     <ofd:Content>
//       <ofd:Layer/> <ofd:PageBlock/> <ofd:PathObject/>   loose objects: one further block
//     </ofd:Content>
//   </ofd:Page>
//
// A written page holds everything inside Content: the layers, then one
// PageBlock per block.
//
// Schema: GB/T 33190-2016, Page.xsd (Page/Content, CT_Layer, CT_PageBlock).
#pragma once

#include <vector>

#include "core/model/layer.h"
#include "core/model/page_object.h"
#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

struct PageContent {
  std::vector<Layer> layers;      // Page's Layer children, then Content's
  std::vector<PageBlock> blocks;  // PageBlock children of Page, then of Content, then loose objects

  friend bool operator==(const PageContent&, const PageContent&) = default;
};

// The first error of a layer or an object fails the content.
OfdResult<PageContent> parse_page_content(const XmlElement& page);

// Appends "Content" to the Page element (at nesting level 1) when there is
// a layer or a block.
void write_page_content(XmlElement& page, const std::vector<Layer>& layers,
                        const std::vector<PageBlock>& blocks);

}  // namespace ofd
