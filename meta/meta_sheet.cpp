/*
 * Cuts a path down to its last usable component by plain byte scanning. A doubled separator or a
 * drive letter is stripped first, then one left-to-right pass remembers the latest real component.
 */
#include "meta/meta_sheet.h"

#include "base/utf8.h"

namespace ofd::meta {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string file_name_of(std::string_view path) {
  std::string_view rest = path;
  if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
    // "\\server\share\..." (and "\\?\C:\..."): the first two names after
    // the doubled separator are the share, not components.
    rest.remove_prefix(2);
    // "\\server\share" has no third name, so rest runs empty here, the walk below finds no
    // component and the whole path is returned.
    for (int skipped = 0; skipped < 2 && !rest.empty(); ++skipped) {
      const std::size_t sep = rest.find_first_of("\\/");
      rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
    }
  } else if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':') {
    rest.remove_prefix(2);
  }

  std::string_view last;
  bool any = false;
  while (!rest.empty()) {
    const std::size_t sep = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, sep);
    rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
    if (part.empty() || part == ".") continue;
    last = part;
    any = true;
  }
  // "C:\" and "x/.." both end here with the whole path.
  if (!any || last == "..") return base::utf8_lossy(path);
  return base::utf8_lossy(last);
}

}  // namespace ofd::meta
