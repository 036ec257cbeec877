// The command table and the dispatcher.
//
// Each command is a name, whether its body needs the shared AppState, and a
// handler that reads its arguments in the command's own order and runs the
// body. Dispatching one call:
//   1. the name is matched byte for byte; an unknown name is rejected with
//      "Command {} not found";
//   2. a body that needs the AppState is not run when none was registered;
//   3. each argument is read from the call's JSON object by its key; the
//      first that fails ends the call with
//      "invalid args `{key}` for command `{command}`: {reason}", where the
//      reason is "command {} missing required key {}", "command {} expected
//      a value for key {} but the IPC call used a bytes payload", or the
//      JSON reader's text for a value of the wrong kind;
//   4. the body runs; its result is answered as compact JSON text, its
//      error text as a rejection, unchanged.
// Arguments are all read before the body runs, so a rejected call changes
// nothing. Keys of the call that no argument uses are ignored.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/batch/batch_engine.h"
#include "app/commands/json_reader.h"
#include "app/commands/meta_services.h"
#include "app/commands/process_launcher.h"
#include "app/job/job_services.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"

namespace ofd::app {

// What bodies receive besides their arguments.
struct CommandContext {
  std::shared_ptr<AppState> state;            // null when start-up registered none
  EventHandle app;                            // events, and the handle scans are started with
  std::shared_ptr<ProcessLauncher> launcher;  // for reveal_path
  std::shared_ptr<MetaServices> meta;         // null until metadata editing is built in
  // The per-file job's services; null: production_job_services().
  std::shared_ptr<const JobServices> jobs;
  // How batches and convert_file wait for the font index in mode ofda.
  FontWait font_wait;
};

// The job services a body uses: the context's, else those of this build.
std::shared_ptr<const JobServices> job_services(const CommandContext& context);

// A body's answer: its JSON result (null for none) or its error text.
using CommandResult = std::expected<nlohmann::ordered_json, std::string>;

// The arguments of one call, read by key.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const CallPayload& payload)
      : command_(command), payload_(payload) {}

  // A required argument: a missing key is an error.
  template <typename Reader>
  auto required(std::string_view key, Reader reader) -> decltype(reader(Json())) {
    return read(key, reader, false);
  }
  // An optional argument: a missing key reads as null.
  template <typename Reader>
  auto optional(std::string_view key, Reader reader) -> decltype(reader(Json())) {
    return read(key, reader, true);
  }

 private:
  template <typename Reader>
  auto read(std::string_view key, Reader reader, bool missing_is_null)
      -> decltype(reader(Json())) {
    const Json* value = nullptr;
    if (auto failed = lookup(key, missing_is_null, value)) return std::unexpected(*failed);
    auto result = reader(value ? *value : Json());
    if (!result) return std::unexpected(wrap(key, result.error()));
    return result;
  }

  // Finds the key's value (null for a missing optional key); the wrapped
  // error when there is none to read.
  std::optional<std::string> lookup(std::string_view key, bool missing_is_null,
                                    const Json*& value) const;
  std::string wrap(std::string_view key, std::string_view reason) const;

  std::string_view command_;
  const CallPayload& payload_;
};

using CommandHandler = std::function<CommandResult(CommandArgs&, const CommandContext&)>;

class CommandTable {
 public:
  // Adds or replaces the command `name`.
  void add(std::string name, bool needs_state, CommandHandler handler);

  struct Entry {
    bool needs_state = false;
    CommandHandler handler;
  };
  const Entry* lookup(std::string_view name) const;

 private:
  std::map<std::string, Entry, std::less<>> entries_;
};

// The commands that exist so far: the small commands, the store and backup
// commands, the metadata commands, the batch commands and the single-file
// commands (conversion, preview, OFD/A check).
CommandTable default_command_table();

void add_small_commands(CommandTable& table);
void add_store_commands(CommandTable& table);
void add_meta_commands(CommandTable& table);
void add_batch_commands(CommandTable& table);
void add_file_commands(CommandTable& table);

class Dispatcher {
 public:
  Dispatcher(CommandTable table, CommandContext context)
      : table_(std::move(table)), context_(std::move(context)) {}

  // Runs one call to its end.
  Answer dispatch(const Call& call) const;

 private:
  CommandTable table_;
  CommandContext context_;
};

// Answers from results and error texts.
Answer answer_from(const CommandResult& result);

}  // namespace ofd::app
