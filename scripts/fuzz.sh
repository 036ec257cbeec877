#!/usr/bin/env bash
# Runs one fuzz harness (fuzz/<target>_fuzz.cpp) with libFuzzer for a while.
#
#   scripts/fuzz.sh TARGET [SECONDS]      (default 60 seconds)
#   scripts/fuzz.sh --list
#
# Installs clang 16 through install-deps.sh --fuzz, builds the harness with
# ASan and UBSan in build-fuzz/, and runs it with one job from its saved
# inputs (fuzz/inputs/TARGET/, read only) and from matching files of the
# sample corpus (OFD_CORPUS_DIR, default ../shared/corpus). What the run
# learns stays in build-fuzz/corpus/TARGET/; a failing input is written to
# build-fuzz/artifacts/TARGET/. Minimise it with
#   build-fuzz/fuzz/fuzz_TARGET -minimize_crash=1 -runs=10000 FILE
# and save it under fuzz/inputs/TARGET/ so the replay in ctest keeps it.
# Extra arguments after SECONDS go to libFuzzer unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--list" ]; then
  ls fuzz/*_fuzz.cpp | sed 's|fuzz/||; s|_fuzz.cpp||'
  exit 0
fi
target=${1:?usage: scripts/fuzz.sh TARGET [SECONDS] [libFuzzer flags...]}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
if [ ! -f "fuzz/${target}_fuzz.cpp" ]; then
  echo "fuzz.sh: no harness fuzz/${target}_fuzz.cpp (scripts/fuzz.sh --list)" >&2
  exit 2
fi

./scripts/install-deps.sh --fuzz

build=build-fuzz
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DOFD_FUZZ=ON -DOFD_BUILD_TESTS=OFF -DOFD_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --target "fuzz_${target}" -j "${OFD_FUZZ_BUILD_JOBS:-3}"

# Seeds from the sample corpus: whole files, or parts unpacked from the
# OFD packages, by what the target reads.
corpus_dir=${OFD_CORPUS_DIR:-../shared/corpus}
seeds="$build/seeds/$target"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/corpus/$target" "$build/artifacts/$target"
unpack() {  # unpack PATTERN...: matching parts of every corpus package
  local n=0
  for f in "$corpus_dir"/ofd/*.ofd; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    unzip -qq -o -j "$f" "$@" -d "$seeds/$n" 2>/dev/null || true
  done
}
case "$target" in
  zip | package | render | ofda | sign_verify) cp "$corpus_dir"/ofd/*.ofd "$seeds"/ 2>/dev/null || true ;;
  sign_der | sign_seal | sign_cms | sign_cert | sign_crl)  # signature values and what they nest
    unpack '*SignedValue.dat'
    values=$(find "$seeds" -type f)
    [ -z "$values" ] || /usr/bin/python3 fuzz/corpus_elements.py "$seeds/elements" $values ;;
  pdf_function)  # small sample PDFs with functions, objects and streams written plainly
    n=0
    for f in $(find "$corpus_dir/pdf" -name '*.pdf' -size -64k | sort); do
      n=$((n + 1))
      qpdf --object-streams=disable --stream-data=uncompress "$f" "$seeds/$n" 2>/dev/null || true
      grep -qa FunctionType "$seeds/$n" 2>/dev/null || rm -f "$seeds/$n"
    done ;;
  xml) unpack '*.xml' ;;
  jbig2) cp "$corpus_dir"/jbig2/*.jb2 "$seeds"/ 2>/dev/null || true ;;
  image) unpack '*.png' '*.jpg' '*.jpeg' '*.bmp' '*.gif' '*.tif' '*.tiff' ;;
  sfnt | subset) unpack '*.ttf' '*.otf' '*.ttc' ;;
  program_fit)  # the fonts of the packages behind a first byte that asks for a scaling
    unpack '*.ttf' '*.otf'
    for f in $(find "$seeds" -type f); do { printf '\001'; cat "$f"; } > "$f.fit" && rm "$f"; done ;;
  pdf_object | pdf_cmap | pdf_file | pdf2ofd) find "$corpus_dir/pdf" -name '*.pdf' -size -64k -exec cp {} "$seeds"/ \; ;;
  pdf_content)  # the decoded first content stream of each small sample PDF
    n=0
    for f in $(find "$corpus_dir/pdf" -name '*.pdf' -size -256k | sort); do
      id=$(qpdf --show-pages "$f" 2>/dev/null | awk '/content:/ { getline; print $1; exit }') || true
      [ -n "$id" ] || continue
      n=$((n + 1))
      qpdf --show-object="$id" --filtered-stream-data "$f" >"$seeds/$n" 2>/dev/null || rm -f "$seeds/$n"
    done ;;
esac

# Inputs up to 64 KiB; whole packages up to 256 KiB, so that most sample
# packages are seeds whole rather than cut short. Reading functions prints
# every function of a kind it cannot evaluate: that output is dropped.
max_len=65536
extra=()
case "$target" in
  package | ofda | sign_verify) max_len=262144 ;;
  pdf_function) extra=(-close_fd_mask=2) ;;
  # A page with blend modes is flattened by drawing it offscreen, up to the
  # converter's own budgets: a sample page takes seconds, and under the
  # sanitizers some tens of them, with no fault.
  pdf2ofd) extra=(-timeout=60) ;;
esac

# One job, one worker: libFuzzer then writes the job's output to fuzz-0.log
# in the folder it runs in, which is the target's log folder here; the
# log is shown when the run ends.
root=$(pwd)
logs="$build/logs/$target"
mkdir -p "$logs"
rm -f "$logs/fuzz-0.log"
status=0
(
  cd "$logs"
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$root/$build/fuzz/fuzz_${target}" -max_total_time="$seconds" -jobs=1 -workers=1 \
    -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$root/$build/artifacts/$target/" "${extra[@]}" "$@" \
    "$root/$build/corpus/$target" "$root/fuzz/inputs/$target" "$root/$seeds"
) || status=$?
cat "$logs/fuzz-0.log"
ls "$build/artifacts/$target"/* 2>/dev/null && status=1
exit $status
