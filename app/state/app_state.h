// The state every command shares: one instance per process, created by
// start-up and kept until the process ends.
//
// `config` is the one connection to the settings store; the store carries
// its own lock, which is the only lock around it (each store operation holds
// it for its whole length, the configuration import for its transaction).
// `job` is the running batch: tested and set by the command that starts a
// batch, read by the one that cancels it, cleared by the batch worker, each
// holding the slot's mutex only for that. The cancel flag is shared with the
// worker, which reads it without the mutex before each file.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/store/config_store.h"
#include "fonts/index/font_index.h"

namespace ofd::app {

// The application's version, as get_startup and the window report it.
inline constexpr std::string_view kAppVersion = "0.4.0";

struct CurrentJob {
  std::string job_id;  // UUID version 4, 36-character hyphenated form
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

struct JobSlot {
  std::mutex mutex;
  std::optional<CurrentJob> current;  // empty while no batch runs
};

struct AppState {
  std::shared_ptr<fonts::FontIndex> fonts;
  std::shared_ptr<ConfigStore> config;
  JobSlot job;
};

}  // namespace ofd::app
