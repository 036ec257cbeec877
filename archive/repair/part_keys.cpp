/*
 * Finds the stored spelling of a part path and picks unused names for new parts.
 * free_part_location supplies the name pattern and the taken test, and first_free_name tries them
 * with successive suffixes from free_name_suffix.
 */
#include "archive/repair/part_keys.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "core/package/part_path.h"

namespace ofd::archive {

std::optional<std::string> find_part_key(const PartMap& parts, std::string_view path) {
  std::string normal = normalize_part_path(path);
  if (parts.contains(normal)) return normal;
  // Reached only when the exact key is absent, so an exact match wins over one differing in case.
  for (const auto& [key, bytes] : parts) {
    if (base::equals_ascii_nocase(key, normal)) return key;
  }
  return std::nullopt;
}

std::string free_name_suffix(std::size_t n) {
  std::string out;
  while (n > 0) {
    // The decrement makes "a" stand for 1 rather than 0: 28 becomes 27, giving "b" and carrying 1,
    // which gives "a" in front, so "ab".
    --n;
    out.insert(out.begin(), static_cast<char>('a' + n % 26));
    n /= 26;
  }
  return out;
}

std::string first_free_name(const std::function<std::string(std::string_view suffix)>& name_for,
                            const std::function<bool(const std::string&)>& taken, std::size_t* from) {
  std::size_t n = from ? *from : 0;
  std::string name = name_for(free_name_suffix(n));
  while (taken(name)) name = name_for(free_name_suffix(++n));
  if (from) *from = n + 1;
  return name;
}

std::string free_part_location(const std::string& loc, std::string_view ext, const std::string& base,
                               const PartMap& parts, std::size_t* from) {
  const std::size_t slash = loc.find_last_of('/');
  const std::size_t dot = loc.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.b/img" keeps its whole text as stem.
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? loc.substr(0, dot) : loc;
  return first_free_name(
      [&](std::string_view suffix) {
        return suffix.empty() ? fmt::format("{}.{}", stem, ext) : fmt::format("{}_{}.{}", stem, suffix, ext);
      },
      [&](const std::string& name) { return has_part(parts, resolve_loc(name, base)); }, from);
}

}  // namespace ofd::archive
