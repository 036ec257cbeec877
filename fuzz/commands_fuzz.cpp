// The command layer's readers: one call (the command name on the first
// line, then its body as the bridge hands it on: JSON text, or raw bytes
// after a leading 0x00 byte) dispatched through the real command table,
// then the body and each of its members read by every argument and record
// reader the commands use (the job records, the metadata patch checks and
// decoders, the page list).
//
// The dispatcher runs with no application state and no metadata or OFD/A
// services and with a launcher that starts nothing, so a command reads its
// arguments and then stops before it would touch a file, the store or a
// process: commands that need the state are refused before they read
// anything, which is why the readers are also run on their own.
//
// Properties: every answer is JSON text, and no reader throws (the
// dispatcher's "internal error" answer); the commands' patch checks accept
// exactly what metadata editing decodes (the edit check at most that),
// so a patch accepted at the door never fails later; a job record's
// patches decode; a decoded patch written as JSON decodes back to itself;
// a page list holds only ranges 1 <= first <= last.
#include <memory>
#include <string>
#include <string_view>

#include "app/commands/command_table.h"
#include "app/commands/job_records.h"
#include "app/commands/json_reader.h"
#include "app/commands/meta_patch_check.h"
#include "convert/common/page_ranges.h"
#include "fuzz/fuzz_target.h"
#include "meta/meta_patch.h"

namespace app = ofd::app;
namespace meta = ofd::meta;

namespace {

using Json = nlohmann::json;

class NoLauncher final : public app::ProcessLauncher {
 public:
  std::expected<int, std::string> run(const std::vector<std::string>&) override { return 0; }
  std::expected<void, std::string> start(const std::vector<std::string>&) override { return {}; }
  bool has_desktop() const override { return false; }
};

const app::Dispatcher& dispatcher() {
  static const app::Dispatcher instance = [] {
    app::CommandContext context;
    context.launcher = std::make_shared<NoLauncher>();
    context.jobs = std::make_shared<app::JobServices>();
    return app::Dispatcher(app::default_command_table(), std::move(context));
  }();
  return instance;
}

// The answer to a call of `command`: JSON text, and for a command that
// exists (their names are ASCII, so the answer holds the name unchanged)
// never the dispatcher's answer to a body that threw.
void check_answer(const app::Answer& answer, const std::string& command) {
  FUZZ_CHECK(Json::accept(answer.json));
  if (answer.ok) return;
  const Json text = Json::parse(answer.json, nullptr, false);
  FUZZ_CHECK(text.is_string());
  static const app::CommandTable table = app::default_command_table();
  if (table.lookup(command) != nullptr) {
    FUZZ_CHECK(!text.get<std::string>().starts_with("命令 " + command + " 内部错误"));
  }
}

Json reparsed(const nlohmann::ordered_json& value) { return Json::parse(value.dump()); }

void check_page_list(std::string_view text) {
  const auto ranges = ofd::convert::parse_page_ranges(text);
  if (!ranges) return;
  FUZZ_CHECK(!ranges->empty());
  for (const auto& [first, last] : *ranges) FUZZ_CHECK(first >= 1 && first <= last);
}

void check_patches(const Json& value) {
  const auto spec = meta::meta_patch_spec_from_json(value);
  FUZZ_CHECK(app::check_meta_patch_spec(value).has_value() == spec.has_value());
  if (spec) {
    const auto again = meta::meta_patch_spec_from_json(reparsed(meta::meta_patch_spec_json(*spec)));
    FUZZ_CHECK(again.has_value() && *again == *spec);
    (void)meta::patch_from_spec(*spec);
  }
  const auto file = meta::meta_file_patch_from_json(value);
  FUZZ_CHECK(app::check_meta_file_patch(value).has_value() == file.has_value());
  if (file) {
    const auto again = meta::meta_file_patch_from_json(reparsed(meta::meta_file_patch_json(*file)));
    FUZZ_CHECK(again.has_value() && *again == *file);
  }
  const auto edit = meta::meta_edit_patch_from_json(value);
  if (app::check_meta_edit_patch(value)) FUZZ_CHECK(edit.has_value());
  if (edit) (void)meta::patch_from_edit(*edit);

  const auto patch = app::read_meta_patch(value);
  FUZZ_CHECK(patch.has_value() == (value.is_null() || spec.has_value()));
  (void)app::read_meta_patches(value);
}

void check_records(const Json& value) {
  if (const auto config = app::read_job_config(value)) {
    if (config->meta_patch) FUZZ_CHECK(meta::meta_patch_spec_from_json(*config->meta_patch).has_value());
    if (config->meta_patches) {
      for (const Json& item : *config->meta_patches) {
        FUZZ_CHECK(meta::meta_file_patch_from_json(item).has_value());
      }
    }
    check_page_list(config->pages);
  }
  if (const auto options = app::read_single_options(value)) check_page_list(options->pages);
  check_patches(value);
  (void)app::read_text(value);
  (void)app::read_text_list(value);
  (void)app::read_optional_text(value);
  (void)app::read_flag(value);
  (void)app::read_page_number(value);
  (void)app::read_optional_width(value);
  (void)app::read_identifier(value);
  if (value.is_string()) check_page_list(value.get_ref<const std::string&>());
}

}  // namespace

OFD_FUZZ_TARGET(commands) {
  const std::string_view text = ofd::fuzz::as_text(input);
  const std::size_t line_end = text.find('\n');
  const std::string_view name = text.substr(0, line_end);
  const std::string_view body = line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1);

  app::Call call{std::string(name), Json::object()};
  Json parsed = Json::object();
  if (!body.empty() && body.front() == '\0') {
    call.payload = app::RawBody(body.begin() + 1, body.end());
  } else if (!body.empty()) {
    parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded()) return;
    call.payload = parsed;
  }
  check_answer(dispatcher().dispatch(call), call.command);

  check_records(parsed);
  if (parsed.is_object()) {
    for (const auto& [key, member] : parsed.items()) check_records(member);
  }
}
