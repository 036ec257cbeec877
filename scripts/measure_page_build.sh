#!/usr/bin/env bash
# Measures what the heaviest page of the sample PDFs builds (page objects
# with their path commands, glyphs and clips; convert/pdf2ofd/page/state/
# page_build.h) and writes the figure, with the file and page, into
# convert/pdf2ofd/limits.h (kHeaviestCorpusPageBuild and the "measured:"
# line above it), from which the page build budget (kPageBuildBudget,
# three times the figure) is set. Every file of the
# corpus's pdf/ and producers/ converts as the application converts it,
# the budget lifted. Run it after a change to what a page builds or what an
# object costs, rebuild, and commit limits.h with the change.
#   usage: scripts/measure_page_build.sh [build-dir]   (default build/)
# Needs the corpus (OFD_CORPUS_DIR or ../shared/corpus).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tests=$build/convert/pdf2ofd/ofd_pdf2ofd_tests
cmake --build "$build" --target ofd_pdf2ofd_tests
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
OFD_PAGE_BUILD_FIGURE="$work/figure" "$tests" \
  --gtest_filter='PageBuildCorpus.*' >"$work/measure.log" 2>&1 || {
  cat "$work/measure.log"
  exit 1
}
python3 - "$work/figure" convert/pdf2ofd/limits.h <<'PY'
import re, sys
figure = open(sys.argv[1]).read()
path = sys.argv[2]
text = open(path).read()
pattern = r"// measured: [^\n]*\ninline constexpr std::uint64_t kHeaviestCorpusPageBuild = \d+;\n"
if not re.search(pattern, text):
    sys.exit(f"{path}: no kHeaviestCorpusPageBuild lines to replace")
open(path, "w").write(re.sub(pattern, lambda m: figure, text))
PY
# The five heaviest files, and the summary line.
grep -P '\t' "$work/measure.log" | sort -t$'\t' -k2,2nr | sed -n 1,5p
grep '^files ' "$work/measure.log" || true
echo "written: convert/pdf2ofd/limits.h"
