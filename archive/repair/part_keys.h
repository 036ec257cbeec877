// The stored path of a part found the way find_part finds it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/package/part_map.h"

namespace ofd::archive {

// The key under which find_part(parts, path) finds its part: the normalized
// path when stored so, else the first key in map order that equals it
// ignoring ASCII case; none when there is no such part. A repair that
// rewrites a part found through a differently cased location stores the new
// bytes under this key, so the package never holds the part twice.
std::optional<std::string> find_part_key(const PartMap& parts, std::string_view path);

// `loc` with its file extension (if any) replaced by `ext`, and "_a", "_b"
// ... before it while the location, resolved against `base`, names a part
// of `parts`: a location a new part can take.
std::string free_part_location(const std::string& loc, std::string_view ext, const std::string& base,
                               const PartMap& parts);

}  // namespace ofd::archive
