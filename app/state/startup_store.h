// The settings store as start-up opens it, and the font index primed from
// it.
//
// The store is opened in the data folder; when that fails, one line goes to
// the diagnostics stream and the fallback store in the temporary folder is
// used for this run. A data folder or fallback folder in the shared
// temporary folder is used only once it is a private folder of ours
// (data_dir.h); a refusal counts as a failure to open there.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/data_dir.h"
#include "app/store/config_store.h"
#include "fonts/index/font_index.h"

namespace ofd::app {

struct StartupStore {
  std::shared_ptr<ConfigStore> store;
  // Where the store was opened. The font index cache stays in the data
  // folder (app_data_dir) even when the fallback store is used.
  std::filesystem::path folder;
  bool fallback = false;         // the data folder's store failed
};

// Fails, after the diagnostics, only when the fallback store cannot be
// opened either: "备用配置库仍无法创建：{}" (a fatal start-up error).
std::expected<StartupStore, std::string> open_startup_store(const EnvLookup& env,
                                                            std::ostream& diagnostics);

// The custom font folders held by the "fontDirs" setting: its text parsed as
// a JSON array of strings; none when the text is missing, not JSON or not
// such an array.
std::optional<std::vector<std::string>> font_dirs_from_setting(
    const std::optional<std::string>& text);

inline constexpr std::string_view kFontDirsSetting = "fontDirs";

// Gives the font index the custom folders of the store's "fontDirs" (none
// when the setting is missing or unusable) and the cache file
// "font-index-cache.json" in the data folder.
void prime_font_index(fonts::FontIndex& index, ConfigStore& store,
                      const std::filesystem::path& data_folder);

// The shared state as start-up builds it: a new font index, the store
// (open_startup_store), the index primed from it (prime_font_index, cache in
// the data folder) and no running job. Fails only as open_startup_store does.
std::expected<std::shared_ptr<AppState>, std::string> open_app_state(const EnvLookup& env,
                                                                     std::ostream& diagnostics);

}  // namespace ofd::app
