// Transparent huge pages for large buffers about to be written.
//
// A page fault costs a few hundred nanoseconds on bare hardware and several
// microseconds in some virtual machines, where writing 16 MB fresh in small
// pages (four thousand faults) costs more than what is written there. A
// buffer's whole 2 MiB blocks can ask the system for huge pages instead,
// one fault each. Only a hint: where the system keeps small pages (huge
// pages off, or none free) nothing changes but the speed.
#pragma once

#include <cstddef>

namespace ofd::base {

// Huge pages are this large and start on multiples of it (x86-64, arm64
// with 4 KiB pages).
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Asks for huge pages under the whole kHugePageBytes blocks of
// [data, data + size), when the buffer spans at least two of them (below
// that, rounding to whole blocks leaves next to nothing). Pages already
// touched keep their size.
void hint_huge_pages(const void* data, std::size_t size);

}  // namespace ofd::base
