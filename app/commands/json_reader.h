// Typed reading of JSON values for command arguments and records, with the
// texts the front end sees when a value has the wrong kind:
//   "invalid type: {found}, expected {what}"
//   "invalid value: {found}, expected {what}"   (right kind, out of range)
// where {found} is "null", "boolean `true`", "integer `3`",
// "floating point `4.5`", "string \"x\"", "sequence" or "map". A number
// written with a decimal point or an exponent is floating point even when
// its value is whole.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ofd::app {

using Json = nlohmann::json;

template <typename T>
using Read = std::expected<T, std::string>;

std::string describe_found(const Json& value);
std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_value(const Json& found, std::string_view expected);

// What each reader expects, as its messages say it.
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectBoolean = "a boolean";
inline constexpr std::string_view kExpectSequence = "a sequence";

Read<std::string> read_text(const Json& value);
Read<std::vector<std::string>> read_text_list(const Json& value);
// Null is none.
Read<std::optional<std::string>> read_optional_text(const Json& value);
Read<bool> read_flag(const Json& value);
// A non-negative integer (unsigned 64-bit).
Read<std::uint64_t> read_page_number(const Json& value);
// An integer from 0 to 4294967295, or null for none.
Read<std::optional<std::uint32_t>> read_optional_width(const Json& value);
// An integer in the signed 64-bit range.
Read<std::int64_t> read_identifier(const Json& value);

}  // namespace ofd::app
