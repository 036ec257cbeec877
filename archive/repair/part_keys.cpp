#include "archive/repair/part_keys.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "core/package/part_path.h"

namespace ofd::archive {

std::optional<std::string> find_part_key(const PartMap& parts, std::string_view path) {
  std::string normal = normalize_part_path(path);
  if (parts.contains(normal)) return normal;
  for (const auto& [key, bytes] : parts) {
    if (base::equals_ascii_nocase(key, normal)) return key;
  }
  return std::nullopt;
}

std::string free_part_location(const std::string& loc, std::string_view ext, const std::string& base,
                               const PartMap& parts) {
  const std::size_t slash = loc.find_last_of('/');
  const std::size_t dot = loc.find_last_of('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? loc.substr(0, dot) : loc;
  std::string out = fmt::format("{}.{}", stem, ext);
  for (char letter = 'a'; has_part(parts, resolve_loc(out, base)) && letter <= 'z'; ++letter) {
    out = fmt::format("{}_{}.{}", stem, letter, ext);
  }
  return out;
}

}  // namespace ofd::archive
