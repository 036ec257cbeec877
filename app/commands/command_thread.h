// The command thread: the CommandPort a shell calls.
//
// Calls are queued and run one at a time, in the order they arrived, on one
// thread of their own, so the window's event loop keeps turning while a
// long command runs. Each reply is called on that thread once its call has
// run. Destroying the port lets the calls already queued run, then ends the
// thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "app/commands/command_table.h"
#include "app/shell/shell.h"

namespace ofd::app {

class CommandThread final : public CommandPort {
 public:
  explicit CommandThread(std::shared_ptr<const Dispatcher> dispatcher);
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;
  ~CommandThread() override;

  void invoke(Call call, Reply reply) override;

 private:
  void main();

  std::shared_ptr<const Dispatcher> dispatcher_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<Call, Reply>> queue_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace ofd::app
