/*
 * Reads the process's resident page count from the kernel and converts it to MiB.
 */
#include "app/detail/process_memory.h"

#include <unistd.h>

#include <cstdio>

namespace ofd::app::detail {

double process_memory_mb() {
  // /proc/self/statm: total and resident size in pages.
  std::FILE* f = std::fopen("/proc/self/statm", "re");
  if (!f) return 0;
  unsigned long long total = 0;
  unsigned long long resident = 0;
  const int read = std::fscanf(f, "%llu %llu", &total, &resident);
  std::fclose(f);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (read != 2 || page <= 0) return 0;
  // With pages of 4096 bytes, 25600 resident pages give 100.0.
  return static_cast<double>(resident) * static_cast<double>(page) / 1024.0 / 1024.0;
}

}  // namespace ofd::app::detail
