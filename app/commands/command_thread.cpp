#include "app/commands/command_thread.h"

namespace ofd::app {

CommandThread::CommandThread(std::shared_ptr<const Dispatcher> dispatcher)
    : dispatcher_(std::move(dispatcher)), thread_([this] { main(); }) {}

CommandThread::~CommandThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void CommandThread::invoke(Call call, Reply reply) {
  {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(std::move(call), std::move(reply));
  }
  wake_.notify_one();
}

void CommandThread::main() {
  for (;;) {
    std::pair<Call, Reply> next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to run
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    Answer answer = dispatcher_->dispatch(next.first);
    // A reply that throws must not end the thread: the shell's delivery
    // failed, and the next call still gets its answer.
    try {
      if (next.second) next.second(std::move(answer));
    } catch (...) {
    }
  }
}

}  // namespace ofd::app
