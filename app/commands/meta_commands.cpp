// The metadata commands: arguments read and checked here, the work done by
// metadata editing (meta_services.h), which answers kMetaUnavailable until
// it is built in.
#include "app/commands/command_table.h"
#include "app/commands/meta_patch_check.h"

namespace ofd::app {
namespace {

// Checks the patch and passes it on unchanged, as a copy, so members the check does not know still
// reach edit_file.
Read<Json> read_edit_patch(const Json& value) {
  if (auto checked = check_meta_edit_patch(value); !checked)
    return std::unexpected(checked.error());
  return value;
}

CommandResult unavailable() { return std::unexpected(std::string(kMetaUnavailable)); }

CommandResult meta_read_file(CommandArgs& args, const CommandContext& ctx) {
  auto path = args.required("path", read_text);
  if (!path) return std::unexpected(path.error());
  // The service is tested only after the arguments, so a bad path gets its own error even when no
  // service is set. The pointer must not be dereferenced before this test.
  if (!ctx.meta) return unavailable();
  return ctx.meta->read_file(*path);
}

// Arguments are read one at a time and the first failure is returned: when both the patch and
// includeSigned are bad, the front end sees the patch's error. Nothing is edited until all three
// have been accepted.
CommandResult meta_edit_file(CommandArgs& args, const CommandContext& ctx) {
  auto path = args.required("path", read_text);
  if (!path) return std::unexpected(path.error());
  auto patch = args.required("patch", read_edit_patch);
  if (!patch) return std::unexpected(patch.error());
  auto include_signed = args.required("includeSigned", read_flag);
  if (!include_signed) return std::unexpected(include_signed.error());
  if (!ctx.meta) return unavailable();
  return ctx.meta->edit_file(*path, *patch, *include_signed);
}

CommandResult meta_excel_export(CommandArgs& args, const CommandContext& ctx) {
  auto files = args.required("files", read_text_list);
  if (!files) return std::unexpected(files.error());
  auto out_path = args.required("outPath", read_text);
  if (!out_path) return std::unexpected(out_path.error());
  // Having no custom keys is sent as an empty array, since read_text_list refuses null.
  auto custom_keys = args.required("customKeys", read_text_list);
  if (!custom_keys) return std::unexpected(custom_keys.error());
  if (!ctx.meta) return unavailable();
  return ctx.meta->excel_export(*files, *out_path, *custom_keys);
}

CommandResult meta_excel_import(CommandArgs& args, const CommandContext& ctx) {
  auto path = args.required("path", read_text);
  if (!path) return std::unexpected(path.error());
  auto files = args.required("files", read_text_list);
  if (!files) return std::unexpected(files.error());
  if (!ctx.meta) return unavailable();
  return ctx.meta->excel_import(*path, *files);
}

}  // namespace

// The handlers above have internal linkage, so other code reaches them through this table; one
// that is not added here cannot be called by name.
void add_meta_commands(CommandTable& table) {
  table.add("meta_read_file", false, meta_read_file);
  table.add("meta_edit_file", false, meta_edit_file);
  table.add("meta_excel_export", false, meta_excel_export);
  table.add("meta_excel_import", false, meta_excel_import);
}

}  // namespace ofd::app
