// Reading a record (a struct of named members) from JSON, in its object
// form or its array form.
//
// Object form: the members are visited in byte order of their keys; keys
// the record does not define are ignored; the first bad value ends the
// reading with its error; then the first missing required member fails
// with "missing field `{}`".
// Array form: values by position in field order. An array that ends before
// a required position fails with "invalid length {}, expected struct {}
// with {} elements"; one with more values than fields with "invalid length
// {}, expected fewer elements in array" (after its values have been read).
// Any other JSON value fails with "invalid type: {}, expected struct {}".
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/commands/json_reader.h"

namespace ofd::app {

struct RecordField {
  std::string_view key;
  // Checks the value and keeps it; the error text when it does not fit.
  std::function<std::expected<void, std::string>(const Json&)> read;
};

// The first `required` fields have no default and must be present.
std::expected<void, std::string> read_record(const Json& value, std::string_view name,
                                             std::span<const RecordField> fields,
                                             std::size_t required = 0);

// A field reader that stores what `reader` reads into `target`.
template <typename T, typename Reader>
std::function<std::expected<void, std::string>(const Json&)> into(T& target, Reader reader) {
  return [&target, reader](const Json& value) -> std::expected<void, std::string> {
    auto read = reader(value);
    if (!read) return std::unexpected(read.error());
    target = std::move(*read);
    return {};
  };
}

}  // namespace ofd::app
