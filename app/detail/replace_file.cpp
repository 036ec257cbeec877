#include "app/detail/replace_file.h"

#include <string>

#include "base/replace_file.h"

namespace ofd::app::detail {

std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::string_view bytes,
                                              std::filesystem::perms permissions) {
  // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) about its
  // own inlined copy in `"." + std::string&&`.
  std::string pattern = ".";
  pattern += path.filename().native();
  pattern += ".XXXXXX";
  auto replaced = base::replace_file(path, bytes, pattern, permissions);
  if (!replaced) return std::unexpected(std::move(replaced.error().reason));
  return {};
}

}  // namespace ofd::app::detail
