// MemoCache: a per-document map from key to a value computed once.
//
// get_or_compute(key, compute):
//   - a key never asked for gets a slot marked as computing by this thread;
//     compute runs outside the lock; its value, or its error, is stored;
//   - a key whose computation runs on another thread waits for it and gets
//     the same answer;
//   - a key whose computation runs on this very thread (a value whose
//     reading needs itself) fails with Other "Recursive reference" instead
//     of waiting for itself; nothing is stored for that request;
//   - a stored error is handed out as Shared around the one stored error,
//     the first time and every time after, without computing again.
// Entries stay until clear() (which opening calls after a repair); there is
// no eviction. A computation already running when clear() is called still
// hands its answer to its waiters but is not kept.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <variant>

#include "pdf/core/error.h"

namespace ofd::pdf {

template <class Key, class Value>
class MemoCache {
 public:
  template <class Compute>
  PdfResult<Value> get_or_compute(const Key& key, Compute&& compute) {
    std::unique_lock lock(mutex_);
    auto [it, inserted] = slots_.try_emplace(key);
    if (inserted) it->second = std::make_shared<Slot>();
    std::shared_ptr<Slot> slot = it->second;
    if (!inserted) {
      if (!slot->answer && slot->computing == std::this_thread::get_id()) {
        return pdf_fail(PdfReadError::Other{"Recursive reference"});
      }
      done_.wait(lock, [&] { return slot->answer.has_value(); });
      return answer_of(*slot->answer);
    }
    slot->computing = std::this_thread::get_id();
    lock.unlock();
    PdfResult<Value> computed = compute();
    Answer answer =
        computed ? Answer(std::move(*computed)) : Answer(ErrorBox(std::move(computed.error())));
    lock.lock();
    slot->answer = std::move(answer);
    done_.notify_all();
    return answer_of(*slot->answer);
  }

  void clear() {
    std::lock_guard lock(mutex_);
    slots_.clear();
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return slots_.size();
  }

 private:
  using Answer = std::variant<Value, ErrorBox>;
  struct Slot {
    std::thread::id computing;
    std::optional<Answer> answer;
  };

  static PdfResult<Value> answer_of(const Answer& a) {
    if (const auto* v = std::get_if<Value>(&a)) return *v;
    return pdf_fail(pdf_shared(std::get<ErrorBox>(a)));
  }

  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::map<Key, std::shared_ptr<Slot>> slots_;
};

}  // namespace ofd::pdf
