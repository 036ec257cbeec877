#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test:
# first a normal build (build/), then one with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/). Warnings are errors when CI=true.
#   OFD_SKIP_ASAN=1  skip the sanitizer build (quicker local runs)
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc)
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DOFD_WERROR=$werror "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
}

# Line tables only (-g1): backtraces and profiles keep file and line, and the
# build skips the full debug information, a quarter of its compile time.
run_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
if [ "${OFD_SKIP_ASAN:-}" != "1" ]; then
  # Benchmarks are not run under the sanitizers, so they are not built there.
  # -O1 with minimal debug information: the sanitizers still name functions,
  # and the build and the tests stay well inside CI's time.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_build build-asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
      -DOFD_SANITIZE=ON -DOFD_BUILD_BENCH=OFF
fi
