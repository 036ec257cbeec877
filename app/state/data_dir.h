// Where the application keeps its files: the data folder (settings store,
// font index cache) and the folder of the fallback store.
//
// The data folder is the first of these whose variable is set to a usable
// value (UTF-8 text, not empty; the two XDG-style ones also absolute):
//   $APPDATA/trovasket
//   $USERPROFILE/AppData/Roaming/trovasket
//   $XDG_CONFIG_HOME/trovasket
//   $HOME/.config/trovasket
//   <temporary folder>/trovasket
// The temporary folder is $TMPDIR when that is an absolute path, else /tmp.
// The fallback store lives in "<temporary folder>/trovasket-fallback-config".
//
// Both folders in the temporary folder have fixed names in a place every
// local user can write to, so another user could create them first (or
// plant a link there) to read or feed our settings. They are used only as a
// private folder of ours: created with mode 0700, or, when they exist
// already, a real folder (not a link) owned by us, its mode narrowed to 0700.
// Anything else is refused.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ofd::app {

// A view of the environment: the bytes of a variable, or none when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process's own environment.
EnvLookup process_environment();

struct DataFolder {
  std::filesystem::path path;
  bool in_temp = false;  // the shared temporary folder: must be made private before use
  friend bool operator==(const DataFolder&, const DataFolder&) = default;
};

inline constexpr std::string_view kDataFolderName = "trovasket";
inline constexpr std::string_view kFallbackStoreFolderName = "trovasket-fallback-config";
inline constexpr std::string_view kFontCacheFileName = "font-index-cache.json";

// The temporary folder the environment names. Pure.
std::filesystem::path system_temp_dir(const EnvLookup& env);

// The data folder. Pure: reads only `env`, creates nothing.
DataFolder app_data_dir(const EnvLookup& env);

// The fallback store's folder (always in the temporary folder). Pure.
std::filesystem::path fallback_store_dir(const EnvLookup& env);

// Creates `path` (its parent must exist) as a private folder of this user,
// or checks that the folder there is one and narrows its mode to 0700.
// Refusals: "临时目录 {} 无法创建：{}", "临时目录 {} 不是本用户的私有目录，拒绝使用".
std::expected<void, std::string> ensure_private_dir(const std::filesystem::path& path);

}  // namespace ofd::app
