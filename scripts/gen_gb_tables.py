#!/usr/bin/env python3
"""Generates the two Chinese text tables of the PDF to OFD conversion, and
the Japanese one.

    scripts/gen_gb_tables.py     rewrite convert/pdf2ofd/fonts/gb_tables.cpp
                                 and convert/pdf2ofd/fonts/japan1_table.cpp

Sources (both must be installed):
  - glibc's iconv converter "GBK" (through ctypes): every two-byte code with
    lead 0x81-0xFE and trail 0x40-0x7E or 0x80-0xFE that converts to one BMP
    character outside the Private Use Area U+E000-U+F8FF (the user-defined
    codes of GBK are not text anyone can search for);
  - poppler-data's Adobe-GB1-UCS2 CMap (package poppler-data), copyright
    Adobe, under the BSD licence whose notice the generated file carries.
    Selection: CID 0 (U+FFFD, which the lookup treats as no value) and every
    CID 96-29,063 whose value is one BMP character other than a surrogate;
    the ten CIDs below are mapped to their horizontal or standard character
    instead of the CMap's vertical form, private-use value or plain space.
  - poppler-data's Adobe-Japan1-UCS2 CMap, under the same notice.
    Selection: every CID 1-23,059 whose value is one BMP character outside
    the surrogates and the Private Use Area.
Entries are (key << 16) | value, sorted by key, so the compiled lookup is a
binary search on the upper 16 bits. Run with the system's Python.
"""

import ctypes
import ctypes.util
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
GB1_CMAP = pathlib.Path("/usr/share/poppler/cMap/Adobe-GB1/Adobe-GB1-UCS2")
JAPAN1_CMAP = pathlib.Path("/usr/share/poppler/cMap/Adobe-Japan1/Adobe-Japan1-UCS2")
OUT = ROOT / "convert/pdf2ofd/fonts/gb_tables.cpp"
JAPAN1_OUT = ROOT / "convert/pdf2ofd/fonts/japan1_table.cpp"

GB1_HORIZONTAL = {
    108: 0x2026, 596: 0xFF5B, 597: 0xFF5D, 598: 0x2014, 600: 0xFF3F,
    737: 0x3127, 7716: 0x2002, 10013: 0x2025, 22362: 0x3095, 22364: 0x3096,
}


def iconv_gbk_pairs():
    libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    libc.iconv_open.restype = ctypes.c_void_p
    libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    libc.iconv.restype = ctypes.c_size_t
    libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                           ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                           ctypes.POINTER(ctypes.c_size_t)]
    libc.iconv_close.argtypes = [ctypes.c_void_p]
    cd = libc.iconv_open(b"UTF-32BE", b"GBK")
    if cd in (None, ctypes.c_void_p(-1).value):
        sys.exit("glibc iconv has no GBK converter")
    entries = []
    for lead in range(0x81, 0xFF):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFF)):
            src = ctypes.create_string_buffer(bytes([lead, trail]), 2)
            dst = ctypes.create_string_buffer(16)
            inp = ctypes.c_char_p(ctypes.addressof(src))
            outp = ctypes.c_char_p(ctypes.addressof(dst))
            inleft = ctypes.c_size_t(2)
            outleft = ctypes.c_size_t(16)
            libc.iconv(cd, None, None, None, None)  # reset the shift state
            rc = libc.iconv(cd, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp),
                            ctypes.byref(outleft))
            if rc == ctypes.c_size_t(-1).value or inleft.value != 0 or outleft.value != 12:
                continue
            u = int.from_bytes(dst.raw[:4], "big")
            if u > 0xFFFF or 0xD800 <= u <= 0xDFFF or 0xE000 <= u <= 0xF8FF:
                continue
            entries.append((lead << 24) | (trail << 16) | u)
    libc.iconv_close(cd)
    return entries


def cmap_values(path):
    """CID -> the UTF-16 units of its value, from a CID -> Unicode CMap."""
    text = path.read_text(encoding="latin-1")
    values = {}

    def units(hexs):
        return [int(hexs[i:i + 4], 16) for i in range(0, len(hexs), 4)]

    for block in re.findall(r"beginbfchar(.*?)endbfchar", text, re.S):
        for cid, dst in re.findall(r"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>", block):
            values[int(cid, 16)] = units(dst)
    for block in re.findall(r"beginbfrange(.*?)endbfrange", text, re.S):
        for line in block.strip().splitlines():
            m = re.match(r"\s*<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>\s*(.*)$", line)
            if not m:
                continue
            lo, hi, rest = int(m.group(1), 16), int(m.group(2), 16), m.group(3).strip()
            if rest.startswith("["):
                for i, dst in enumerate(re.findall(r"<([0-9A-Fa-f]+)>", rest)):
                    values[lo + i] = units(dst)
            else:
                first = units(re.match(r"<([0-9A-Fa-f]+)>", rest).group(1))
                for i in range(hi - lo + 1):
                    values[lo + i] = first[:-1] + [first[-1] + i]
    return values


def gb1_values():
    values = cmap_values(GB1_CMAP)
    entries = [(0 << 16) | 0xFFFD]
    for cid in range(96, 29064):
        v = values.get(cid)
        if cid in GB1_HORIZONTAL:
            v = [GB1_HORIZONTAL[cid]]
        if v is None or len(v) != 1 or 0xD800 <= v[0] <= 0xDFFF:
            continue
        entries.append((cid << 16) | v[0])
    return entries


def japan1_values():
    values = cmap_values(JAPAN1_CMAP)
    entries = []
    for cid in range(1, 23060):
        v = values.get(cid)
        if v is None or len(v) != 1 or 0xD800 <= v[0] <= 0xDFFF or 0xE000 <= v[0] <= 0xF8FF:
            continue
        entries.append((cid << 16) | v[0])
    return entries


def licence_notice(cmap=GB1_CMAP):
    lines = []
    for line in cmap.read_text(encoding="latin-1").splitlines():
        if line.startswith("%%Copyright:"):
            body = line[len("%%Copyright:"):].rstrip()
            lines.append("//" + body if body else "//")
    return "\n".join(lines)


def emit(name, entries):
    out = [f"const std::array<std::uint32_t, {len(entries)}> {name}{{{{"]
    for i in range(0, len(entries), 8):
        out.append("    " + " ".join(f"0x{e:08X}," for e in entries[i:i + 8]))
    out.append("}};")
    return "\n".join(out)


def main():
    gbk = iconv_gbk_pairs()
    gb1 = gb1_values()
    text = f"""// Generated by scripts/gen_gb_tables.py from glibc's iconv GBK converter
// and poppler-data's Adobe-GB1-UCS2 CMap; do not edit by hand.
//
// The Adobe-GB1 values come from the Adobe-GB1-UCS2 CMap, under this
// notice:
{licence_notice()}
#include "convert/pdf2ofd/fonts/gb_tables.h"

namespace ofd::pdf2ofd {{

{emit("kGbkUnicodeTable", gbk)}

{emit("kGb1UnicodeTable", gb1)}

}}  // namespace ofd::pdf2ofd
"""
    OUT.write_text(text, encoding="utf-8")
    print(f"{OUT}: {len(gbk)} GBK pairs, {len(gb1)} Adobe-GB1 CIDs")
    japan1 = japan1_values()
    text = f"""// Generated by scripts/gen_gb_tables.py from poppler-data's
// Adobe-Japan1-UCS2 CMap; do not edit by hand.
//
// The values come from that CMap, under this notice:
{licence_notice(JAPAN1_CMAP)}
#include "convert/pdf2ofd/fonts/japan1_table.h"

namespace ofd::pdf2ofd {{

{emit("kJapan1UnicodeTable", japan1)}

}}  // namespace ofd::pdf2ofd
"""
    JAPAN1_OUT.write_text(text, encoding="utf-8")
    print(f"{JAPAN1_OUT}: {len(japan1)} Adobe-Japan1 CIDs")


if __name__ == "__main__":
    main()
