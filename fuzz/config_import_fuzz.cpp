// The settings backup import: the input is the backup file, merged into a
// fresh store that already holds one setting and one template (the store
// lives in a folder of its own under the temporary directory, made anew
// for every input so that a run replays).
//
// Properties: an import that fails leaves the store exactly as it was; one
// that succeeds counts what it wrote, keeps what the file did not name,
// and stores every setting of the file (text as written, any other value
// as its compact JSON) and every named template with its patch, the last
// entry of a name winning; importing the store's own backup after that
// changes nothing.
#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "app/store/config_backup.h"
#include "app/store/config_store.h"
#include "base/utf8.h"
#include "fuzz/fuzz_scratch.h"
#include "fuzz/fuzz_target.h"

namespace app = ofd::app;
namespace fs = std::filesystem;

namespace {

using Json = nlohmann::json;

// What the store holds, without the template ids and creation times.
struct Content {
  std::map<std::string, std::string> settings;
  std::map<std::string, Json> templates;
  friend bool operator==(const Content&, const Content&) = default;
};

Content content_of(app::ConfigStore& store) {
  Content out;
  out.settings = store.all_settings();
  for (const app::TemplateRecord& t : store.list_templates()) out.templates[t.name] = t.patch;
  return out;
}

// What a successful import must have stored, from the file as parsed.
void check_imported(const Json& file, const app::ImportCounts& counts, const Content& before,
                    const Content& after) {
  Content expected = before;
  std::uint64_t templates = 0;
  std::uint64_t settings = 0;
  if (const auto t = file.find("templates"); t != file.end() && t->is_array()) {
    for (const Json& entry : *t) {
      if (!entry.is_object()) continue;
      const auto name = entry.find("name");
      if (name == entry.end() || !name->is_string()) continue;
      const std::string trimmed(ofd::base::trim_unicode_space(name->get_ref<const std::string&>()));
      if (trimmed.empty()) continue;
      const auto patch = entry.find("patch");
      expected.templates[trimmed] = patch == entry.end() ? Json() : *patch;
      ++templates;
    }
  }
  if (const auto s = file.find("settings"); s != file.end() && s->is_object()) {
    for (const auto& [key, value] : s->items()) {
      // The file parsed, so its strings are UTF-8 and the compact text is there.
      expected.settings[key] = value.is_string() ? value.get<std::string>() : value.dump();
      ++settings;
    }
  }
  FUZZ_CHECK(counts.templates == templates && counts.settings == settings);
  FUZZ_CHECK(after == expected);
}

}  // namespace

OFD_FUZZ_TARGET(config_import) {
  const ofd::fuzz::Scratch& scratch = ofd::fuzz::Scratch::get();
  const fs::path& folder = scratch.folder();
  std::error_code ec;
  for (const char* name : {"config.db", "config.db-journal", "config.db-wal", "config.db-shm"}) {
    fs::remove(folder / name, ec);
  }
  const fs::path backup = scratch.write("backup.json", ofd::fuzz::as_text(input));

  auto store = app::open_config_store(folder);
  FUZZ_CHECK(store.has_value());
  app::ConfigStore& config = **store;
  FUZZ_CHECK(config.set_setting("theme", "dark").has_value());
  FUZZ_CHECK(config.save_template("kept", Json{{"title", "t"}}).has_value());
  const Content before = content_of(config);

  const auto counts = app::import_config(config, backup);
  const Content after = content_of(config);
  if (!counts) {
    FUZZ_CHECK(after == before);
    return;
  }
  const Json file = Json::parse(ofd::fuzz::as_text(input), nullptr, false);
  FUZZ_CHECK(file.is_object());
  check_imported(file, *counts, before, after);

  const std::vector<app::TemplateRecord> listed = config.list_templates();
  (void)scratch.write("backup.json", config_backup_json(config).dump(2));
  FUZZ_CHECK(app::import_config(config, backup).has_value());
  FUZZ_CHECK(content_of(config) == after && config.list_templates() == listed);
}
