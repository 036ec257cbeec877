#!/usr/bin/env python3
"""Writes the floors of the chosen-page corpus tests from a run's figures.

Reads the test program's output (lines "<file>: <figure>" or
"<file> page <n>: <figure>") on stdin and sets, in each test source given,
the floor of each chosen page to the figure less the margin, rounded down to
a hundredth. Called by scripts/gen_corpus_bounds.sh.
usage: set_page_floors.py <margin> <test.cpp>... < output
"""
import math
import re
import sys

margin = float(sys.argv[1])
figures = {}
for line in sys.stdin:
    m = re.match(r'^(\S+\.pdf)(?: page (\d+))?: ([\d.]+)', line)
    if m:
        figures[(m.group(1), int(m.group(2) or 1))] = float(m.group(3))

def floor_of(figure):
    return max(0.0, math.floor((figure - margin) * 100 + 1e-9) / 100)

changed = 0
for path in sys.argv[2:]:
    text = open(path, encoding='utf-8').read()
    # {"file.pdf", <page>, <floor>, ...  or  {"file.pdf", <floor>, ...
    def replace(m):
        global changed
        name, page, floor = m.group(1), m.group(2), m.group(3)
        figure = figures.get((name, int(page) if page else 1))
        if figure is None:
            return m.group(0)
        new = f'{floor_of(figure):.2f}'
        if new != floor:
            changed += 1
        return f'{{"{name}", {page + ", " if page else ""}{new},'
    text = re.sub(r'\{"([^"]+\.pdf)", (?:(\d+), )?(\d\.\d\d),', replace, text)
    open(path, 'w', encoding='utf-8').write(text)
print(f'{len(figures)} page figures read, {changed} floors moved')
