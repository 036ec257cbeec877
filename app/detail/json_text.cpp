/*
 * Writes JSON as compact text and turns the library's exceptions into plain reasons.
 */
#include "app/detail/json_text.h"

#include <string_view>

namespace ofd::app::detail {

template <typename Json>
std::expected<std::string, std::string> compact_json(const Json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(json_error_text(e));
  }
}

// The template's body is visible only in this source file, so another JSON type needs its own line
// here to link.
template std::expected<std::string, std::string> compact_json(const nlohmann::json&);
template std::expected<std::string, std::string> compact_json(const nlohmann::ordered_json&);

std::string json_error_text(const nlohmann::json::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    // "[json.exception.type_error.316] invalid" becomes "invalid"; without a closing "] " the text
    // stays whole.
    const auto close = text.find("] ");
    if (close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  return std::string(text);
}

}  // namespace ofd::app::detail
