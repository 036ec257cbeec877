#include "archive/repair/part_keys.h"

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

}  // namespace ofd::archive
