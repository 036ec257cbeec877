#include "app/batch/output_names.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace ofd::app {

std::string output_stem(std::string_view input) {
  // The last component, as path iteration sees it: separators at the end
  // and "." components do not make one.
  std::string_view name;
  while (!input.empty()) {
    const std::size_t slash = input.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? input : input.substr(slash + 1);
    if (!last.empty() && last != ".") {
      name = last;
      break;
    }
    if (slash == std::string_view::npos) break;
    input = input.substr(0, slash);
  }
  if (name.empty() || name == "..") return "output";
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return base::utf8_lossy(name);
}

std::string unique_output_name(std::set<std::string, std::less<>>& names, std::string_view stem,
                               std::string_view extension) {
  std::string name = fmt::format("{}.{}", stem, extension);
  for (unsigned n = 2; names.contains(name); ++n) name = fmt::format("{}-{}.{}", stem, n, extension);
  names.insert(name);
  return name;
}

}  // namespace ofd::app
