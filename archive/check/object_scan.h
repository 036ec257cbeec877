// The object scan of the check: nesting depth of page blocks, video
// objects and actions other than Goto.
//
// A list handed in at depth d counts as depth d (an empty list too); the
// objects of a PageBlock inside it are at d + 1. VideoObjects are counted,
// their actions are not; the actions of path, text and image objects that
// are not Goto are counted; composite objects count nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/model/page.h"
#include "core/model/page_object.h"

namespace ofd::archive {

struct ScanCounters {
  std::size_t max_depth = 0;
  std::uint64_t videos = 0;
  std::uint64_t non_goto_actions = 0;
};

void scan_block_objects(const std::vector<PageObject>& objects, std::size_t depth,
                        ScanCounters& counters);

// The scan of a page's (or template page file's) content: each block of
// each layer, then each block outside layers, at depth 1.
void scan_page_content(const OfdPage& page, ScanCounters& counters);

// The number of actions of `props` whose kind is not Goto.
std::uint64_t count_non_goto(const GraphicProps& props);

}  // namespace ofd::archive
