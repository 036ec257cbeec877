// PageDeflater: compresses drawn pages' content on a few threads of its own
// while the calling thread draws the next pages.
//
// A short document's pages are drawn one after another on the calling
// thread (the shared resource registry hands out names in drawing order), and
// compressing a page's content costs about three times its drawing. So the
// content of each drawn page is handed here and compressed by one of at
// most kMaxDeflateThreads - 1 workers; the result lands in the slot the
// caller named, so the written file is the same whichever thread
// compressed which page, and the same as with no worker at all.
//
// Memory stays bounded: at most kPagesInFlightPerThread pages per worker
// wait uncompressed; `add` waits while that many are queued. With one
// hardware thread there is no worker and `add` compresses at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ofd::ofd2pdf {

class PageDeflater {
 public:
  // `workers` threads (0: compress on the calling thread).
  explicit PageDeflater(unsigned workers);
  // Stops the workers; content still queued is dropped (the conversion
  // failed or finished).
  ~PageDeflater();
  PageDeflater(const PageDeflater&) = delete;
  PageDeflater& operator=(const PageDeflater&) = delete;

  // Compresses `content` (deflate_zlib at the content level) into `*slot`
  // some time before `finish` returns. `slot` must stay valid and untouched
  // until then.
  void add(std::string content, std::vector<std::uint8_t>* slot);

  // Waits until everything added is compressed. A failure of a worker
  // (std::bad_alloc) is thrown here, on the calling thread.
  void finish();

  // The workers for this machine: one less than min(kMaxDeflateThreads,
  // the process's loop thread limit (base/parallel_for.h),
  // hardware threads), the calling thread being the other.
  static unsigned default_workers();

 private:
  struct Job {
    std::string content;
    std::vector<std::uint8_t>* slot = nullptr;
  };

  void work();

  std::mutex mutex_;
  std::condition_variable wake_;   // a job is queued, or the deflater stops
  std::condition_variable room_;   // a job was taken, or one finished
  std::deque<Job> queue_;
  std::size_t busy_ = 0;           // jobs taken and not yet done
  std::size_t max_queued_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;  // last: started once everything above exists
};

}  // namespace ofd::ofd2pdf
