// JSON text helpers shared by the store, the backup and the commands.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace ofd::app::detail {

// The compact JSON text of `value`, or the reader's reason when it cannot be
// written (a string that is not UTF-8).
template <typename Json>
std::expected<std::string, std::string> compact_json(const Json& value);

// A JSON library message without its "[json.exception.x.n] " tag, so the
// user sees the reason alone.
std::string json_error_text(const nlohmann::json::exception& e);

}  // namespace ofd::app::detail
