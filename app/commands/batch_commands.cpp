// collect_files: the input files of a mode from picked or dropped paths.
// start_batch and cancel_batch join here once the per-file job exists.
#include "app/batch/file_collection.h"
#include "app/commands/command_table.h"

namespace ofd::app {
namespace {

CommandResult collect(CommandArgs& args, const CommandContext&) {
  auto paths = args.required("paths", read_text_list);
  if (!paths) return std::unexpected(paths.error());
  auto mode = args.required("mode", read_text);
  if (!mode) return std::unexpected(mode.error());
  return nlohmann::ordered_json(collect_files(*paths, *mode));
}

}  // namespace

void add_batch_commands(CommandTable& table) { table.add("collect_files", true, collect); }

}  // namespace ofd::app
