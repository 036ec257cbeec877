/*
 * Validates metadata patches without decoding them: a patch passes or fails as a whole, and what
 * is kept is the JSON value itself. Small checks for single values are listed in field tables, and
 * read_record walks an object or array against such a table. The two read_ functions add the null
 * case and hand the value back.
 */
#include "app/commands/meta_patch_check.h"

#include <array>

#include <fmt/format.h>

#include "app/commands/record_reader.h"

namespace ofd::app {
namespace {

using Check = std::expected<void, std::string>;

Check check_text_or_null(const Json& v) {
  if (auto read = read_optional_text(v); !read) return std::unexpected(read.error());
  return {};
}

Check check_pair(const Json& v) {
  constexpr std::string_view kPair = "a tuple of size 2";
  if (!v.is_array()) return std::unexpected(invalid_type(v, kPair));
  // The items are checked before the length, so [1] fails because of the integer and ["a"] with
  // "invalid length 1". In ["a", "b", 3] the third item is not looked at; the length 3 is what
  // gets refused.
  for (std::size_t i = 0; i < v.size() && i < 2; ++i) {
    if (auto read = read_text(v[i]); !read) return std::unexpected(read.error());
  }
  if (v.size() != 2)
    return std::unexpected(fmt::format("invalid length {}, expected {}", v.size(), kPair));
  return {};
}

Check check_custom_datas(const Json& v) {
  if (v.is_null()) return {};
  if (!v.is_array()) return std::unexpected(invalid_type(v, kExpectSequence));
  for (const Json& pair : v) {
    if (auto checked = check_pair(pair); !checked) return checked;
  }
  return {};
}

Check check_flag(const Json& v) {
  if (auto read = read_flag(v); !read) return std::unexpected(read.error());
  return {};
}

Check check_patch_members(const Json& value, std::string_view name) {
  // The order of the entries is the position order of the array form, so inserting a member in the
  // middle would shift the positions after it. No field is required, which lets {} and [] through.
  static const std::array<RecordField, 13> kFields = {{
      {"title", check_text_or_null},        {"author", check_text_or_null},
      {"subject", check_text_or_null},      {"abstract", check_text_or_null},
      {"keywords", check_text_or_null},     {"creator", check_text_or_null},
      {"producer", check_text_or_null},     {"docUsage", check_text_or_null},
      {"cover", check_text_or_null},        {"creationDate", check_text_or_null},
      {"modDate", check_text_or_null},      {"customDatas", check_custom_datas},
      {"autoModDate", check_flag},
  }};
  return read_record(value, name, kFields);
}

}  // namespace

Check check_meta_patch_spec(const Json& value) {
  return check_patch_members(value, "MetaPatchSpec");
}

Check check_meta_edit_patch(const Json& value) {
  // The edit keeps every key it does not know as sent, so it has no array
  // form: metadata editing reads it from an object only.
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct MetaEditPatch"));
  return check_patch_members(value, "MetaEditPatch");
}

Check check_meta_file_patch(const Json& value) {
  // `file` must stay the first entry because read_record counts required fields from the front.
  // ["a.ofd"] passes, [] fails for its length and {} for the missing field.
  static const std::array<RecordField, 2> kFields = {{
      {"file", [](const Json& v) -> Check {
         if (auto read = read_text(v); !read) return std::unexpected(read.error());
         return {};
       }},
      {"patch", check_meta_patch_spec},
  }};
  // Only `file` is required: an entry without its patch stands for the
  // empty patch (no member set), which the batch then applies.
  return read_record(value, "MetaFilePatch", kFields, 1);
}

Read<std::optional<Json>> read_meta_patch(const Json& value) {
  if (value.is_null()) return std::optional<Json>();
  if (auto checked = check_meta_patch_spec(value); !checked)
    return std::unexpected(checked.error());
  return std::optional<Json>(value);
}

Read<std::optional<Json>> read_meta_patches(const Json& value) {
  if (value.is_null()) return std::optional<Json>();
  if (!value.is_array()) return std::unexpected(invalid_type(value, kExpectSequence));
  // One bad entry refuses the whole list. An empty array is not none: it comes back as a present,
  // empty list.
  for (const Json& item : value) {
    if (auto checked = check_meta_file_patch(item); !checked)
      return std::unexpected(checked.error());
  }
  return std::optional<Json>(value);
}

}  // namespace ofd::app
