/*
 * Opens the file manager on a path in steps that can each end the call: refuse a path that cannot
 * be queried, make it absolute, answer with a text when there is no desktop, ask over D-Bus, and
 * fall back to xdg-open. The D-Bus call carries the path as the URI from file_uri, while xdg-open
 * gets a plain folder path.
 */
#include "app/commands/reveal_path.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "app/batch/batch_report.h"

namespace ofd::app {
namespace {

namespace fs = std::filesystem;

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string file_uri(std::string_view absolute_path) {
  std::string uri = "file://";
  for (const char ch : absolute_path) {
    // char may be signed; through the unsigned cast a byte such as 0xE4 prints as %E4, not as a
    // negative number. A space becomes %20 and the percent sign itself %25.
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      uri += ch;
    } else {
      uri += fmt::format("%{:02X}", c);
    }
  }
  return uri;
}

std::expected<void, std::string> reveal_path(std::string_view path, ProcessLauncher& launcher) {
  const auto missing = [&] { return std::unexpected(fmt::format("路径不存在：{}", path)); };
  // A NUL would cut the path short when handed to the system.
  if (path.empty() || path.find('\0') != std::string_view::npos) return missing();
  std::error_code ec;
  // status follows symbolic links, so a link whose target is gone counts as missing.
  const fs::file_status status = fs::status(fs::path(path), ec);
  if (ec || !fs::exists(status)) return missing();
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) return missing();
  absolute = absolute.lexically_normal();

  // Queried again, as the file manager will see it; a failure shows the
  // path as a folder.
  const bool is_file = fs::is_regular_file(absolute, ec) && !ec;
  if (!launcher.has_desktop()) {
    // The report is recognised by its file name alone, in whatever folder it lies.
    const std::string_view where = !is_file                                     ? "文件夹"
                                   : absolute.filename() == kReportFileName ? "报表"
                                                                                : "文件";
    return std::unexpected(fmt::format("没有桌面可以打开，{}在：{}", where, absolute.string()));
  }
  const std::string uri = file_uri(absolute.string());
  // A GVariant array of one string; the URI holds no quote or backslash.
  const std::vector<std::string> dbus = {
      "gdbus",       "call",
      "--session",   "--timeout",
      "5",           "--dest",
      "org.freedesktop.FileManager1",
      "--object-path",
      "/org/freedesktop/FileManager1",
      "--method",
      is_file ? "org.freedesktop.FileManager1.ShowItems" : "org.freedesktop.FileManager1.ShowFolders",
      fmt::format("['{}']", uri),
      ""};
  // run blocks until gdbus ends, whose own timeout is set to 5 seconds. Failing to start gdbus and
  // a nonzero exit status both lead on to xdg-open.
  if (auto ran = launcher.run(dbus); ran && *ran == 0) return {};

  const fs::path folder = is_file ? absolute.parent_path() : absolute;
  // Success means that xdg-open was started; its exit status is not awaited.
  if (auto started = launcher.start({"xdg-open", folder.string()}); !started)
    return std::unexpected(fmt::format("打开资源管理器失败：{}", started.error()));
  return {};
}

}  // namespace ofd::app
