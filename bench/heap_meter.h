// Heap bytes in use and their peak, counted through operator new.
//
// Include this header in exactly one file of a benchmark program: it
// replaces the global allocation functions. C++ containers, and so every
// buffer and record of our libraries, allocate through them; libraries that
// call malloc themselves (zlib's few kilobytes of state) are not counted.
//
// Every allocation updates one shared counter, which threads allocating at
// once fight over. A program whose peaks are tens of megabytes and which
// allocates on several threads may define BENCH_HEAP_BATCH_BYTES (say
// 65536) before including this: each thread then adds its allocations to
// the shared counter once they differ by that many bytes from what it
// added (and when the thread ends, and before a measurement starts or is
// read on the calling thread), so the counts are exact to within that many
// bytes per thread.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {

alignas(64) inline std::atomic<std::size_t> g_heap_in_use{0};
alignas(64) inline std::atomic<std::size_t> g_heap_peak{0};

inline void add_heap_bytes(std::size_t delta) {  // modulo 2^64: negative deltas wrap
  const std::size_t now = g_heap_in_use += delta;
  std::size_t peak = g_heap_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) {
  }
}

#ifdef BENCH_HEAP_BATCH_BYTES
// This thread's bytes not yet added to the shared counter.
struct ThreadHeapDelta {
  long long bytes = 0;
  void flush() {
    add_heap_bytes(static_cast<std::size_t>(bytes));
    bytes = 0;
  }
  ~ThreadHeapDelta() { flush(); }
};
inline thread_local ThreadHeapDelta t_heap_delta;

inline void note_alloc(void* p) {
  if (p == nullptr) return;
  t_heap_delta.bytes += static_cast<long long>(malloc_usable_size(p));
  if (t_heap_delta.bytes >= BENCH_HEAP_BATCH_BYTES) t_heap_delta.flush();
}

inline void note_free(void* p) {
  if (p == nullptr) return;
  t_heap_delta.bytes -= static_cast<long long>(malloc_usable_size(p));
  if (t_heap_delta.bytes <= -BENCH_HEAP_BATCH_BYTES) t_heap_delta.flush();
}

inline void flush_heap_delta() {
  t_heap_delta.flush();
}
#else
inline void note_alloc(void* p) {
  if (p != nullptr) add_heap_bytes(malloc_usable_size(p));
}

inline void note_free(void* p) {
  if (p != nullptr) g_heap_in_use -= malloc_usable_size(p);
}

inline void flush_heap_delta() {}
#endif

// Bytes in use now.
inline std::size_t heap_in_use() {
  flush_heap_delta();
  return g_heap_in_use.load();
}

// Starts a new peak measurement from what is in use now.
inline void reset_heap_peak() {
  flush_heap_delta();
  g_heap_peak = g_heap_in_use.load();
}

inline std::size_t heap_peak() {
  flush_heap_delta();
  return g_heap_peak.load();
}

}  // namespace bench

// GCC sees the malloc inside operator new and the free inside operator
// delete once both are inlined and takes them for a mismatched pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  bench::note_alloc(p);
  return p;
}
void* operator new[](std::size_t n) {
  return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  void* p = std::malloc(n ? n : 1);
  bench::note_alloc(p);
  return p;
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
  return operator new(n, t);
}
void operator delete(void* p) noexcept {
  bench::note_free(p);
  std::free(p);
}
void operator delete[](void* p) noexcept {
  operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  operator delete(p);
}

#pragma GCC diagnostic pop
