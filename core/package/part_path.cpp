// Part path normalization and location resolution.
//
// Both walk the segments of a "/"-separated text once and keep a stack of
// the segments taken so far; ".." pops it. The fast path of
// normalize_part_path() exists because nearly every path the model looks up
// was produced by this code already (map keys, resolve_loc results after the
// first lookup), so the common case should cost one scan and one copy.
#include "core/package/part_path.h"

#include <vector>

namespace ofd {
namespace {

// Segment rules shared by the fast-path test and the rebuild.
bool is_skipped_segment(std::string_view seg) {
  return seg.empty() || seg == ".";
}
bool is_parent_segment(std::string_view seg) {
  return seg == "..";
}

// Steps 3 to 5 of normalization: drop leading "/", walk the segments,
// join. `text` uses "/" as its only separator here; a "\" is an ordinary
// byte of its segment.
std::string collapse_segments(std::string_view text) {
  std::vector<std::string_view> taken;
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == '/') ++pos;
  while (pos <= text.size()) {
    std::size_t end = text.find('/', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view seg = text.substr(pos, end - pos);
    if (is_parent_segment(seg)) {
      if (!taken.empty()) taken.pop_back();
    } else if (!is_skipped_segment(seg)) {
      taken.push_back(seg);
    }
    pos = end + 1;
  }
  std::string out;
  std::size_t total = 0;
  for (auto seg : taken) total += seg.size() + 1;
  out.reserve(total);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (i != 0) out.push_back('/');
    out.append(taken[i]);
  }
  return out;
}

}  // namespace

bool is_normal_part_path(std::string_view path) noexcept {
  if (path.empty() || path.front() == '/') return false;
  std::size_t seg_start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] == '\\') return false;
    if (i == path.size() || path[i] == '/') {
      std::string_view seg = path.substr(seg_start, i - seg_start);
      if (is_skipped_segment(seg) || is_parent_segment(seg)) return false;
      seg_start = i + 1;
    }
  }
  return true;
}

std::string normalize_part_path(std::string_view path) {
  if (is_normal_part_path(path)) return std::string(path);
  std::string slashed(path);
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  return collapse_segments(slashed);
}

std::string resolve_loc(std::string_view loc, std::string_view base) {
  std::string joined;
  if (!loc.empty() && loc.front() == '/') {
    joined = loc;
  } else {
    std::size_t last = base.rfind('/');
    std::string_view folder =
        (last == std::string_view::npos || last == 0) ? std::string_view{} : base.substr(0, last);
    if (!folder.empty()) {
      joined.reserve(folder.size() + 1 + loc.size());
      joined.append(folder);
      joined.push_back('/');
    }
    joined.append(loc);
  }
  std::string out = "/";
  out += collapse_segments(joined);
  return out;
}

}  // namespace ofd
