// Lookups and updates on PartMap.
//
// The case-insensitive fallback of find_part() exists for packages whose
// XML spells a location with other letter case than the archive entry (a
// habit of producers written on case-insensitive file systems). It is a
// linear walk, taken only when the exact lookup missed, and it walks in map
// order so the answer does not depend on how the map was filled.
#include "core/package/part_map.h"

#include <utility>

#include "base/ascii.h"
#include "core/package/part_path.h"

namespace ofd {
namespace {

using base::equals_ascii_nocase;

// Runs `fn` with the normal form of `path` as a string_view, rebuilding the
// path only when it is not normal already.
template <typename Fn>
decltype(auto) with_normal_path(std::string_view path, Fn&& fn) {
  if (is_normal_part_path(path)) return fn(path);
  const std::string normal = normalize_part_path(path);
  return fn(std::string_view(normal));
}

}  // namespace

PartBuffer find_part(const PartMap& parts, std::string_view path) {
  return with_normal_path(path, [&](std::string_view key) -> PartBuffer {
    if (auto it = parts.find(key); it != parts.end()) return it->second;
    for (const auto& [name, buffer] : parts) {
      if (equals_ascii_nocase(name, key)) return buffer;
    }
    return nullptr;
  });
}

bool has_part(const PartMap& parts, std::string_view path) {
  return with_normal_path(path, [&](std::string_view key) { return parts.contains(key); });
}

void remove_part(PartMap& parts, std::string_view path) {
  with_normal_path(path, [&](std::string_view key) {
    if (auto it = parts.find(key); it != parts.end()) parts.erase(it);
  });
}

void put_part(PartMap& parts, std::string_view path, std::vector<std::uint8_t> bytes) {
  put_part(parts, path, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

void put_part(PartMap& parts, std::string_view path, PartBuffer bytes) {
  if (!bytes) bytes = std::make_shared<const std::vector<std::uint8_t>>();
  parts.insert_or_assign(normalize_part_path(path), std::move(bytes));
}

OfdResult<PartBuffer> find_main_entry(const PartMap& parts) {
  constexpr std::string_view kMainEntry = "OFD.xml";
  if (auto it = parts.find(kMainEntry); it != parts.end()) return it->second;
  for (const auto& [name, buffer] : parts) {
    if (equals_ascii_nocase(name, kMainEntry)) return buffer;
  }
  return ofd_fail(ofd_error(OfdErrorKind::InvalidPackage, "缺少主入口文件 {}", kMainEntry));
}

}  // namespace ofd
