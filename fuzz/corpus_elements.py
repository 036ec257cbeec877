#!/usr/bin/python3
"""Seeds for the signature harnesses from signature values of the sample
corpus: each file as it is, and every SEQUENCE nested in it of at least
200 octets (certificates, seals, signed data), each once.

    fuzz/corpus_elements.py OUT_FOLDER FILE...

Used by scripts/fuzz.sh; the elements are written to OUT_FOLDER, never to
the repository.
"""

import hashlib
import pathlib
import sys


def header(data, at):
    """(tag, content start, content end) of the element at `at`, or None."""
    if at + 2 > len(data):
        return None
    n = data[at + 1]
    start = at + 2
    if n >= 0x80:
        count = n & 0x7F
        if count == 0 or count > 4 or start + count > len(data):
            return None
        n = int.from_bytes(data[start:start + count], "big")
        start += count
    if start + n > len(data):
        return None
    return data[at], start, start + n


def walk(data, begin, end, depth, found):
    at = begin
    while at < end and depth < 12:
        h = header(data[:end], at)
        if h is None:
            return
        tag, start, stop = h
        if tag == 0x30 and stop - at >= 200:
            found.append(data[at:stop])
        if tag & 0x20 or tag == 0x04:
            walk(data, start, stop, depth + 1, found)
        at = stop


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    seen = set()
    for name in sys.argv[2:]:
        data = pathlib.Path(name).read_bytes()
        found = [data]
        walk(data, 0, len(data), 0, found)
        for element in found:
            digest = hashlib.sha1(element).hexdigest()
            if digest not in seen:
                seen.add(digest)
                (out / digest).write_bytes(element)


if __name__ == "__main__":
    main()
