#!/usr/bin/env bash
# Installs what the build needs, builds everything once and runs every test.
# By default (and in CI, CI=true, where warnings are errors) that one build is
# the one with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/):
# it compiles the libraries, the tests, the fuzz replay and the benchmarks
# (built so they keep compiling, not run) and runs every test and the replay.
# Before it, the program alone is compiled optimised (build-release/), where
# the compiler's optimised-build warnings show.
# A second, optimised build of the same tests would double CI's time on two
# cores and find nothing the sanitizers miss; scripts/run.sh still builds the
# optimised tool.
#   OFD_TEST_PLAIN=1  one normal RelWithDebInfo build (build/) instead, for
#                     quicker local runs (OFD_SKIP_ASAN=1 means the same)
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc)
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

# Each library is compiled as one translation unit and the test files in
# batches of 32, which takes about a fifth less CPU time than the default
# batches (scripts/build-time.sh measures it); day-to-day builds keep the
# smaller ones, so that an edit recompiles less.
run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DOFD_WERROR=$werror -DOFD_LIB_UNITY_BATCH=0 -DOFD_TEST_UNITY_BATCH=32 "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
}

# The program as scripts/run.sh builds it (Release, no tests, each library
# one translation unit): optimisation brings warnings of its own (array
# bounds, overlapping copies after inlining) that the sanitizer build at -O1
# never shows, so CI compiles it too, with warnings as errors. Only the
# program and its libraries: about 8 CPU minutes, four on CI's two cores.
if [ "${OFD_TEST_PLAIN:-${OFD_SKIP_ASAN:-}}" != "1" ]; then
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOFD_BUILD_TESTS=OFF \
    -DOFD_BUILD_BENCH=OFF -DOFD_WERROR=$werror -DOFD_LIB_UNITY_BATCH=0
  cmake --build build-release --target orvaneofd -j "$jobs"
fi

if [ "${OFD_TEST_PLAIN:-${OFD_SKIP_ASAN:-}}" = "1" ]; then
  # Line tables only (-g1): backtraces and profiles keep file and line, and
  # the build skips the full debug information, a quarter of its compile time.
  run_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
else
  # -O1 with line tables: the sanitizers still name functions and lines in
  # their reports, and the build and the tests stay well inside CI's time.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_build build-asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
      -DOFD_SANITIZE=ON
fi
