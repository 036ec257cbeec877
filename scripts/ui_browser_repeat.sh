#!/usr/bin/env bash
# Runs the whole browser test of the front end (the ctest test ui_browser)
# N times in a row on two cores, while the sanitizer build's corpus tests run
# beside it on the same two cores as the README's test command runs them on
# a two-core machine (ctest -j 2, the sanitizers' options of scripts/test.sh).
# The page's races show on a busy machine; this is how to look for them on
# purpose. Not run by CI: it costs the time of N runs.
#
#   scripts/ui_browser_repeat.sh [N] [BUILD] [CORES]
#
# N runs (10), BUILD a sanitizer build with its tests built (build-asan),
# CORES the cores both are pinned to (0,1). The corpus tests start again
# whenever they end, so that every run has them beside it. Each run's output
# is kept in BUILD/ui-repeat/; the last line reads "N passed, M failed".
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-10}
build=${2:-build-asan}
cores=${3:-0,1}
if ! ctest --test-dir "$build" -N -R '^ui_browser$' | grep -q 'ui_browser'; then
  echo "no ui_browser test in $build (build it with the tests first)" >&2
  exit 2
fi
if ! ctest --test-dir "$build" -N -L corpus | grep -q 'Total Tests: [1-9]'; then
  echo "no corpus tests in $build (a full build with the tests is needed)" >&2
  exit 2
fi

logs=$build/ui-repeat
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1

# The load in a process group of its own, so that it ends with this script.
set -m
(
  round=0
  while :; do
    round=$((round + 1))
    taskset -c "$cores" ctest --test-dir "$build" -L corpus -j 2 --timeout 600 \
      > "$logs/corpus-$round.log" 2>&1 || true
  done
) &
load=$!
set +m
trap 'kill -TERM -- -"$load" 2>/dev/null || true; wait "$load" 2>/dev/null || true' EXIT

passed=0
failed=0
for run in $(seq 1 "$runs"); do
  log=$logs/ui-$run.log
  started=$(date +%s)
  if taskset -c "$cores" ctest --test-dir "$build" -R '^ui_browser$' -V --timeout 600 \
      > "$log" 2>&1; then
    passed=$((passed + 1))
    verdict=passed
  else
    failed=$((failed + 1))
    verdict=FAILED
  fi
  cases=$(grep -Eo '[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1 || true)
  echo "run $run: $verdict in $(( $(date +%s) - started )) s (cases: ${cases:-none counted}; $log)"
  grep -E '^[0-9]+: FAIL ' "$log" || true
done
echo "corpus rounds beside it: $(ls "$logs"/corpus-*.log | wc -l)"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
