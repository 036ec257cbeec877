#!/bin/sh
# Writes, for every PDF of the sample corpus, its page count by pdfinfo and
# its font count by pdffonts ("-" pages where pdfinfo refuses the file), the
# reference of the PDF page corpus test. Arguments are folders (every PDF
# in them) or single files; the page corpus test runs it on a file its
# table does not cover. Usage:
#   scripts/pdf_corpus_counts.sh [corpus/pdf | file.pdf ...] > pdf/tests/data/pdf_corpus_counts.txt
set -eu
line() {
  name=$(basename "$1")
  pages=$(timeout 20 pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ { print $2 }') || true
  fonts=$(timeout 30 pdffonts "$1" 2>/dev/null | tail -n +3 | wc -l) || true
  echo "$name ${pages:--} $fonts"
}
[ $# -gt 0 ] || set -- ../shared/corpus/pdf
for arg in "$@"; do
  if [ -d "$arg" ]; then
    for f in "$arg"/*.pdf; do line "$f"; done
  else
    line "$arg"
  fi
done
