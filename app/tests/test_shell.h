// A shell for the command tests: it owns a store in a temporary folder, the
// shared state, a fake launcher and an event recorder, sends calls through
// the real command thread and waits for their answers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/command_table.h"
#include "app/commands/command_thread.h"
#include "app/commands/meta_backend.h"
#include "app/tests/app_fixtures.h"
#include "fonts/index/font_scan.h"

namespace app_test_shell {

using namespace ofd::app;

class RecordingSink : public EventSink {
 public:
  void emit(std::string_view name, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back(std::string(name) + " " + payload.dump());
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// Records what would be started; `run` answers `run_result`, `start`
// answers `start_result`.
class FakeLauncher : public ProcessLauncher {
 public:
  std::expected<int, std::string> run(const std::vector<std::string>& argv) override {
    std::lock_guard lock(mutex_);
    launched.push_back({"run", argv});
    return run_result;
  }
  std::expected<void, std::string> start(const std::vector<std::string>& argv) override {
    std::lock_guard lock(mutex_);
    launched.push_back({"start", argv});
    return start_result;
  }
  bool has_desktop() const override { return desktop; }

  struct Launch {
    std::string how;
    std::vector<std::string> argv;
    friend bool operator==(const Launch&, const Launch&) = default;
  };
  std::vector<Launch> launched;
  std::expected<int, std::string> run_result = 0;
  std::expected<void, std::string> start_result;
  bool desktop = true;

 private:
  std::mutex mutex_;
};

// Font scans are held instead of started, so a test decides whether one runs.
class HeldScans {
 public:
  HeldScans() {
    ofd::fonts::detail::set_scan_thread_starter([this](std::function<void()> body) {
      std::lock_guard lock(mutex_);
      held_.push_back(std::move(body));
    });
  }
  ~HeldScans() { ofd::fonts::detail::set_scan_thread_starter(nullptr); }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return held_.size();
  }
  void run(std::size_t i) {
    std::function<void()> body;
    {
      std::lock_guard lock(mutex_);
      body = held_.at(i);
    }
    body();
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> held_;
};

class TestShell {
 public:
  // `jobs`: the per-file job's services (null: those of this build);
  // `font_wait`: how batches and convert_file wait for the font index.
  explicit TestShell(CommandTable table = default_command_table(), bool with_state = true,
                     std::shared_ptr<const JobServices> jobs = nullptr,
                     FontWait font_wait = FontWait{}) {
    auto store = open_config_store(tmp_ / "data");
    EXPECT_TRUE(store.has_value());
    if (with_state) {
      state_ = std::make_shared<AppState>();
      state_->fonts = ofd::fonts::new_font_index();
      state_->config = std::shared_ptr<ConfigStore>(std::move(*store));
    }
    CommandContext context{state_, sink_, launcher_, new_meta_services(), std::move(jobs), font_wait};
    port_ = std::make_unique<CommandThread>(
        std::make_shared<const Dispatcher>(std::move(table), std::move(context)));
  }

  // Sends the call and waits for its answer.
  Answer call(const std::string& command, CallPayload payload) {
    auto done = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answer = done->get_future();
    port_->invoke({command, std::move(payload)}, [done](Answer a) { done->set_value(std::move(a)); });
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << command << " was not answered";
      return {};
    }
    return answer.get();
  }
  Answer call(const std::string& command, const char* args_json) {
    return call(command, CallPayload(nlohmann::json::parse(args_json)));
  }

  CommandPort& port() { return *port_; }
  AppState& state() { return *state_; }
  RecordingSink& sink() { return *sink_; }
  FakeLauncher& launcher() { return *launcher_; }
  HeldScans& scans() { return scans_; }
  const app_fixtures::TempDir& tmp() const { return tmp_; }

 private:
  app_fixtures::TempDir tmp_;
  HeldScans scans_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  std::shared_ptr<FakeLauncher> launcher_ = std::make_shared<FakeLauncher>();
  std::unique_ptr<CommandThread> port_;  // last: stopped first
};

}  // namespace app_test_shell
