/*
 * Matches a JSON object or array against a table of fields and lets each field's own reader take
 * its value. Values are handed over as they are visited, so a reading that fails late may already
 * have filled some targets. `required` must not exceed the number of fields, because it indexes
 * both `seen` and the table.
 */
#include "app/commands/record_reader.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace ofd::app {

std::expected<void, std::string> read_record(const Json& value, std::string_view name,
                                             std::span<const RecordField> fields,
                                             std::size_t required) {
  if (value.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    // nlohmann::json keeps object members ordered by key bytes.
    for (const auto& [key, member] : value.items()) {
      const auto field = std::ranges::find(fields, key, &RecordField::key);
      if (field == fields.end()) continue;
      // For {"title": 1, "author": 2} with text fields, the error is that of author, whatever the
      // order sent.
      if (auto read = field->read(member); !read) return read;
      seen[static_cast<std::size_t>(field - fields.begin())] = true;
    }
    for (std::size_t i = 0; i < required; ++i) {
      if (!seen[i]) return std::unexpected(fmt::format("missing field `{}`", fields[i].key));
    }
    return {};
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= value.size()) {
        // With two fields and one required, a single value is enough, while an empty array fails
        // here.
        if (i < required)
          return std::unexpected(fmt::format("invalid length {}, expected struct {} with {} elements",
                                             value.size(), name, fields.size()));
        break;
      }
      if (auto read = fields[i].read(value[i]); !read) return read;
    }
    if (value.size() > fields.size())
      return std::unexpected(
          fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    return {};
  }
  return std::unexpected(invalid_type(value, fmt::format("struct {}", name)));
}

}  // namespace ofd::app
