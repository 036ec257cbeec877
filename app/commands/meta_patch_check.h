// The shape of the metadata patches that commands and batch records carry.
//
// Metadata editing reads these patches into its own records; the commands
// only make sure, before a body runs, that a patch has the shape that
// reading expects, and keep it as the JSON value that was sent. The texts
// are those of record_reader.h.
//
// MetaPatchSpec: members title, author, subject, abstract, keywords,
// creator, producer, docUsage, cover, creationDate, modDate (each a string
// or null), customDatas (null, or an array of [key, value] string pairs) and
// autoModDate (a boolean); all optional; the array form takes them by
// position in this order. MetaFilePatch: file (a string, required) and
// patch (a MetaPatchSpec; missing, the empty patch). MetaEditPatch: the
// members of a MetaPatchSpec, in the object form only.
#pragma once

#include <expected>
#include <string>

#include "app/commands/json_reader.h"

namespace ofd::app {

std::expected<void, std::string> check_meta_patch_spec(const Json& value);
std::expected<void, std::string> check_meta_file_patch(const Json& value);
std::expected<void, std::string> check_meta_edit_patch(const Json& value);

// The two patch members of a batch record: null is none; otherwise the
// checked value.
Read<std::optional<Json>> read_meta_patch(const Json& value);
Read<std::optional<Json>> read_meta_patches(const Json& value);

}  // namespace ofd::app
