#!/usr/bin/env bash
# Compares the pictures of other producers' OFD packages with those of the
# same packages written again by our writer, every part it can make made by
# it (testsupport/package_rewrite.h), to show that what the writer emits
# draws as what was read.
#
# usage: scripts/compare_rewrite_pixels.sh BUILD [OUT_DIR]
#
# BUILD is a build folder holding testsupport/ofd_forms_pixels. For every
# package of the corpus's ofd/ folder (OFD_CORPUS_DIR, else
# /work/shared/corpus), sorted by name: the package is rewritten; both are
# drawn by our renderer at 72 dpi, and both are converted to PDF by the same
# build and drawn by pdftoppm at 72 dpi. One line per page (the first PAGES
# pages, 2 by default):
#
#   file page  preview: worst W over N  pdftoppm: worst W over N
#
# where W is the largest difference of one channel between the two pictures
# and N the number of channel values that differ by more than one level
# ("-" when a step failed for either package). The last lines sum up: the
# pages compared, the worst difference of each kind and the pages over one
# level. A package that does not rewrite is named with the reason.
set -euo pipefail

build=${1:?build folder}
out=${2:-$(mktemp -d)}
corpus=${OFD_CORPUS_DIR:-/work/shared/corpus}
pages=${PAGES:-2}
tool="$build/testsupport/ofd_forms_pixels"
[ -x "$tool" ] || { echo "missing $tool" >&2; exit 2; }
command -v pdftoppm >/dev/null || { echo "pdftoppm is needed" >&2; exit 2; }
mkdir -p "$out"

. "$(dirname "$0")/pixels_common.sh"
diff_of() { pixels_diff "$tool" "$@"; }

report="$out/rewrite_report.txt"
: >"$report"
while IFS= read -r ofd; do
  name=$(basename "$ofd" .ofd)
  dir="$out/rewrite-$name"
  mkdir -p "$dir"
  cp "$ofd" "$dir/read.ofd"
  if ! reason=$(timeout 300 "$tool" rewrite "$dir/read.ofd" "$dir/written.ofd" 2>&1); then
    echo "$name: not rewritten: $reason" >>"$report"
    continue
  fi
  for side in read written; do
    timeout 300 "$tool" ofd2pdf "$dir/$side.ofd" "$dir/$side.pdf" 2>/dev/null || rm -f "$dir/$side.pdf"
  done
  for ((p = 1; p <= pages; p++)); do
    for side in read written; do pixels_draw "$tool" "$dir" "$side" "$p"; done
    # A page that neither package has is past the document's end.
    [ -s "$dir/read-preview-$p.ppm" ] || [ -s "$dir/written-preview-$p.ppm" ] || continue
    echo "$name $p  preview: $(diff_of "$dir/read-preview-$p.ppm" "$dir/written-preview-$p.ppm")" \
         " pdftoppm: $(diff_of "$dir/read-$p.ppm" "$dir/written-$p.ppm")" >>"$report"
  done
done < <(find "$corpus/ofd" -maxdepth 1 -name '*.ofd' | LC_ALL=C sort)

cat "$report"
echo "pages compared: $(grep -c ' preview: ' "$report"), packages not rewritten: $(grep -c ' not rewritten: ' "$report")"
pixels_summary "$report" preview pdftoppm
