// Area holder blocks: named regions of pages that a filler may later fill
// (AreaHolderBlocks.xml beside Document.xml).
//
//   <ofd:AreaHolderBlocks>
//     <ofd:AreaHolderBlock ID="1" AreaName="amount" Boundary="10 20 30 40">
//       <ofd:PageFile>Pages/Page_0/Content.xml</ofd:PageFile>
//     </ofd:AreaHolderBlock>
//   </ofd:AreaHolderBlocks>
//
// Read only: the part is kept in the package as read and never regenerated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/value_types.h"
#include "core/error/ofd_error.h"
#include "core/xml/xml_element.h"

namespace ofd {

// One AreaHolderBlock element.
struct AreaHolderBlock {
  std::optional<std::uint64_t> id;  // ID; none when not an unsigned decimal
  std::string area_name;            // AreaName as stored; never empty
  std::string page_file;            // trimmed text of the first PageFile child; empty when none
  StBox boundary;                   // Boundary; all zero when it gives no box

  friend bool operator==(const AreaHolderBlock&, const AreaHolderBlock&) = default;
};

// Every direct AreaHolderBlock child of the root with a non-empty AreaName,
// in order, whatever the root's name. A Boundary is split at spaces, tabs
// and ideographic spaces (U+3000) only; pieces that are not numbers are
// dropped, and exactly four remaining numbers make the box, anything else
// the zero box. Never fails.
OfdResult<std::vector<AreaHolderBlock>> parse_area_holder_blocks(const XmlElement& root);

}  // namespace ofd
