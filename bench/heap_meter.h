// Heap bytes in use and their peak, counted through operator new.
//
// Include this header in exactly one file of a benchmark program: it
// replaces the global allocation functions. C++ containers, and so every
// buffer and record of our libraries, allocate through them; libraries that
// call malloc themselves (zlib's few kilobytes of state) are not counted.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {

inline std::atomic<std::size_t> g_heap_in_use{0};
inline std::atomic<std::size_t> g_heap_peak{0};

inline void note_alloc(void* p) {
  if (p == nullptr) return;
  const std::size_t now = g_heap_in_use += malloc_usable_size(p);
  std::size_t peak = g_heap_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) {
  }
}

inline void note_free(void* p) {
  if (p != nullptr) g_heap_in_use -= malloc_usable_size(p);
}

// Bytes in use now.
inline std::size_t heap_in_use() {
  return g_heap_in_use.load();
}

// Starts a new peak measurement from what is in use now.
inline void reset_heap_peak() {
  g_heap_peak = g_heap_in_use.load();
}

inline std::size_t heap_peak() {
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
