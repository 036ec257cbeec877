#include "app/state/data_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "base/utf8.h"

namespace ofd::app {
namespace {

namespace fs = std::filesystem;

// The variable's value when it is set, UTF-8 and not empty (an empty value
// would make the folder relative to wherever the program was started).
std::optional<fs::path> usable(const EnvLookup& env, std::string_view name,
                               bool must_be_absolute) {
  std::optional<std::string> value = env(name);
  if (!value || value->empty() || !base::is_valid_utf8(*value)) return std::nullopt;
  fs::path path(*value);
  if (must_be_absolute && !path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

EnvLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

fs::path system_temp_dir(const EnvLookup& env) {
  if (auto tmp = usable(env, "TMPDIR", true)) return *tmp;
  return "/tmp";
}

DataFolder app_data_dir(const EnvLookup& env) {
  if (auto appdata = usable(env, "APPDATA", false)) return {*appdata / kDataFolderName};
  if (auto profile = usable(env, "USERPROFILE", false))
    return {*profile / "AppData" / "Roaming" / kDataFolderName};
  // XDG: a relative value is to be ignored.
  if (auto config = usable(env, "XDG_CONFIG_HOME", true)) return {*config / kDataFolderName};
  if (auto home = usable(env, "HOME", true)) return {*home / ".config" / kDataFolderName};
  return {system_temp_dir(env) / kDataFolderName, true};
}

fs::path fallback_store_dir(const EnvLookup& env) {
  return system_temp_dir(env) / kFallbackStoreFolderName;
}

std::expected<void, std::string> ensure_private_dir(const fs::path& path) {
  const std::string shown = base::utf8_lossy(std::string_view(path.native()));
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(fmt::format("临时目录 {} 无法创建：{}", shown, std::strerror(errno)));
  const auto refused = [&] {
    return std::unexpected(fmt::format("临时目录 {} 不是本用户的私有目录，拒绝使用", shown));
  };
  // Opened without following a link, then checked and narrowed through the
  // descriptor, so the folder checked is the folder changed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return refused();
  struct stat st {};
  const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  const bool narrowed = ours && ((st.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
  ::close(fd);
  if (!narrowed) return refused();
  return {};
}

}  // namespace ofd::app
