// Showing a file or folder in the desktop's file manager.
//
// A file is shown selected in its folder, a folder is opened. The file
// manager is asked over D-Bus (org.freedesktop.FileManager1, ShowItems or
// ShowFolders, through `gdbus`); when that cannot be done, `xdg-open` opens
// the folder (a file's containing folder). Both are started from an
// argument vector, never through a shell, with the absolute path, so a name
// that begins with "-" is never read as an option.
//
// Errors: "路径不存在：{}" (the path as sent) when the path cannot be
// queried; without a desktop (ProcessLauncher::has_desktop) nothing is
// started and the answer names the full path, so that the user can go
// there by other means: "没有桌面可以打开，报表在：{}" for a batch report,
// "没有桌面可以打开，文件夹在：{}" for a folder, "没有桌面可以打开，文件在：{}"
// for any other file; "打开资源管理器失败：{}" (the system's reason) when
// no program could be started.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "app/commands/process_launcher.h"

namespace ofd::app {

std::expected<void, std::string> reveal_path(std::string_view path, ProcessLauncher& launcher);

// The file: URI of an absolute path, every byte but unreserved ones and "/"
// percent-encoded.
std::string file_uri(std::string_view absolute_path);

}  // namespace ofd::app
