// Area holder block reader.
//
// The Boundary text is split by its own rule rather than by the box reader:
// the files that carry these blocks separate numbers with ideographic
// spaces and sometimes leave stray words between them, and a damaged
// boundary must not make the whole list unreadable, so pieces that are not
// numbers are dropped and a count other than four gives the zero box.
#include "core/model/area_holder.h"

#include <array>
#include <string_view>

#include "core/model/detail/value_tokens.h"

namespace ofd {

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000 in UTF-8

StBox boundary_from_text(std::string_view text) {
  std::array<double, 4> numbers{};
  std::size_t count = 0;
  std::size_t start = 0;
  auto take_piece = [&](std::size_t end) {
    if (end > start) {
      if (auto n = detail::number_from_token(text.substr(start, end - start))) {
        if (count < numbers.size()) numbers[count] = *n;
        ++count;
      }
    }
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t sep = 0;
    if (text[pos] == ' ' || text[pos] == '\t') {
      sep = 1;
    } else if (text.substr(pos).starts_with(kIdeographicSpace)) {
      sep = kIdeographicSpace.size();
    }
    if (sep == 0) {
      ++pos;
      continue;
    }
    take_piece(pos);
    pos += sep;
    start = pos;
  }
  take_piece(text.size());
  if (count != numbers.size()) return StBox{};
  return StBox{numbers[0], numbers[1], numbers[2], numbers[3]};
}

}  // namespace

OfdResult<std::vector<AreaHolderBlock>> parse_area_holder_blocks(const XmlElement& root) {
  std::vector<AreaHolderBlock> out;
  for (const XmlElement& child : root.children) {
    if (child.name != "AreaHolderBlock") continue;
    auto name = attr_text(child, "AreaName");
    if (!name || name->empty()) continue;
    AreaHolderBlock block;
    block.id = attr_u64(child, "ID");
    block.area_name = std::string(*name);
    block.page_file = std::string(child_text(child, "PageFile").value_or(""));
    block.boundary = boundary_from_text(attr_text(child, "Boundary").value_or(""));
    out.push_back(std::move(block));
  }
  return out;
}

}  // namespace ofd
