#!/usr/bin/env python3
"""Writes, for every PDF of the sample corpus, the number of /Annots entries
of each page and of /Fields entries of the catalog's /AcroForm, as qpdf
--json sees them: the reference of the PDF annotation corpus test.

One line per file: "name counts fields", counts being the pages' entry
counts joined by "," ("none" for a file without pages), fields "-" when
there is no /AcroForm; "name - -" when qpdf refuses the file. Arguments
are folders (every PDF in them) or single files; the annotation corpus
test runs it on a file its table does not cover. Usage:
  scripts/pdf_corpus_annots.py [corpus/pdf | file.pdf ...] > pdf/tests/data/pdf_corpus_annots.txt
"""
import json
import pathlib
import subprocess
import sys


def entries(value, objects):
    """The entry count of an array given inline or by reference."""
    if isinstance(value, str) and value.endswith(" R"):
        value = objects.get("obj:" + value, {}).get("value")
    return len(value) if isinstance(value, list) else (0 if value is None else 1)


def line(path):
    try:
        out = subprocess.run(["qpdf", "--json", "--json-key=pages", "--json-key=qpdf", str(path)],
                             capture_output=True, timeout=60, check=False)
        doc = json.loads(out.stdout.decode("utf-8", "replace"))
        objects = doc["qpdf"][1]
    except (subprocess.TimeoutExpired, json.JSONDecodeError, KeyError, IndexError):
        return f"{path.name} - -"
    counts = []
    for page in doc.get("pages", []):
        obj = objects.get("obj:" + page["object"], {}).get("value", {})
        counts.append(str(entries(obj.get("/Annots"), objects)) if isinstance(obj, dict) else "0")
    trailer = objects.get("trailer", {}).get("value", {})
    root = objects.get("obj:" + str(trailer.get("/Root")), {}).get("value", {})
    form = root.get("/AcroForm") if isinstance(root, dict) else None
    if isinstance(form, str):
        form = objects.get("obj:" + form, {}).get("value")
    fields = entries(form.get("/Fields"), objects) if isinstance(form, dict) else "-"
    return f"{path.name} {','.join(counts) or 'none'} {fields}"


def main():
    for arg in sys.argv[1:] or ["../shared/corpus/pdf"]:
        path = pathlib.Path(arg)
        for pdf in sorted(path.glob("*.pdf")) if path.is_dir() else [path]:
            print(line(pdf))


if __name__ == "__main__":
    main()
