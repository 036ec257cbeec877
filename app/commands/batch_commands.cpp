// collect_files: the input files of a mode from picked or dropped paths;
// start_batch and cancel_batch: the batch engine (batch/batch_engine.h)
// over the per-file job.
#include "app/batch/batch_engine.h"
#include "app/batch/file_collection.h"
#include "app/commands/command_table.h"
#include "app/commands/job_records.h"
#include "app/job/process_file.h"
#include "base/utf8.h"

namespace ofd::app {
namespace {

CommandResult collect(CommandArgs& args, const CommandContext&) {
  auto paths = args.required("paths", read_text_list);
  if (!paths) return std::unexpected(paths.error());
  auto mode = args.required("mode", read_text);
  if (!mode) return std::unexpected(mode.error());
  // A name that is not UTF-8 (GBK names from unpacked archives) cannot
  // travel as text: it is listed as an entry of its own with the reason and
  // its name made readable, and the folder's other files come as usual.
  nlohmann::ordered_json found = nlohmann::ordered_json::array();
  for (std::string& file : collect_files(*paths, *mode)) {
    if (base::is_valid_utf8(file)) {
      found.push_back(std::move(file));
    } else {
      found.push_back({{"file", base::utf8_lossy(file)}, {"error", kUnreadableFileName}});
    }
  }
  return found;
}

CommandResult start(CommandArgs& args, const CommandContext& ctx) {
  auto config = args.required("cfg", read_job_config);
  if (!config) return std::unexpected(config.error());
  // The worker outlives the call: it keeps the services alive with it.
  std::shared_ptr<const JobServices> services = job_services(ctx);
  FileJob job = [services](const std::string& input, const std::string& output,
                           const JobConfig& file_job, JobMode mode,
                           const fonts::SystemFontIndex* font_index) {
    return process_file(input, output, file_job, mode, font_index, *services);
  };
  auto job_id = start_batch(BatchStart{ctx.state, ctx.app, std::move(job), ctx.font_wait},
                            std::move(*config));
  if (!job_id) return std::unexpected(job_id.error());
  return nlohmann::ordered_json(*job_id);
}

CommandResult cancel(CommandArgs& args, const CommandContext& ctx) {
  auto job_id = args.required("jobId", read_text);
  if (!job_id) return std::unexpected(job_id.error());
  if (auto done = cancel_batch(*ctx.state, *job_id); !done) return std::unexpected(done.error());
  return nullptr;
}

}  // namespace

void add_batch_commands(CommandTable& table) {
  table.add("collect_files", true, collect);
  table.add("start_batch", true, start);
  table.add("cancel_batch", true, cancel);
}

}  // namespace ofd::app
