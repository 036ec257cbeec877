# Shared by scripts/compare_forms_pixels.sh and
# scripts/compare_rewrite_pixels.sh (sourced, not run): the two pictures of
# one page of a package and their comparison, through a build's
# testsupport/ofd_forms_pixels.

# pixels_diff TOOL A.ppm B.ppm: "worst W over N" of two pictures, else "-".
pixels_diff() {
  if [ -s "$2" ] && [ -s "$3" ]; then
    "$1" diff "$2" "$3" | awk '{print $1, $2, $3, $4}'
  else
    echo "-"
  fi
}

# pixels_draw TOOL DIR SIDE PAGE: page PAGE (from 1) of DIR/SIDE.pdf drawn by
# pdftoppm at 72 dpi into DIR/SIDE-PAGE.ppm, and of DIR/SIDE.ofd by our
# renderer into DIR/SIDE-preview-PAGE.ppm; a picture that cannot be made is
# left out.
pixels_draw() {
  local tool=$1 dir=$2 side=$3 p=$4
  rm -f "$dir/$side-$p.ppm" "$dir/$side-preview-$p.ppm"
  if [ -s "$dir/$side.pdf" ]; then
    timeout 300 pdftoppm -r 72 -f "$p" -l "$p" -singlefile "$dir/$side.pdf" "$dir/$side-$p" 2>/dev/null || true
  fi
  timeout 300 "$tool" preview "$dir/$side.ofd" "$((p - 1))" "$dir/$side-preview-$p.ppm" 2>/dev/null ||
    rm -f "$dir/$side-preview-$p.ppm"
}

# pixels_summary REPORT KIND...: for each KIND ("preview", "pdftoppm",
# "read" for the "as read:" lines), a line "KIND: worst W, pages over one
# level O, not drawn F" over the report's lines "... KIND: worst W over N"
# and "... KIND: -".
pixels_summary() {
  local report=$1
  shift
  for kind in "$@"; do
    awk -v k="$kind:" '
      { for (i = 1; i < NF; i++) if ($i == k) {
          if ($(i + 1) == "worst") { w = $(i + 2); if (w > worst) worst = w; if (w > 1) over++ }
          else if ($(i + 1) == "-") missing++ } }
      END { printf "%s worst %d, pages over one level %d, not drawn %d\n", k, worst, over, missing }' "$report"
  done
}
