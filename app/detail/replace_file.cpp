#include "app/detail/replace_file.h"

#include "base/replace_file.h"

namespace ofd::app::detail {

std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::string_view bytes,
                                              std::filesystem::perms permissions) {
  auto replaced =
      base::replace_file(path, bytes, "." + path.filename().string() + ".XXXXXX", permissions);
  if (!replaced) return std::unexpected(std::move(replaced.error().reason));
  return {};
}

}  // namespace ofd::app::detail
