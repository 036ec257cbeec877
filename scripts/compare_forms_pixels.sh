#!/usr/bin/env bash
# Compares the pictures of PDF to OFD outputs made by two builds, to show
# that a change of written forms leaves the pictures alone.
#
# usage: scripts/compare_forms_pixels.sh BEFORE_BUILD AFTER_BUILD [OUT_DIR]
#
# BEFORE_BUILD and AFTER_BUILD are build folders that hold
# testsupport/ofd_forms_pixels (for instance one of main and one of a
# branch). For every 8th PDF of the corpus's pdf/ and producers/ folders
# (sorted by name; OFD_CORPUS_DIR, else /work/shared/corpus), the first two
# pages are converted to OFD by each build; both OFDs are then converted to
# PDF by the AFTER build and drawn by pdftoppm at 72 dpi, and drawn by the
# AFTER build's renderer at 72 dpi. One line per page:
#
#   file page  pdftoppm: worst W over N  preview: worst W over N
#
# where W is the largest difference of one channel between the two
# pictures and N the number of channel values that differ by more than one
# level ("-" when a step failed for either output). The last lines sum up:
# the pages compared and the worst difference of each kind, and the pages
# over one level. Set EVERY to sample otherwise, PAGES for other pages.
#
# Then every package of the corpus's ofd/ folder (other producers' files):
# its first pages drawn by the BEFORE build against the AFTER build's
# drawing, one line per page:
#
#   ofd:file page  as read: worst W over N
set -euo pipefail

before=${1:?before build folder}
after=${2:?after build folder}
out=${3:-$(mktemp -d)}
corpus=${OFD_CORPUS_DIR:-/work/shared/corpus}
every=${EVERY:-8}
pages=${PAGES:-2}
tool_before="$before/testsupport/ofd_forms_pixels"
tool_after="$after/testsupport/ofd_forms_pixels"
for t in "$tool_before" "$tool_after"; do
  [ -x "$t" ] || { echo "missing $t" >&2; exit 2; }
done
command -v pdftoppm >/dev/null || { echo "pdftoppm is needed" >&2; exit 2; }
mkdir -p "$out"

# The sample, in a fixed order.
mapfile -t files < <(for folder in pdf producers; do
  find "$corpus/$folder" -maxdepth 1 -name '*.pdf' | LC_ALL=C sort | awk -v n="$every" '(NR - 1) % n == 0'
done)

. "$(dirname "$0")/pixels_common.sh"
diff_of() { pixels_diff "$tool_after" "$@"; }

report="$out/report.txt"
: >"$report"
for pdf in "${files[@]}"; do
  name=$(basename "$pdf" .pdf)
  dir="$out/$name"
  mkdir -p "$dir"
  for side in before after; do
    tool=$tool_before
    [ "$side" = after ] && tool=$tool_after
    timeout 300 "$tool" pdf2ofd "$pdf" "$dir/$side.ofd" "1-$pages" 2>/dev/null || rm -f "$dir/$side.ofd"
    if [ -s "$dir/$side.ofd" ]; then
      timeout 300 "$tool_after" ofd2pdf "$dir/$side.ofd" "$dir/$side.pdf" 2>/dev/null || rm -f "$dir/$side.pdf"
    fi
  done
  [ -s "$dir/before.ofd" ] && [ -s "$dir/after.ofd" ] || { echo "$name: no OFD from one build" >>"$report"; continue; }
  for ((p = 1; p <= pages; p++)); do
    for side in before after; do pixels_draw "$tool_after" "$dir" "$side" "$p"; done
    # A page that neither output has is past the document's end.
    [ -s "$dir/before-preview-$p.ppm" ] || [ -s "$dir/after-preview-$p.ppm" ] || continue
    echo "$name $p  pdftoppm: $(diff_of "$dir/before-$p.ppm" "$dir/after-$p.ppm")" \
         " preview: $(diff_of "$dir/before-preview-$p.ppm" "$dir/after-preview-$p.ppm")" >>"$report"
  done
done

ofd_report="$out/ofd_report.txt"
: >"$ofd_report"
while IFS= read -r ofd; do
  name=$(basename "$ofd" .ofd)
  dir="$out/ofd-$name"
  mkdir -p "$dir"
  for ((p = 1; p <= pages; p++)); do
    rm -f "$dir"/*-"$p".ppm
    timeout 300 "$tool_before" preview "$ofd" "$((p - 1))" "$dir/before-$p.ppm" 2>/dev/null || rm -f "$dir/before-$p.ppm"
    timeout 300 "$tool_after" preview "$ofd" "$((p - 1))" "$dir/after-$p.ppm" 2>/dev/null || rm -f "$dir/after-$p.ppm"
    [ -s "$dir/before-$p.ppm" ] || [ -s "$dir/after-$p.ppm" ] || continue
    echo "ofd:$name $p  as read: $(diff_of "$dir/before-$p.ppm" "$dir/after-$p.ppm")" >>"$ofd_report"
  done
done < <(find "$corpus/ofd" -maxdepth 1 -name '*.ofd' | LC_ALL=C sort)

cat "$report" "$ofd_report"
echo "ofd pages compared: $(grep -c ' as read: ' "$ofd_report")"
pixels_summary "$ofd_report" read | sed 's/^read:/as read:/'
echo "pages compared: $(grep -c ' pdftoppm: ' "$report")"
pixels_summary "$report" pdftoppm preview
