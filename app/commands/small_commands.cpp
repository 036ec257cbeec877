// get_startup, font_status, font_rescan, setting_set and reveal_path: thin
// bodies over the shared state.
#include <fmt/format.h>

#include "app/commands/command_table.h"
#include "app/commands/reveal_path.h"
#include "app/detail/json_text.h"
#include "app/state/startup_store.h"
#include "fonts/index/font_scan.h"

namespace ofd::app {
namespace {

nlohmann::ordered_json settings_json(ConfigStore& store) {
  nlohmann::ordered_json settings = nlohmann::ordered_json::object();
  for (const auto& [key, value] : store.all_settings()) settings[key] = value;  // in key order
  return settings;
}

CommandResult get_startup(CommandArgs&, const CommandContext& ctx) {
  nlohmann::ordered_json info;
  info["appVersion"] = kAppVersion;
  info["kernelVersion"] = "";
  info["fonts"] = fonts::font_status_json(fonts::font_status(*ctx.state->fonts));
  info["settings"] = settings_json(*ctx.state->config);
  return info;
}

CommandResult font_status(CommandArgs&, const CommandContext& ctx) {
  return fonts::font_status_json(fonts::font_status(*ctx.state->fonts));
}

CommandResult font_rescan(CommandArgs& args, const CommandContext& ctx) {
  auto dirs = args.required("customDirs", read_text_list);
  if (!dirs) return std::unexpected(dirs.error());
  const std::string text = detail::compact_json(Json(*dirs)).value_or("[]");
  // Neither a failure to store the list nor one to start the scan is the
  // caller's to handle: the scan runs with the list as sent in any case,
  // and a scan that cannot start is reported on standard error.
  (void)ctx.state->config->set_setting(kFontDirsSetting, text);
  (void)fonts::rescan_fonts(ctx.state->fonts, ctx.app, std::move(*dirs));
  return nullptr;
}

CommandResult setting_set(CommandArgs& args, const CommandContext& ctx) {
  auto key = args.required("key", read_text);
  if (!key) return std::unexpected(key.error());
  auto value = args.required("value", read_text);
  if (!value) return std::unexpected(value.error());
  if (auto done = ctx.state->config->set_setting(*key, *value); !done)
    return std::unexpected(done.error());
  return nullptr;
}

CommandResult reveal(CommandArgs& args, const CommandContext& ctx) {
  auto path = args.required("path", read_text);
  if (!path) return std::unexpected(path.error());
  const std::shared_ptr<ProcessLauncher> launcher = ctx.launcher ? ctx.launcher : system_launcher();
  if (auto done = reveal_path(*path, *launcher); !done) return std::unexpected(done.error());
  return nullptr;
}

}  // namespace

void add_small_commands(CommandTable& table) {
  table.add("get_startup", true, get_startup);
  table.add("font_status", true, font_status);
  table.add("font_rescan", true, font_rescan);
  table.add("setting_set", true, setting_set);
  table.add("reveal_path", false, reveal);
}

}  // namespace ofd::app
