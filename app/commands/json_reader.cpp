/*
 * Turns one JSON value into one C++ value, or into an error text that names what was found. Each
 * reader tests the stored JSON type and does not convert between kinds: a number in quotes stays a
 * string and is refused as a number. Refusals are worded by invalid_type or invalid_value, which
 * both take the found part from describe_found.
 */
#include "app/commands/json_reader.h"

#include <limits>

#include <fmt/format.h>

namespace ofd::app {
namespace {

// A floating-point value as the messages show it: always with a point or
// an exponent, so 5.0 does not read as an integer.
std::string float_text(double value) {
  std::string text = fmt::format("{}", value);
  // fmt writes 5.0 as `5`, which becomes `5.0` here. 1e+30 is left alone because of its `e`, and
  // the `n` keeps inf and nan from gaining a fraction.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string describe_found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case Json::value_t::string:
      // dump quotes and escapes the text, and the replace handler swaps invalid UTF-8 for U+FFFD;
      // the default handler would throw while the error message is being built.
      return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "unit value";
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_found(found), expected);
}

std::string invalid_value(const Json& found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe_found(found), expected);
}

Read<std::string> read_text(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, kExpectString));
  return value.get<std::string>();
}

Read<std::vector<std::string>> read_text_list(const Json& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, kExpectSequence));
  std::vector<std::string> texts;
  texts.reserve(value.size());
  // The first item that is not a string ends the reading with that item's own error. An empty
  // array gives an empty list.
  for (const Json& item : value) {
    auto text = read_text(item);
    if (!text) return std::unexpected(text.error());
    texts.push_back(std::move(*text));
  }
  return texts;
}

Read<std::optional<std::string>> read_optional_text(const Json& value) {
  if (value.is_null()) return std::optional<std::string>();
  auto text = read_text(value);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

Read<bool> read_flag(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, kExpectBoolean));
  return value.get<bool>();
}

Read<std::uint64_t> read_page_number(const Json& value) {
  constexpr std::string_view kWhat = "u64";
  // The parser stores integers without a minus sign as unsigned, and is_number_integer is true for
  // those too, so the unsigned test must come first. 7 is taken here, -1 falls to the second test
  // as an invalid value, and 7.0 reaches the last line as an invalid type.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) return std::unexpected(invalid_value(value, kWhat));
  return std::unexpected(invalid_type(value, kWhat));
}

Read<std::optional<std::uint32_t>> read_optional_width(const Json& value) {
  constexpr std::string_view kWhat = "u32";
  if (value.is_null()) return std::optional<std::uint32_t>();
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    // 4294967295 passes and 4294967296 is refused; without this test the cast would wrap it to 0.
    if (n <= std::numeric_limits<std::uint32_t>::max())
      return std::optional<std::uint32_t>(static_cast<std::uint32_t>(n));
    return std::unexpected(invalid_value(value, kWhat));
  }
  if (value.is_number_integer()) return std::unexpected(invalid_value(value, kWhat));
  return std::unexpected(invalid_type(value, kWhat));
}

Read<std::int64_t> read_identifier(const Json& value) {
  constexpr std::string_view kWhat = "i64";
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    // 9223372036854775807 still fits; one more would turn negative in the cast, so it is refused
    // as out of range.
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(n);
    return std::unexpected(invalid_value(value, kWhat));
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::unexpected(invalid_type(value, kWhat));
}

}  // namespace ofd::app
