// Writing a whole file so that a failure never leaves a half-written file in
// place of a good one: the bytes go to a temporary file beside the target,
// reach the disk, and only then does a rename put them under the target's
// name.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace ofd::base {

// Writes all of `bytes` to the open file `fd`, again where a signal cut a
// write short; false on a write error, with errno saying why.
bool write_all(int fd, std::string_view bytes);

// Readable and writable by the owner only (settings, backups), and
// documents written for the user (also readable by everyone).
inline constexpr std::filesystem::perms kOwnerOnly =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
inline constexpr std::filesystem::perms kDocumentPermissions =
    kOwnerOnly | std::filesystem::perms::group_read | std::filesystem::perms::others_read;

// The permission bits of the file at `path`, or `fallback` when nothing can
// be found there: a replacement that should keep the mode of the file it
// replaces asks for it first.
std::filesystem::perms permissions_of(const std::filesystem::path& path, std::filesystem::perms fallback);

// Where a replacement failed, and the system's reason.
struct ReplaceError {
  enum class Stage {
    Write,   // creating, writing or flushing the temporary file
    Rename,  // putting it under the target's name
    Exists,  // create_new_file only: something already stands under the name
  };
  Stage stage = Stage::Write;
  std::string reason;
};

// Writes `bytes` to a new temporary file in `path`'s folder named
// "{temp_stem}.XXXXXX" (the X's made unique; an empty stem means "." and the
// target's file name; the file is created exclusively, never reusing a file
// or following a link planted under the name), gives it `permissions`,
// flushes it to the disk and renames it over `path`, then flushes the
// folder. On failure the temporary file is removed and whatever stood at
// `path` is untouched.
std::expected<void, ReplaceError> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                               std::filesystem::perms permissions,
                                               std::string_view temp_stem = {});

// As replace_file, except that whatever already stands at `path` (a file,
// a folder, a link, even a dangling one) is never replaced, also when it
// appeared while the bytes were being written: the temporary file is moved
// under the name only if the name is free at that moment (Stage::Exists
// otherwise, the temporary file removed). Where the file system offers no
// atomic way to do so, the name is tested just before the rename.
std::expected<void, ReplaceError> create_new_file(const std::filesystem::path& path, std::string_view bytes,
                                                  std::filesystem::perms permissions);

// The two steps of a replacement for a caller that must decide between
// them whether the rename still happens (and names its temporary file
// itself). write_flushed_file writes `bytes` to `path`, created or
// truncated, with `permissions`, and flushes it to the disk; on failure the
// file is removed. rename_over renames `from` over `to` and flushes the
// folder; on failure `from` stays. Both give the system's reason.
std::expected<void, std::string> write_flushed_file(const std::filesystem::path& path, std::string_view bytes,
                                                    std::filesystem::perms permissions);
std::expected<void, std::string> rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace ofd::base
