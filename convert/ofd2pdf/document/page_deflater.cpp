/*
 * Compresses page content through a bounded queue served by worker threads, or directly in the
 * caller when there are none. One mutex guards the queue, the busy count, the stop flag and the
 * first failure; compression itself runs outside it. The caller adds pages, then calls finish
 * before using the slots.
 */
#include "convert/ofd2pdf/document/page_deflater.h"

#include <algorithm>
#include <utility>

#include "base/parallel_for.h"
#include "convert/ofd2pdf/limits.h"
#include "convert/ofd2pdf/writer/pdf_deflate.h"

namespace ofd::ofd2pdf {

PageDeflater::PageDeflater(unsigned workers)
    : max_queued_(std::size_t{workers} * kPagesInFlightPerThread) {
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

PageDeflater::~PageDeflater() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // A job already taken still runs to its end and writes its slot, so slots must outlive the
    // join below.
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

unsigned PageDeflater::default_workers() {
  return std::min({kMaxDeflateThreads, base::loop_thread_limit(), base::usable_processors()}) - 1;
}

void PageDeflater::add(std::string content, std::vector<std::uint8_t>* slot) {
  if (threads_.empty()) {
    *slot = deflate_zlib(content, DeflateLevel::Content);
    return;
  }
  std::unique_lock lock(mutex_);
  // A failure also ends the wait, so the caller is not held back by a full queue.
  room_.wait(lock, [&] { return queue_.size() < max_queued_ || failure_; });
  if (failure_) return;  // finish() reports it
  queue_.push_back(Job{std::move(content), slot});
  lock.unlock();
  wake_.notify_one();
}

void PageDeflater::finish() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough, since a job taken from it may still be compressing.
  room_.wait(lock, [&] { return (queue_.empty() && busy_ == 0) || failure_; });
  if (failure_) std::rethrow_exception(failure_);
}

void PageDeflater::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    // Counted under the same lock as the removal, so finish cannot see an empty queue and no busy
    // worker while this job is pending.
    ++busy_;
    lock.unlock();
    room_.notify_one();
    std::exception_ptr failed;
    try {
      *job.slot = deflate_zlib(job.content, DeflateLevel::Content);
    } catch (...) {
      // An exception leaving a thread's function would end the process, so it is carried to finish
      // instead.
      failed = std::current_exception();
    }
    // Frees the page's content before the lock is taken again.
    job = Job{};
    lock.lock();
    --busy_;
    if (failed && !failure_) failure_ = failed;
    room_.notify_all();
  }
}

}  // namespace ofd::ofd2pdf
