#!/usr/bin/env bash
# Measures what the README's test command costs to compile: a clean build of
# CI's configuration (the sanitizer build of scripts/test.sh, benchmarks
# included) in build-time/ with ccache off, then its CPU time (user +
# system, the figure that does not depend on what else the machine runs) and
# the heaviest steps. Pin it to two cores to see CI's case:
#   taskset -c 0,1 ./scripts/build-time.sh
#   OFD_TIME_PLAIN=1 ./scripts/build-time.sh   # the normal configuration
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-time
rm -rf "$dir"
if [ "${OFD_TIME_PLAIN:-}" = "1" ]; then
  cmake -S . -B "$dir" -G Ninja -DOFD_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" > /dev/null
else
  cmake -S . -B "$dir" -G Ninja -DOFD_WERROR=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
    -DOFD_SANITIZE=ON -DOFD_LIB_UNITY_BATCH=0 -DOFD_TEST_UNITY_BATCH=32 > /dev/null
fi
start=$(date +%s)
CCACHE_DISABLE=1 /usr/bin/time -f "%U %S" -o "$dir/cpu.txt" cmake --build "$dir" -j "$(nproc)" > "$dir/build.log"
read -r user sys < "$dir/cpu.txt"
echo "wall $(( $(date +%s) - start )) s, CPU $(awk -v u="$user" -v s="$sys" 'BEGIN {printf "%.1f", (u + s) / 60}') min"
echo "heaviest steps (s):"
awk 'NR > 1 {printf "%8.1f  %s\n", ($2 - $1) / 1000, $4}' "$dir/.ninja_log" | sort -rn | head -15
