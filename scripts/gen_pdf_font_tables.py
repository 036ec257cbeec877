#!/usr/bin/env python3
"""Generates the constant font tables from the published data installed here.

    scripts/gen_pdf_font_tables.py            rewrite the two generated files
    scripts/gen_pdf_font_tables.py --print    print every table whose source is
                                              installed, one "table key value"
                                              line per entry, for the test that
                                              compares them with the compiled
                                              tables

Sources (each read where it is installed; --print leaves a table out when its
source is missing, writing needs them all):
  - fontTools (python3-fonttools): Adobe StandardEncoding, the Adobe Glyph
    List and the 258 standard Macintosh glyph names of the post table;
  - Python's codecs: Windows code page 1252 (WinAnsiEncoding's upper half)
    and Mac OS Roman;
  - Tcl's encoding files (libtcl8.6): the Symbol and ZapfDingbats built-in
    encodings as code -> Unicode.
The choices made on top of the sources are listed beside each table below;
TeX's OT1 layout has no installed source and is written here as published.

Output:
  convert/pdf2ofd/fonts/encoding_tables.cpp  (header encoding_tables.h)
  fonts/sfnt/post_standard_names.cpp         (header post_names.h)
Run it with the system's Python (/usr/bin/python3), which has fontTools.
"""

import codecs
import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TCL_ENCODINGS = pathlib.Path("/usr/share/tcltk/tcl8.6/encoding")

# The glyph names glyph_name_to_code knows: ASCII and Latin-1 only. Their
# values come from the Adobe Glyph List, except quoteright, which stands for
# the apostrophe (the byte 0x27 of StandardEncoding) rather than U+2019.
KNOWN_GLYPH_NAMES = (
    "space exclam quotedbl numbersign dollar percent ampersand quoteright parenleft parenright "
    "asterisk plus comma hyphen period slash zero one two three four five six seven eight nine "
    "colon semicolon less equal greater question at "
    + " ".join(chr(c) for c in range(ord("A"), ord("Z") + 1))
    + " bracketleft backslash bracketright asciicircum underscore grave "
    + " ".join(chr(c) for c in range(ord("a"), ord("z") + 1))
    + " braceleft bar braceright asciitilde exclamdown cent sterling currency yen brokenbar "
    "section copyright ordfeminine guillemotleft registered degree plusminus acute mu paragraph "
    "cedilla ordmasculine guillemotright onequarter onehalf threequarters Agrave Aacute "
    "Acircumflex Atilde Adieresis Aring AE Ccedilla Egrave Eacute Ecircumflex Edieresis Igrave "
    "Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute Ocircumflex Otilde Odieresis multiply "
    "Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn germandbls agrave aacute acircumflex "
    "atilde adieresis aring ae ccedilla egrave eacute ecircumflex edieresis igrave iacute "
    "icircumflex idieresis eth ntilde ograve oacute ocircumflex otilde odieresis divide oslash "
    "ugrave uacute ucircumflex udieresis yacute thorn ydieresis"
).split()
GLYPH_NAME_CHOICES = {"quoteright": 0x27}

# The f-ligatures OT1 and Mac OS Roman decode to are not in the installed
# glyph list (it holds no ligatures); their names from the full Adobe Glyph
# List, and the underscore-joined names the glyph-naming convention gives
# ligatures.
LIGATURE_NAMES = [(0xFB00, "ff"), (0xFB00, "f_f"), (0xFB01, "fi"), (0xFB01, "f_i"), (0xFB02, "fl"),
                  (0xFB02, "f_l"), (0xFB03, "ffi"), (0xFB03, "f_f_i"), (0xFB04, "ffl"), (0xFB04, "f_f_l")]

# Symbol: the Tcl table without the codes 0x20-0x9F that stand for
# themselves, Private Use values and the two integral halves (0xF3, 0xF5);
# suchthat, radicalex, the Euro and the lozenge take the Unicode values the
# Adobe Glyph List gives those names, and the sans-serif registered,
# copyright and trademark glyphs share the serif ones' values.
SYMBOL_CHOICES = {0x27: 0x220B, 0x60: 0x203E, 0xA0: 0x20AC, 0xE0: 0x25CA, 0xE2: 0xAE, 0xE3: 0xA9, 0xE4: 0x2122}
SYMBOL_DROPPED = {0xF3, 0xF5}

# ZapfDingbats: the Tcl table has no values for the parenthesis and bracket
# ornaments 0x80-0x8D; the Zapf Dingbats glyph list gives a89-a96 (and
# their neighbours) U+2768-U+2775.
ZAPF_CHOICES = {0x80 + i: 0x2768 + i for i in range(14)}

# Mac OS Roman: the ohm sign for 0xBD, the euro for 0xDB, nothing for the
# Apple logo 0xF0.
MACROMAN_CHOICES = {0xBD: 0x2126, 0xDB: 0x20AC, 0xF0: None}

# TeX OT1 (Knuth's text layout), as published: the ligatures, dotless i and
# the accented-letter slots below 0x20, and the quote, dash and dieresis
# slots that differ from ASCII. Codes 0x20-0x7A not listed give themselves;
# 0x00-0x0A, 0x11-0x18, 0x7E and above give nothing.
OT1_SPECIAL = {
    0x0B: 0xFB00, 0x0C: 0xFB01, 0x0D: 0xFB02, 0x0E: 0xFB03, 0x0F: 0xFB04, 0x10: 0x0131,
    0x19: 0x00DF, 0x1A: 0x00E6, 0x1B: 0x0153, 0x1C: 0x00F8, 0x1D: 0x00C6, 0x1E: 0x0152,
    0x1F: 0x00D8, 0x5C: 0x201C, 0x60: 0x2018, 0x7B: 0x2013, 0x7C: 0x2014, 0x7D: 0x201D,
}


def have_fonttools():
    try:
        import fontTools.agl  # noqa: F401
        return True
    except ImportError:
        return False


def standard_encoding():
    from fontTools.encodings.StandardEncoding import StandardEncoding
    return [(code, name) for code, name in enumerate(StandardEncoding) if name != ".notdef"]


def glyph_names():
    from fontTools.agl import AGL2UV
    out = []
    for name in KNOWN_GLYPH_NAMES:
        out.append((name, GLYPH_NAME_CHOICES.get(name, AGL2UV[name])))
    return sorted(out)


def mac_standard_names():
    from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder
    return list(standardGlyphOrder)


def encoded_glyph_names():
    """The Adobe Glyph List names (every name of one value) of the values the
    base encodings (WinAnsi, Mac OS Roman, OT1) decode to that no known name
    gives, and the ligature names: the names an embedded program without
    cmap calls those glyphs by. Sorted by value, then name."""
    from fontTools.agl import AGL2UV
    known = {u for _, u in glyph_names()}
    values = {v for v in winansi_high() + macroman_high() + ot1_values() if v is not None and v not in known}
    return sorted([(u, n) for n, u in AGL2UV.items() if isinstance(u, int) and u in values] + LIGATURE_NAMES)


def extended_glyph_names():
    """The Adobe Glyph List names of the Latin Extended-A letters
    (U+0100-U+017F) that neither the known nor the encoded names give: the
    letters of Central European text a Differences array names (ccaron,
    uring, lslash), read as text. Sorted by name."""
    from fontTools.agl import AGL2UV
    taken = {u for _, u in glyph_names()} | {u for u, _ in encoded_glyph_names()}
    return sorted((n, u) for n, u in AGL2UV.items()
                  if isinstance(u, int) and 0x100 <= u <= 0x17F and u not in taken)


def winansi_high():
    values = []
    for code in range(0x80, 0xA0):
        try:
            values.append(ord(bytes([code]).decode("cp1252")))
        except UnicodeDecodeError:
            values.append(None)
    return values


def macroman_high():
    values = []
    for code in range(0x80, 0x100):
        values.append(MACROMAN_CHOICES.get(code, ord(bytes([code]).decode("mac_roman"))))
    return values


def read_tcl_encoding(name):
    path = TCL_ENCODINGS / f"{name}.enc"
    lines = path.read_text().split("\n")
    rows = [line for line in lines[4:] if line.strip()][:16]
    values = []
    for row in rows:
        values += [int(row[i:i + 4], 16) for i in range(0, 64, 4)]
    return values


def is_private_use(u):
    return 0xE000 <= u <= 0xF8FF


def symbol_table():
    tcl = read_tcl_encoding("symbol")
    pairs = []
    for code in range(0x20, 0x100):
        u = SYMBOL_CHOICES.get(code, tcl[code])
        if code in SYMBOL_DROPPED or u == 0 or is_private_use(u) or (u == code and code < 0xA0):
            continue
        pairs.append((code, u))
    assert len(pairs) == 132, len(pairs)
    return pairs


def zapf_table():
    tcl = read_tcl_encoding("dingbats")
    pairs = []
    for code in range(0x21, 0x100):
        if code in ZAPF_CHOICES:
            pairs.append((code, ZAPF_CHOICES[code]))
        elif tcl[code] not in (0, code):
            pairs.append((code, tcl[code]))
    assert len(pairs) == 201, len(pairs)
    return pairs


def ot1_values():
    values = []
    for code in range(0x80):
        if code in OT1_SPECIAL:
            values.append(OT1_SPECIAL[code])
        elif 0x20 <= code <= 0x7A:
            values.append(code)
        else:
            values.append(None)
    return values


def hex_or_none(v):
    return "none" if v is None else f"{v:04X}"


def print_tables():
    if have_fonttools():
        for code, name in standard_encoding():
            print(f"standard {code:02X} {name}")
        for name, u in glyph_names():
            print(f"glyphname {name} {u:04X}")
        for u, name in encoded_glyph_names():
            print(f"encodedname {u:04X} {name}")
        for name, u in extended_glyph_names():
            print(f"extendedname {name} {u:04X}")
        for i, name in enumerate(mac_standard_names()):
            print(f"macnames {i} {name}")
    for i, v in enumerate(winansi_high()):
        print(f"winansi {0x80 + i:02X} {hex_or_none(v)}")
    for i, v in enumerate(macroman_high()):
        print(f"macroman {0x80 + i:02X} {hex_or_none(v)}")
    if (TCL_ENCODINGS / "symbol.enc").exists():
        for code, u in symbol_table():
            print(f"symbol {code:02X} {u:04X}")
    if (TCL_ENCODINGS / "dingbats.enc").exists():
        for code, u in zapf_table():
            print(f"zapf {code:02X} {u:04X}")
    for code, v in enumerate(ot1_values()):
        print(f"ot1 {code:02X} {hex_or_none(v)}")


HEADER = "// Generated by scripts/gen_pdf_font_tables.py from the published tables\n" \
         "// installed on the machine that ran it; do not edit by hand.\n"


def u32_list(values, per_line=8):
    items = ["0" if v is None else f"0x{v:04X}" for v in values]
    return ",\n".join("    " + ", ".join(items[i:i + per_line]) for i in range(0, len(items), per_line))


def write_pdf2ofd_tables():
    win = winansi_high()
    mask = 0
    for i, v in enumerate(win):
        if v is not None:
            mask |= 1 << i
    out = [HEADER, '#include "convert/pdf2ofd/fonts/encoding_tables.h"\n\nnamespace ofd::pdf2ofd {\n\n']
    enc = standard_encoding()
    out.append(f"const std::array<StandardEncodingEntry, {len(enc)}> kStandardEncodingTable{{{{\n")
    out.append(",\n".join(f'    {{0x{c:02X}, "{n}"}}' for c, n in enc))
    out.append("}};\n\n")
    sym = symbol_table()
    out.append(f"const std::array<CodeUnicode, {len(sym)}> kSymbolUnicodeTable{{{{\n")
    out.append(",\n".join(f"    {{0x{c:02X}, 0x{u:04X}}}" for c, u in sym))
    out.append("}};\n\n")
    zapf = zapf_table()
    out.append(f"const std::array<CodeUnicode, {len(zapf)}> kZapfDingbatsTable{{{{\n")
    out.append(",\n".join(f"    {{0x{c:02X}, 0x{u:04X}}}" for c, u in zapf))
    out.append("}};\n\n")
    out.append("const std::array<std::uint32_t, 32> kWinAnsiHigh{{\n" + u32_list(win) + "}};\n")
    out.append(f"const std::uint32_t kWinAnsiHighMask = 0x{mask:08X};\n\n")
    out.append("const std::array<std::uint32_t, 128> kMacRomanHigh{{\n" + u32_list(macroman_high()) + "}};\n\n")
    out.append("const std::array<std::uint32_t, 128> kTexOt1{{\n" + u32_list(ot1_values()) + "}};\n\n")
    names = glyph_names()
    out.append(f"const std::array<KnownGlyphName, {len(names)}> kKnownGlyphNames{{{{\n")
    out.append(",\n".join(f'    {{"{n}", 0x{u:04X}}}' for n, u in names))
    out.append("}};\n\n")
    encoded = encoded_glyph_names()
    out.append(f"const std::array<KnownGlyphName, {len(encoded)}> kEncodedGlyphNames{{{{\n")
    out.append(",\n".join(f'    {{"{n}", 0x{u:04X}}}' for u, n in encoded))
    out.append("}};\n\n")
    extended = extended_glyph_names()
    out.append(f"const std::array<KnownGlyphName, {len(extended)}> kExtendedGlyphNames{{{{\n")
    out.append(",\n".join(f'    {{"{n}", 0x{u:04X}}}' for n, u in extended))
    out.append("}};\n\n}  // namespace ofd::pdf2ofd\n")
    (ROOT / "convert/pdf2ofd/fonts/encoding_tables.cpp").write_text("".join(out))


def write_post_names():
    names = mac_standard_names()
    out = [HEADER, '#include "fonts/sfnt/post_names.h"\n\nnamespace ofd::fonts {\n\n']
    out.append(f"const std::array<std::string_view, {len(names)}> kMacStandardGlyphNames{{{{\n")
    out.append(",\n".join(f'    "{n}"' for n in names))
    out.append("}};\n\n}  // namespace ofd::fonts\n")
    (ROOT / "fonts/sfnt/post_standard_names.cpp").write_text("".join(out))


def main():
    if "--print" in sys.argv[1:]:
        print_tables()
        return 0
    if not have_fonttools() or not (TCL_ENCODINGS / "symbol.enc").exists():
        print("needs python3-fonttools and libtcl8.6 (run with /usr/bin/python3)", file=sys.stderr)
        return 1
    write_pdf2ofd_tables()
    write_post_names()
    return 0


if __name__ == "__main__":
    sys.exit(main())
