// Whole files for the metadata commands (reading one is base::read_file):
// replacing one so that a failure never leaves a half-written file in
// place of a good one.
//
// Errors are the system's reason alone (strerror text); each command puts
// its own words in front ("读取失败：{}", "Excel 打开失败：{}", "保存失败：{}" ...).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ofd::meta {

// Which step of a replacement failed.
enum class ReplaceStep {
  Write,   // creating, writing or flushing the temporary file
  Rename,  // moving it over the target
};

struct ReplaceFailure {
  ReplaceStep step;
  std::string reason;  // the system's text
};

// Writes `bytes` over `path` through a temporary file in the same folder,
// named "{temp_stem}.XXXXXX" (a unique suffix from mkstemp), created
// exclusively (never through an existing file or a link planted under the
// name). The new file takes the permission bits of the file it replaces,
// or rw-r--r-- when there is none; it is flushed to disk and renamed over
// `path`, and the folder is flushed after. Any failure removes the
// temporary file and leaves whatever stood at `path` untouched.
std::expected<void, ReplaceFailure> replace_file_atomically(const std::string& path,
                                                           std::string_view bytes,
                                                           std::string_view temp_stem);

}  // namespace ofd::meta
