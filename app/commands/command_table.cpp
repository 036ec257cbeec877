/*
 * Turns one call into one answer: the dispatcher finds the command by name, gives its handler a
 * reader over the call's payload, and turns the handler's result or error text into the reply.
 * Handlers pull their arguments through CommandArgs, whose failures come back as finished
 * rejection texts to pass on unchanged. The table is filled by the add functions first; once a
 * Dispatcher has taken it over, it is only read.
 */
#include "app/commands/command_table.h"

#include <exception>

#include <fmt/format.h>

#include "app/detail/json_text.h"

namespace ofd::app {

std::optional<std::string> CommandArgs::lookup(std::string_view key, bool missing_is_null,
                                               const Json*& value) const {
  value = nullptr;
  const Json* object = std::get_if<Json>(&payload_);
  // A bytes payload fails even for an optional key, because this test comes before missing_is_null
  // is looked at.
  if (!object)
    return wrap(key, fmt::format("command {} expected a value for key {} but the IPC call used a "
                                 "bytes payload",
                                 command_, key));
  if (object->is_object()) {
    if (const auto it = object->find(key); it != object->end()) {
      value = &*it;
      return std::nullopt;
    }
  }
  // Also reached when the payload is JSON but not an object, such as an array: every key then
  // counts as missing. value is still null here, and read() hands the reader a null Json for it.
  if (missing_is_null) return std::nullopt;
  return wrap(key, fmt::format("command {} missing required key {}", command_, key));
}

std::string CommandArgs::wrap(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

void CommandTable::add(std::string name, bool needs_state, CommandHandler handler) {
  entries_.insert_or_assign(std::move(name), Entry{needs_state, std::move(handler)});
}

const CommandTable::Entry* CommandTable::lookup(std::string_view name) const {
  const auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

CommandTable default_command_table() {
  CommandTable table;
  add_small_commands(table);
  add_store_commands(table);
  add_meta_commands(table);
  add_batch_commands(table);
  add_file_commands(table);
  return table;
}

std::shared_ptr<const JobServices> job_services(const CommandContext& context) {
  return context.jobs ? context.jobs : production_job_services();
}

Answer answer_from(const CommandResult& result) {
  if (result) {
    auto text = detail::compact_json(*result);
    if (text) return {true, std::move(*text)};
    // Recurses once at most: the new argument holds an error, so the second call goes past this
    // branch.
    return answer_from(std::unexpected(text.error()));
  }
  // An error text is ours and UTF-8; a byte that is not is shown as U+FFFD
  // rather than losing the whole message.
  return {false, Json(result.error()).dump(-1, ' ', false, Json::error_handler_t::replace)};
}

Answer Dispatcher::dispatch(const Call& call) const {
  const CommandTable::Entry* entry = table_.lookup(call.command);
  if (!entry) return answer_from(std::unexpected(fmt::format("Command {} not found", call.command)));
  if (entry->needs_state && !context_.state)
    return answer_from(std::unexpected(fmt::format(
        "state not managed for command {}: the application state was not registered",
        call.command)));
  CommandArgs args(call.command, call.payload);
  // No exception may reach the shell; a body that throws is a bug, answered
  // as an error rather than taking the command thread down.
  try {
    return answer_from(entry->handler(args, context_));
  } catch (const std::exception& e) {
    return answer_from(std::unexpected(fmt::format("命令 {} 内部错误：{}", call.command, e.what())));
  }
}

}  // namespace ofd::app
