// Path text of the font index.
#include "fonts/index/detail/text.h"

#include "base/utf8.h"

namespace ofd::fonts::detail {

std::string path_text(const std::filesystem::path& path) {
  return base::utf8_lossy(std::string_view(path.native()));
}

}  // namespace ofd::fonts::detail
