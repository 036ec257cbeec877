// Writing a whole file so that a failure never leaves a half-written file in
// place of a good one.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ofd::app::detail {

// Writes `bytes` to a new temporary file in the target's folder, flushes it
// to disk and renames it over `path`. On failure the temporary file is
// removed, whatever stood at `path` is untouched, and the system's reason is
// returned. The new file gets `permissions` (by default readable and
// writable by its owner only; documents written for the user pass
// kDocumentPermissions).
inline constexpr std::filesystem::perms kOwnerOnly =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
inline constexpr std::filesystem::perms kDocumentPermissions =
    kOwnerOnly | std::filesystem::perms::group_read | std::filesystem::perms::others_read;

std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::string_view bytes,
                                              std::filesystem::perms permissions = kOwnerOnly);

}  // namespace ofd::app::detail
