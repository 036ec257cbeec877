// The commands over the settings and template store and its backup.
#include "app/commands/command_table.h"
#include "app/state/startup_store.h"
#include "app/store/config_backup.h"
#include "fonts/index/font_scan.h"

namespace ofd::app {
namespace {

// The store is not touched until the path has been read. Success has nothing to report, so it
// answers null; either failure goes back as the error.
CommandResult config_export(CommandArgs& args, const CommandContext& ctx) {
  auto path = args.required("path", read_text);
  if (!path) return std::unexpected(path.error());
  if (auto done = export_config(*ctx.state->config, *path); !done)
    return std::unexpected(done.error());
  return nullptr;
}

CommandResult config_import(CommandArgs& args, const CommandContext& ctx) {
  auto path = args.required("path", read_text);
  if (!path) return std::unexpected(path.error());
  auto counts = import_config(*ctx.state->config, *path);
  // A failed import returns here, so no font rescan follows it. The rescan's own result is dropped
  // on purpose: by then the import is done, and the counts are still the answer.
  if (!counts) return std::unexpected(counts.error());
  // What the store holds now decides, whether or not the file carried it.
  if (auto dirs = font_dirs_from_setting(ctx.state->config->get_setting(kFontDirsSetting)))
    (void)fonts::rescan_fonts(ctx.state->fonts, ctx.app, std::move(*dirs));
  return import_counts_json(*counts);
}

CommandResult meta_templates(CommandArgs&, const CommandContext& ctx) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const TemplateRecord& t : ctx.state->config->list_templates())
    list.push_back(template_record_json(t));
  return list;
}

// Fits the reader slot of required() for an argument of any JSON type: it hands the value on
// unchanged and never fails, leaving the patch's content to save_template.
Read<Json> read_any(const Json& value) { return value; }

CommandResult meta_template_save(CommandArgs& args, const CommandContext& ctx) {
  auto name = args.required("name", read_text);
  if (!name) return std::unexpected(name.error());
  auto patch = args.required("patch", read_any);
  if (!patch) return std::unexpected(patch.error());
  auto id = ctx.state->config->save_template(*name, *patch);
  if (!id) return std::unexpected(id.error());
  // The answer is the id that save_template returned.
  return *id;
}

CommandResult meta_template_delete(CommandArgs& args, const CommandContext& ctx) {
  auto id = args.required("id", read_identifier);
  if (!id) return std::unexpected(id.error());
  if (auto done = ctx.state->config->delete_template(*id); !done)
    return std::unexpected(done.error());
  return nullptr;
}

}  // namespace

// The handlers have internal linkage, so other source files reach them only through the names
// registered here; a new handler needs its own line.
void add_store_commands(CommandTable& table) {
  table.add("config_export", true, config_export);
  table.add("config_import", true, config_import);
  table.add("meta_templates", true, meta_templates);
  table.add("meta_template_save", true, meta_template_save);
  table.add("meta_template_delete", true, meta_template_delete);
}

}  // namespace ofd::app
