#!/usr/bin/env python3
"""Writes, for every PDF of the sample corpus, what qpdf and poppler see of
its catalog and information: the number of outline items (qpdf --json,
every level), the keys of the EmbeddedFiles name tree (qpdf --json
attachments), the number of embedded files pdfdetach lists, and which of
the information's texts pdfinfo shows, with the text when it is plain
ASCII. The reference of the catalog corpus test. Arguments are folders
(every PDF in them) or single files; the catalog corpus test runs it on a
file its table does not cover. Usage:

  scripts/pdf_corpus_catalog.py [corpus/pdf | file.pdf ...] > pdf/tests/data/pdf_corpus_catalog.txt

One line per file, tab-separated: name, outline count ("-" when qpdf
refuses the file), attachment keys joined by "|" (their UTF-8 bytes
hex-escaped outside printable ASCII), pdfdetach's count ("-" when it refuses), then
key=value pairs of the information (value "?" when not plain ASCII).
"""
import json
import os
import subprocess
import sys

INFO_KEYS = ["Title", "Author", "Subject", "Keywords", "Creator", "Producer"]


def run(args, timeout=60):
    try:
        p = subprocess.run(args, capture_output=True, timeout=timeout)
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired:
        return -1, b""


def count_outlines(items):
    return sum(1 + count_outlines(i.get("kids", [])) for i in items)


def escape(text):
    """Printable ASCII as it is, every other UTF-8 byte (and | and \\) as \\xNN."""
    return "".join(chr(b) if 32 < b < 127 and chr(b) not in "|\\" else "\\x%02x" % b
                   for b in text.encode("utf-8", "surrogatepass"))


def pdf_files(args):
    """The PDF files of the folders and the files named, in order."""
    for arg in args or ["../shared/corpus/pdf"]:
        if os.path.isdir(arg):
            for name in sorted(os.listdir(arg)):
                if name.endswith(".pdf"):
                    yield os.path.join(arg, name)
        else:
            yield arg


def main():
    for path in pdf_files(sys.argv[1:]):
        name = os.path.basename(path)
        outlines, keys = "-", ""
        code, out = run(["qpdf", "--json", "--json-key=outlines", "--json-key=attachments", path])
        if code in (0, 3):  # 3: warnings
            try:
                doc = json.loads(out)
                outlines = str(count_outlines(doc.get("outlines", [])))
                keys = "|".join(escape(k) for k in doc.get("attachments", {}))
            except ValueError:
                pass
        code, out = run(["pdfdetach", "-list", path])
        detached = "-"
        if code == 0 and out:
            detached = out.split(b" ", 1)[0].decode("ascii", "replace")
        code, out = run(["pdfinfo", "-enc", "UTF-8", path])
        info = []
        if code == 0:
            for line in out.decode("utf-8", "replace").splitlines():
                key, _, value = line.partition(":")
                if key in INFO_KEYS:
                    value = value.strip()
                    plain = all(32 <= ord(c) < 127 for c in value) and "\t" not in value
                    info.append("%s=%s" % (key, value if plain else "?"))
        print("\t".join([name, outlines, keys, detached] + info))


if __name__ == "__main__":
    main()
