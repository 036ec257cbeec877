#!/bin/sh
# Writes, for every PDF of the sample corpus, its page count by pdfinfo and
# its font count by pdffonts ("-" pages where pdfinfo refuses the file), the
# reference of the PDF page corpus test. Usage:
#   scripts/pdf_corpus_counts.sh [corpus/pdf] > pdf/tests/data/pdf_corpus_counts.txt
set -eu
dir=${1:-../shared/corpus/pdf}
for f in "$dir"/*.pdf; do
  name=$(basename "$f")
  pages=$(timeout 20 pdfinfo "$f" 2>/dev/null | awk '/^Pages:/ { print $2 }') || true
  fonts=$(timeout 30 pdffonts "$f" 2>/dev/null | tail -n +3 | wc -l) || true
  echo "$name ${pages:--} $fonts"
done
