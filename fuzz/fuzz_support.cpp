// What every harness shares: the failure report (both builds).
#include "fuzz/fuzz_target.h"

#include <cstdio>
#include <cstdlib>

namespace ofd::fuzz {

void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz property failed: %s (%s:%d)\n", what, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace ofd::fuzz
