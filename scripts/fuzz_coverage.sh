#!/usr/bin/env bash
# The edges a fuzz harness reaches in the code it is for: runs the harness
# that scripts/fuzz.sh built once over what its runs learnt and its saved
# inputs (no mutation), with libFuzzer's coverage listing, and sums per
# source folder (or file, named without its extension) the edges of the
# functions defined there: covered / all.
#
#   scripts/fuzz_coverage.sh TARGET PLACE...
#   e.g. scripts/fuzz_coverage.sh pdf_function pdf/function pdf/object/function_dict
#
# Symbols come through llvm-symbolizer, or addr2line when it is not
# installed.
# Functions compiled into the harness but never called count with all
# their edges uncovered; code the linker left out does not count.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz_coverage.sh TARGET PLACE...}
shift
[ $# -gt 0 ] || { echo "fuzz_coverage.sh: name at least one source folder or file" >&2; exit 2; }
program=build-fuzz/fuzz/fuzz_${target}
[ -x "$program" ] || { echo "fuzz_coverage.sh: build it first (scripts/fuzz.sh $target)" >&2; exit 2; }
corpus=build-fuzz/corpus/$target
mkdir -p "$corpus"
listing=$(mktemp)
if command -v llvm-symbolizer >/dev/null; then
  symbolizer=":external_symbolizer_path=$(readlink -f "$(command -v llvm-symbolizer)")"
else
  symbolizer=":allow_addr2line=1:external_symbolizer_path=$(command -v addr2line)"
fi
ASAN_OPTIONS="detect_leaks=0$symbolizer" "$program" -runs=0 -print_coverage=1 -close_fd_mask=1 \
  "$corpus" "fuzz/inputs/$target" >/dev/null 2>"$listing" || true
# addr2line gives the functions of the first file of each unity batch the
# batch's own name: map each batch back to the file it includes first.
firsts=$(mktemp)
trap 'rm -f "$listing" "$firsts"' EXIT
find build-fuzz -path '*/Unity/unity_*.cxx' | while read -r batch; do
  first=$(grep -m1 '^#include' "$batch" | sed 's/^#include "\(.*\)"/\1/')
  echo "${batch#build-fuzz/} $first"
done >"$firsts"
for place in "$@"; do
  awk -v place="/$place" '
    FNR == NR { first[$1] = $2; next }
    /^(COVERED|UNCOVERED)_FUNC:/ {
      file = $NF
      if (match(file, /[^ ]*\/Unity\/unity_[0-9]+_cxx\.cxx/)) {
        for (batch in first) if (index(file, batch)) { file = first[batch]; break }
      }
      if (!index(file, place "/") && !index(file, place ".")) next
      for (i = 1; i <= NF; i++) if ($i == "edges:") { split($(i + 1), e, "/"); hit += e[1]; all += e[2] }
    }
    END { printf "%s: %d of %d edges\n", substr(place, 2), hit, all }' "$firsts" "$listing"
done
