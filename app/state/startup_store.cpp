/*
 * Builds the state the commands share in a fixed order: the font index, then the settings store,
 * then the index primed from that store. open_in() serves both the data folder and the fallback
 * folder, preparing each before it opens a store there. A failure in the data folder is written to
 * the diagnostics stream and absorbed; one in the fallback folder travels back to the caller as
 * text.
 */
#include "app/state/startup_store.h"

#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace ofd::app {
namespace {

namespace fs = std::filesystem;

// Makes the folder ready for the store: private when it is in the shared
// temporary folder; otherwise created with its parents, a failure only
// reported (opening the store creates it again, and says why it cannot).
std::expected<void, std::string> prepare_folder(const DataFolder& folder,
                                                std::ostream& diagnostics) {
  if (folder.in_temp) return ensure_private_dir(folder.path);
  std::error_code ec;
  fs::create_directories(folder.path, ec);
  if (ec)
    diagnostics << fmt::format("数据目录 {} 创建失败：{}\n",
                               base::utf8_lossy(std::string_view(folder.path.native())), ec.message());
  return {};
}

std::expected<std::shared_ptr<ConfigStore>, std::string> open_in(const DataFolder& folder,
                                                                 std::ostream& diagnostics) {
  if (auto ready = prepare_folder(folder, diagnostics); !ready)
    return std::unexpected(ready.error());
  auto store = open_config_store(folder.path);
  if (!store) return std::unexpected(store.error());
  return std::shared_ptr<ConfigStore>(std::move(*store));
}

}  // namespace

std::expected<StartupStore, std::string> open_startup_store(const EnvLookup& env,
                                                            std::ostream& diagnostics) {
  const DataFolder data = app_data_dir(env);
  auto store = open_in(data, diagnostics);
  if (store) return StartupStore{std::move(*store), data.path, false};
  diagnostics << fmt::format("配置库打开失败（配置功能不可用）：{}\n", store.error());

  // The true marks the folder as temporary, which sends prepare_folder() through
  // ensure_private_dir(), where a refusal is an error and not just a diagnostic.
  const DataFolder fallback{fallback_store_dir(env), true};
  auto second = open_in(fallback, diagnostics);
  if (!second) return std::unexpected(fmt::format("备用配置库仍无法创建：{}", second.error()));
  return StartupStore{std::move(*second), fallback.path, true};
}

std::optional<std::vector<std::string>> font_dirs_from_setting(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // With exceptions turned off, text that is not JSON gives a discarded value, which is_array()
  // answers with false.
  const nlohmann::json value = nlohmann::json::parse(*text, nullptr, false);
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> dirs;
  for (const nlohmann::json& item : value) {
    // One wrong item rejects the whole list: ["/a", 1] gives none, not just "/a".
    if (!item.is_string()) return std::nullopt;
    dirs.push_back(item.get<std::string>());
  }
  return dirs;
}

void prime_font_index(fonts::FontIndex& index, ConfigStore& store,
                      const fs::path& data_folder) {
  // The text "[]" still reaches the index, as an empty list; only nullopt skips the call.
  if (auto dirs = font_dirs_from_setting(store.get_setting(kFontDirsSetting)))
    fonts::set_custom_font_dirs(index, std::move(*dirs));
  fonts::set_font_cache_path(index, data_folder / kFontCacheFileName);
}

std::expected<std::shared_ptr<AppState>, std::string> open_app_state(const EnvLookup& env,
                                                                     std::ostream& diagnostics) {
  auto state = std::make_shared<AppState>();
  state->fonts = fonts::new_font_index();
  auto opened = open_startup_store(env, diagnostics);
  if (!opened) return std::unexpected(opened.error());
  state->config = std::move(opened->store);
  // The data folder is worked out again because opened->folder would be the fallback folder after
  // a failed first open.
  prime_font_index(*state->fonts, *state->config, app_data_dir(env).path);
  return state;
}

}  // namespace ofd::app
