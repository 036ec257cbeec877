/*
 * Walks page content recursively and adds what it meets to counters the caller owns. The page scan
 * starts each block's object list at depth 1, and the block scan calls itself one level deeper for
 * a nested PageBlock. The counters are only raised, never reset, so one instance can gather totals
 * over several pages.
 */
#include "archive/check/object_scan.h"

#include <algorithm>
#include <variant>


namespace ofd::archive {

std::uint64_t count_non_goto(const GraphicProps& props) {
  return static_cast<std::uint64_t>(std::count_if(
      props.actions.begin(), props.actions.end(),
      [](const Action& a) { return !std::holds_alternative<action::Goto>(a.action); }));
}

void scan_block_objects(const std::vector<PageObject>& objects, std::size_t depth,
                        ScanCounters& counters) {
  // Taken before the loop, so a list without objects still counts: a page's block that holds one
  // empty PageBlock gives a depth of 2.
  counters.max_depth = std::max(counters.max_depth, depth);
  for (const PageObject& object : objects) {
    if (const auto* block = std::get_if<PageBlock>(&object)) {
      scan_block_objects(block->objects, depth + 1, counters);
    } else if (std::holds_alternative<VideoObject>(object)) {
      ++counters.videos;
    } else if (const auto* path = std::get_if<PathObject>(&object)) {
      counters.non_goto_actions += count_non_goto(path->props);
    } else if (const auto* text = std::get_if<TextObject>(&object)) {
      counters.non_goto_actions += count_non_goto(text->props);
    } else if (const auto* image = std::get_if<ImageObject>(&object)) {
      counters.non_goto_actions += count_non_goto(image->props);
    }
  }
}

void scan_page_content(const OfdPage& page, ScanCounters& counters) {
  for (const Layer& layer : page.layers) {
    for (const PageBlock& block : layer.blocks) scan_block_objects(block.objects, 1, counters);
  }
  for (const PageBlock& block : page.blocks) scan_block_objects(block.objects, 1, counters);
}

}  // namespace ofd::archive
