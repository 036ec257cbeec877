#!/usr/bin/env bash
# Lists the warnings a build gives for every OFD package of a folder: the
# preview's of each page and those of OFD to PDF, through the build's
# testsupport/ofd_forms_pixels ("warnings" mode). Two builds' lists, sorted
# the same way, show what a change adds or takes away.
#
# usage: scripts/list_page_warnings.sh BUILD FOLDER...
#
# One line per warning, "file<TAB>preview: TEXT" or "file<TAB>ofd2pdf:
# TEXT" ("preview error:", "ofd2pdf error:" for a page or a file that
# failed, "read error:" for a package that does not read; "tool failed"
# when the tool stopped otherwise), the files in name order, each file's
# lines as the build gave them. The last line counts the
# packages and the warnings. For example:
#
#   scripts/list_page_warnings.sh /work/main/build /work/shared/corpus/ofd >before.txt
#   scripts/list_page_warnings.sh build /work/shared/corpus/ofd >after.txt
#   diff before.txt after.txt
set -euo pipefail

build=${1:?build folder}
shift
[ $# -gt 0 ] || { echo "usage: $0 BUILD FOLDER..." >&2; exit 2; }
tool="$build/testsupport/ofd_forms_pixels"
[ -x "$tool" ] || { echo "missing $tool" >&2; exit 2; }

mapfile -t files < <(for folder in "$@"; do
  find "$folder" -maxdepth 1 -iname '*.ofd' -type f
done | LC_ALL=C sort)

count=0
for f in "${files[@]}"; do
  name=$(basename "$f")
  if ! out=$(timeout 600 "$tool" warnings "$f" 2>/dev/null); then
    out="tool failed"
  fi
  if [ -n "$out" ]; then
    printf '%s\n' "$out" | sed "s|^|$name\t|"
    count=$((count + $(printf '%s\n' "$out" | wc -l)))
  fi
done
echo "packages ${#files[@]}, warnings $count"
