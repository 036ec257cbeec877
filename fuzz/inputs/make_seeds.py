#!/usr/bin/python3
"""Writes the small seed inputs of the fuzz harnesses (seed-* files).

    /usr/bin/python3 fuzz/inputs/make_seeds.py

Each seed is a tiny, well-formed example of what its harness reads, made
here from scratch (fonts with fontTools, the JPEG 2000 code stream with
opj_compress from libopenjp2-tools, keys and certificates with the
openssl command and the signature structures around them in signing.py),
so a fuzz run starts from the format's structure rather than from noise. The other files of
fuzz/inputs/<target>/ are minimised inputs of faults found by fuzzing;
besides the seeds, this script writes the fault-* files that are easier
to read as code than as bytes: the smallest form of a fault, built by hand.
"""

import io
import json
import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

sys.dont_write_bytecode = True
import signing  # noqa: E402 (after the switch above)

HERE = pathlib.Path(__file__).resolve().parent
NS = 'xmlns:ofd="http://www.ofdspec.org/2016"'


def put(target, name, data):
    folder = HERE / target
    folder.mkdir(exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    (folder / f"seed-{name}").write_bytes(data)


def zip_of(parts):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in parts.items():
            method = zipfile.ZIP_STORED if name.endswith(".png") else zipfile.ZIP_DEFLATED
            z.writestr(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), data, compress_type=method)
    return out.getvalue()


def package_parts(page_locs):
    pages = "".join(
        f'<ofd:Page ID="{i + 2}" BaseLoc="{loc}"/>' for i, loc in enumerate(page_locs))
    parts = {
        "OFD.xml": f'<?xml version="1.0" encoding="UTF-8"?><ofd:OFD {NS} Version="1.0" DocType="OFD">'
                   '<ofd:DocBody><ofd:DocInfo><ofd:DocID>a</ofd:DocID></ofd:DocInfo>'
                   '<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>',
        "Doc_0/Document.xml": f'<?xml version="1.0" encoding="UTF-8"?><ofd:Document {NS}>'
                              '<ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID><ofd:PageArea>'
                              '<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>'
                              f'</ofd:CommonData><ofd:Pages>{pages}</ofd:Pages></ofd:Document>',
    }
    for loc in page_locs:
        parts[f"Doc_0/{loc}"] = (
            f'<?xml version="1.0" encoding="UTF-8"?><ofd:Page {NS}><ofd:Content><ofd:Layer ID="5">'
            '<ofd:PathObject ID="6" Boundary="0 0 10 10"><ofd:AbbreviatedData>M 0 0 L 10 10 C'
            '</ofd:AbbreviatedData></ofd:PathObject><ofd:TextObject ID="7" Boundary="0 0 50 10" '
            'Font="3" Size="5"><ofd:TextCode X="0" Y="5" DeltaX="g 2 3">OFD</ofd:TextCode>'
            '</ofd:TextObject></ofd:Layer></ofd:Content></ofd:Page>')
    return parts


def package_with_entries(entries, files):
    """A package whose Document.xml lists the page entries as written."""
    parts = package_parts([])
    parts["Doc_0/Document.xml"] = parts["Doc_0/Document.xml"].replace(
        "<ofd:Pages></ofd:Pages>", f"<ofd:Pages>{entries}</ofd:Pages>")
    for name, body in files.items():
        parts[f"Doc_0/{name}"] = f'<ofd:Page {NS}>{body}</ofd:Page>'
    return zip_of(parts)


def jbig2_segments():
    """Page information, an immediate generic region (template 0), end of page."""
    page_info = struct.pack(">IIIIBH", 16, 16, 0, 0, 0, 0)
    region = struct.pack(">IIIIB", 16, 16, 0, 0, 0) + bytes([0x00]) + bytes(
        [3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE]) + bytes([0x7F, 0xF0, 0x12, 0x34, 0xFF, 0xAC])
    def seg(number, kind, data, page=1):
        return struct.pack(">IBBBI", number, kind, 0, page, len(data)) + data
    return seg(0, 48, page_info) + seg(1, 38, region) + seg(2, 49, b"")


def tiny_ttf():
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

    def box(size):
        pen = TTGlyphPen(None)
        pen.moveTo((0, 0)); pen.lineTo((0, size)); pen.lineTo((size, size)); pen.lineTo((size, 0))
        pen.closePath()
        return pen.glyph()

    fb = FontBuilder(1000, isTTF=True)
    names = [".notdef", "A", "B", "uni4E2D"]
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41: "A", 0x42: "B", 0x4E2D: "uni4E2D"})
    composite = Glyph()
    composite.numberOfContours = -1
    comp = GlyphComponent()
    comp.glyphName, comp.x, comp.y, comp.flags = "A", 100, 0, 0x1
    composite.components = [comp]
    fb.setupGlyf({".notdef": box(500), "A": box(600), "B": box(700), "uni4E2D": composite})
    fb.setupHorizontalMetrics({n: (800, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Seed", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.updateHead(created=0, modified=0)
    fb.font.recalcTimestamp = False
    out = io.BytesIO()
    fb.save(out)
    return out.getvalue()


def tiny_cff():
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.t2CharStringPen import T2CharStringPen

    def box(size):
        pen = T2CharStringPen(500, None)
        pen.moveTo((0, 0)); pen.lineTo((0, size)); pen.lineTo((size, size)); pen.closePath()
        return pen.getCharString()

    fb = FontBuilder(1000, isTTF=False)
    names = [".notdef", "A", "B"]
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    fb.setupCFF("Seed", {"FullName": "Seed"}, {n: box(300 + i * 100) for i, n in enumerate(names)},
                {})
    fb.setupHorizontalMetrics({n: (500, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Seed", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.updateHead(created=0, modified=0)
    fb.font.recalcTimestamp = False
    out = io.BytesIO()
    fb.save(out)
    from fontTools.ttLib import TTFont
    return TTFont(io.BytesIO(out.getvalue())).getTableData("CFF ")


def tiny_png():
    raw = b"".join(b"\x00" + bytes([x * 60, 255 - x * 60, 128, 255]) * 1 for x in range(2))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 2, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def tiny_bmp():
    pixels = bytes([0, 0, 255, 0, 255, 0, 0, 0])  # two 24-bit pixels, row padded to 8
    header = struct.pack("<IiiHHIIiiII", 40, 2, 1, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 54) + header + pixels


def tiny_j2k():
    with tempfile.TemporaryDirectory() as tmp:
        pgm = os.path.join(tmp, "a.pgm")
        with open(pgm, "wb") as f:
            f.write(b"P5\n4 4\n255\n" + bytes(range(0, 256, 16)))
        out = os.path.join(tmp, "a.j2k")
        subprocess.run(["opj_compress", "-n", "2", "-i", pgm, "-o", out], check=True, capture_output=True)
        return pathlib.Path(out).read_bytes()


def cff_index(elements):
    """A CFF INDEX with 1-byte offsets (every element list here is small)."""
    if not elements:
        return b"\x00\x00"
    offsets, at = [1], 1
    for e in elements:
        at += len(e)
        offsets.append(at)
    return struct.pack(">HB", len(elements), 1) + bytes(offsets) + b"".join(elements)


def cff_int32(value):
    return b"\x1d" + struct.pack(">i", value)


def cff_with_top_tail(tail):
    """A name-keyed CFF of two glyphs whose Top DICT ends with `tail`."""
    header = b"\x01\x00\x04\x01"
    names = cff_index([b"F"])
    charstrings = cff_index([b"\x0e", b"\x8b\x8b\x15\x0e"])  # endchar; 0 0 rmoveto endchar
    private = b"\x8b\x14"
    def top(cs_at, priv_at):
        return cff_int32(cs_at) + b"\x11" + cff_int32(len(private)) + cff_int32(priv_at) + b"\x12" + tail
    top_len = len(top(0, 0))
    front = len(header) + len(names) + len(cff_index([b"x" * top_len])) + 2 + 2  # strings, gsubrs
    cs_at = front
    priv_at = cs_at + len(charstrings)
    return (header + names + cff_index([top(cs_at, priv_at)]) + cff_index([]) + cff_index([])
            + charstrings + private)


def pdf_file(xref_ok):
    """A one-page PDF; with xref_ok false its table points nowhere, so
    opening it takes the repair."""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        b"<< /Length 18 >>\nstream\n0 0 m 10 10 l S\nendstream",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % (offset if xref_ok else offset + 7)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return bytes(out)


def pdf_objects(*objects):
    """Indirect objects as PDF text; a bytes body with `stream` data is
    written as a stream with its /Length."""
    out = bytearray()
    for number, obj in enumerate(objects, start=1):
        if isinstance(obj, tuple):
            head, data = obj
            body = head.replace(b">>", b" /Length %d >>" % len(data), 1) + b"\nstream\n" + data + b"\nendstream"
        else:
            body = obj
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    return bytes(out)


def function_seeds():
    put("pdf_function", "exponential-and-chain", pdf_objects(
        b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 2 /Range [0 1 0 0.8 0 1] >>",
        b"1 0 R",
        b"<< /FunctionType 2 /Domain [-1 1] /C1 [2] /N 0.5 >>"))
    put("pdf_function", "sampled", pdf_objects(
        (b"<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [4] /BitsPerSample 8 >>",
         bytes(range(0, 240, 20))),
        (b"<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 3] /BitsPerSample 12"
         b" /Encode [0 1 0 2] /Decode [0 2] /Filter /ASCIIHexDecode >>", b"000FFF0808000FFF123ABC>"),
        (b"<< /FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1 0 1] /Size [2 2 2] /BitsPerSample 1"
         b" /Order 3 >>", b"\xa5\x5a"),
        (b"<< /FunctionType 0 /Domain [0 1] /Range [-1 1] /Size [3] /BitsPerSample 32 >>",
         bytes(range(12)))))
    put("pdf_function", "calculator-and-stitching", pdf_objects(
        (b"<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1] >>",
         b"{ 2 copy gt { exch } if 0.5 mul exch dup mul }"),
        b"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>",
        b"<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R 2 0 R] /Bounds [0.5]"
        b" /Encode [0 1 1 0] /Range [0 1 0 1] >>"))
    # A stream whose data runs to the end of the input, nested in arrays in
    # dictionaries: each container went on from where the stream began and
    # met it again, so the parse took time exponential in the depth.
    (HERE / "pdf_function" / "fault-stream-cut-off-nested").write_bytes(
        b"1 0 obj\n" + b"<< /K [ " * 20 + b"<< /FunctionType 0 /Length 9 0 R >> stream\n" + b"0 " * 200)


def sign_seeds():
    pki = signing.Pki()
    root_key = pki.key("root")
    root, root_pem = pki.cert("root", root_key, "/C=CN/O=Fuzz/CN=Fuzz Root", extensions=(
        "basicConstraints=critical,CA:TRUE", "keyUsage=critical,keyCertSign,cRLSign"))
    signer_key = pki.key("signer")
    signer, signer_pem = pki.cert("signer", signer_key, "/C=CN/O=Fuzz/CN=Fuzz Signer", root_pem, root_key, (
        "basicConstraints=CA:FALSE", "keyUsage=critical,digitalSignature,nonRepudiation",
        "subjectKeyIdentifier=hash"), serial=0x1234)
    tsa_key = pki.key("tsa")
    tsa, _ = pki.cert("tsa", tsa_key, "/C=CN/O=Fuzz/CN=Fuzz TSA", root_pem, root_key, (
        "basicConstraints=CA:FALSE", "extendedKeyUsage=critical,timeStamping"))
    rsa_key = pki.key("rsa", "RSA")
    rsa, rsa_pem = pki.cert("rsa", rsa_key, "/C=CN/O=Fuzz/CN=Fuzz RSA", extensions=(
        "basicConstraints=critical,CA:TRUE",))

    put("sign_cert", "sm2-chain", signer + root)
    put("sign_cert", "sm2-root", root)
    put("sign_cert", "rsa-self-signed", rsa)
    put("sign_crl", "revoking-signer", signing.crl(pki, root_key, root, [0x1234, 0x77]) + root + signer + tsa)

    the_seal = signing.seal(pki, root_key, root)
    when = signing.now_gtime(60)
    digest = signing.sm3(b"<Signature/>")
    put("sign_seal", "ses-v4", signing.ses_v4(pki, signer_key, signer, the_seal, digest, when))
    put("sign_seal", "ses-v1", signing.ses_v1(pki, signer_key, signer, the_seal, digest, when))
    put("sign_seal", "plain", signing.plain_value(pki, signer_key, signer, digest, when))
    put("sign_der", "oid-text", "1.2.156.10197.1.501\n")
    put("sign_der", "ses-v4", signing.ses_v4(pki, signer_key, signer, the_seal, digest, when))
    put("sign_der", "elements", signing.seq(
        signing.integer(-129), signing.integer(2 ** 70), signing.oid("1.2.840.113549.1.1.11"),
        signing.oid("2.999.1"), signing.utf8("名"), signing.gtime("20240101000000Z"),
        signing.octets(signing.seq(signing.der(0x05, b""))), signing.bits(b"\xff", 3),
        signing.der(0xA3, signing.ia5("x" * 200))) + b"\x04\x81\x03abc" + b"\x30\x80")

    content = b"signed content"
    info = signing.sm2_signer_info(pki, signer_key, signer, content)
    cms = signing.signed_data(content, [signer, root], [info])
    signature = signing.members(signing.members(signing.members(signing.members(cms)[1])[0])[-1])[0]
    stamped = signing.element_content(signing.members(signature)[-1])
    token = signing.timestamp_token(pki, tsa_key, tsa, [root], stamped)
    put("sign_cms", "sm2-with-timestamp", signing.with_unsigned_attribute(
        cms, signing.seq(signing.oid(signing.TIMESTAMP_TOKEN), signing.der_set(token))))
    put("sign_cms", "token", token)
    put("sign_cms", "rsa", pki.rsa_cms(rsa_pem, rsa_key, content))

    parts = package_parts(["Pages/Page_0/Content.xml"])
    put("sign_verify", "seal", zip_of(signing.sign_package(NS, parts, lambda p, xml: signing.ses_v4(
        pki, signer_key, signer, the_seal, signing.sm3(xml), when))))
    put("sign_verify", "plain", zip_of(signing.sign_package(NS, parts, lambda p, xml: signing.plain_value(
        pki, signer_key, signer, signing.package_digest(p), when))))
    put("sign_verify", "cms", zip_of(signing.sign_package(NS, parts, lambda p, xml: signing.signed_data(
        xml, [signer, root], [signing.sm2_signer_info(pki, signer_key, signer, xml)]))))
    # A sound seal signed an hour before its certificate's validity, with no
    # trust anchor configured: the chain's status named the expiry, the
    # compliance summary took that for "anchors were configured" and dropped
    # its note that the signer's identity is unverified, so the signature
    # read as sound.
    early = signing.now_gtime(-3600)
    (HERE / "sign_verify" / "fault-seal-before-certificate").write_bytes(zip_of(signing.sign_package(
        NS, parts, lambda p, xml: signing.ses_v4(pki, signer_key, signer, the_seal, signing.sm3(xml), early))))


def app_seeds():
    calls = {
        "start-batch": ("start_batch", {
            "paths": ["/d/a.ofd"], "mode": "meta",
            "cfg": {"mode": "meta", "files": ["/d/a.ofd", "/d/b.ofd"], "outDir": "/o", "overwrite": True,
                    "pages": "1-3, 5", "textMode": "auto", "metaPatch": {"title": "T", "customDatas": [["k", "v"]]},
                    "metaPatches": [{"file": "/d/a.ofd", "patch": ["t", None, "s"]}, ["/d/b.ofd"]]}}),
        "convert-file": ("convert_file", {"file": "/d/a.ofd", "outDir": None, "opts": [
            "ofd2pdf", "2-4,7", "", True, False, True, False]}),
        "meta-edit": ("meta_edit_file", {"path": "/d/a.ofd", "includeSigned": False, "patch": {
            "title": None, "author": "A", "customDatas": [["k", "v"]], "autoModDate": False}}),
        "meta-excel-import": ("meta_excel_import", {"path": "/d/m.xlsx", "files": ["/d/a.ofd"]}),
        "preview": ("preview_render", {"path": "/d/a.ofd", "page": 0, "targetWidth": 800}),
        "template-delete": ("meta_template_delete", {"id": -3}),
        "reveal": ("reveal_path", {"path": "/nonexistent/a.ofd"}),
        "unknown": ("no_such_command", {}),
    }
    for name, (command, args) in calls.items():
        put("commands", name, command + "\n" + json.dumps(args, ensure_ascii=False))
    put("commands", "raw-body", b"ofda_check_file\n\x00%PDF")
    # An edit patch in array form passed the command's check, which took it
    # as a MetaPatchSpec would be, and failed only once the edit ran:
    # metadata editing reads an edit from an object only.
    (HERE / "commands" / "fault-edit-patch-array").write_text(
        'meta_edit_file\n{"path":"/d/a.ofd","includeSigned":false,"patch":["t",null]}')
    put("config_import", "backup", json.dumps({
        "kind": "trovasket-config", "version": 1,
        "settings": {"theme": "light", "fontDirs": ["/f"], "n": 1.5},
        "templates": [{"createdAt": "2024-01-01 00:00:00", "id": 1, "name": " 发票 ", "patch": {"title": "T"}},
                      {"name": "kept", "patch": [None, "a"]}, {"name": "  "}, 7]}, ensure_ascii=False, indent=2))
    shared = ('<sst><si><t>文件名</t></si><si><t>标题</t></si><si><t>a.ofd</t></si><si><r><t>自定</t></r>'
              '<r><t>义</t></r></si></sst>')
    sheet = ('<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>'
             '<c r="C1" t="s"><v>3</v></c><c r="D1" t="inlineStr"><is><t>作者</t></is></c></row>'
             '<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2" t="inlineStr"><is><t> 标题一 </t></is></c>'
             '<c r="C2"><v>42</v></c></row><row r="3"><c r="A3" t="inlineStr"><is><t>b.ofd</t></is></c>'
             '<c r="D3" t="inlineStr"><is><t>作者乙</t></is></c></row><row r="5"><c r="A5" t="inlineStr">'
             '<is><t>z.ofd</t></is></c></row></sheetData></worksheet>')
    put("xlsx_import", "filled", zip_of({"[Content_Types].xml": "<Types/>", "xl/workbook.xml": "<workbook/>",
                                         "xl/sharedStrings.xml": shared, "xl/worksheets/sheet1.xml": sheet}))


def ofda_seeds():
    parts = package_parts(["Pages/Page_0/Content.xml"])
    parts["Doc_0/Document.xml"] = parts["Doc_0/Document.xml"].replace(
        "</ofd:Pages>", '</ofd:Pages><ofd:Permissions><ofd:Print Printable="false"/></ofd:Permissions>'
        '<ofd:Extensions><ofd:Extension AppName="x"/></ofd:Extensions>')
    parts["Doc_0/Pages/Page_0/Content.xml"] = parts["Doc_0/Pages/Page_0/Content.xml"].replace(
        'Boundary="0 0 10 10">', 'Boundary="0 0 10 10"><ofd:Actions><ofd:Action Event="CLICK">'
        '<ofd:URI URI="http://example.com"/></ofd:Action></ofd:Actions>')
    put("ofda", "violations", zip_of(parts))
    put("ofda", "one-page", zip_of(package_parts(["Pages/Page_0/Content.xml"])))


def pdf_with_table(*objects):
    """A whole PDF file: a header, the objects (as pdf_objects writes
    them, object 1 the catalog) and a table that finds them."""
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for number, obj in enumerate(objects, start=1):
        offsets.append(len(out))
        out += pdf_objects(obj).replace(b"1 0 obj", b"%d 0 obj" % number, 1)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return bytes(out)


def pdf2ofd_seeds():
    """A page of what the converter carries over: a clipped path in a
    group with transparency, text in a standard font, an image with a soft
    mask, a link, and an outline entry."""
    content = (b"q 0 0 100 100 re W n /GS1 gs 1 0 0 rg 10 10 m 90 10 l 50 80 l h f Q "
               b"BT /F1 12 Tf 20 120 Td (Hello) Tj ET q 40 0 0 40 120 20 cm /Im1 Do Q")
    put("pdf2ofd", "page", pdf_with_table(
        b"<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [9 0 R]"
        b" /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >>"
        b" /ExtGState << /GS1 << /ca 0.5 /BM /Multiply >> >> >> >>",
        (b"<< >>", content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        (b"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB"
         b" /BitsPerComponent 8 /SMask 10 0 R >>", bytes(range(0, 240, 20))),
        b"<< /Type /Outlines /First 8 0 R /Last 8 0 R /Count 1 >>",
        b"<< /Title (Start) /Parent 7 0 R /Dest [3 0 R /XYZ 0 200 0] >>",
        b"<< /Type /Annot /Subtype /Link /Rect [20 115 60 135] /Border [0 0 0]"
        b" /A << /S /URI /URI (https://example.com/) >> >>",
        (b"<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray"
         b" /BitsPerComponent 8 >>", bytes([255, 128, 64, 0]))))


def main():
    put("xml", "document", f'<?xml version="1.0" encoding="UTF-8"?>\n<ofd:OFD {NS} Version="1.0">'
        '<ofd:DocBody a="x&amp;y" b=\'&#20013;\'><!-- c --><ofd:DocRoot>Doc_0/Document.xml'
        '</ofd:DocRoot><![CDATA[<raw>]]><e/></ofd:DocBody></ofd:OFD>')
    put("xml", "gbk", b'<?xml version="1.0" encoding="GBK"?><a t="\xd6\xd0">\xce\xc4</a>')
    put("zip", "two-entries", zip_of({"a.xml": "<a/>" * 20, "b/c.png": b"\x89PNG"}))
    put("package", "one-page", zip_of(package_parts(["Pages/Page_0/Content.xml"])))
    put("package", "two-pages", zip_of(package_parts(["Pages/Page_0/Content.xml",
                                                      "Pages/Page_1/Content.xml"])))
    put("render", "one-page", zip_of(package_parts(["Pages/Page_0/Content.xml"])))
    put("render", "filled-path", package_with_entries(
        '<ofd:Page ID="2" BaseLoc="Pages/P/Content.xml"/>',
        {"Pages/P/Content.xml": '<ofd:Area><ofd:PhysicalBox>0 0 50 40</ofd:PhysicalBox></ofd:Area>'
         '<ofd:Content><ofd:Layer ID="5"><ofd:PathObject ID="6" Boundary="5 5 30 20" Fill="true" '
         'LineWidth="1" CTM="1 0 0 1 0 0"><ofd:FillColor Value="255 0 0" Alpha="128"/>'
         '<ofd:AbbreviatedData>M 0 0 L 30 0 Q 30 20 0 20 C</ofd:AbbreviatedData></ofd:PathObject>'
         '</ofd:Layer></ofd:Content>'}))
    put("jbig2", "file", b"\x97JB2\r\n\x1a\n\x01\x00\x00\x00\x01" + jbig2_segments()
        + struct.pack(">IBBBI", 3, 51, 0, 0, 0))
    put("jbig2_globals", "no-globals", b"\x00\x00" + jbig2_segments())
    put("jpx", "grey-4x4", tiny_j2k())
    put("image", "rgba-png", tiny_png())
    put("image", "bmp-24", tiny_bmp())
    ttf = tiny_ttf()
    put("sfnt", "truetype", ttf)
    put("subset", "truetype", b"\x02" + ttf)
    put("program_fit", "truetype-scaled", b"\x01" + ttf)
    put("program_fit", "truetype-characters", b"\x03" + ttf)
    put("program_fit", "cff-wrapped", b"\x00" + tiny_cff())
    put("cff", "name-keyed", tiny_cff())
    # build_cid_font once rebuilt a program whose Top DICT stops at a
    # reserved operator (22) after its entries; the summary reader refuses it.
    (HERE / "cff" / "fault-top-dict-stops-early").write_bytes(cff_with_top_tail(b"\x16\x8b\x11"))
    # A BaseLoc holding a control character: the part was stored under the
    # name as it stands while Document.xml, written through the XML
    # serializer, named it with U+FFFD, so the page lost its content.
    (HERE / "package" / "fault-control-char-in-base-loc").write_bytes(package_with_entries(
        '<ofd:Page ID="2" BaseLoc="Pages/P\x01/Content.xml"/>',
        {"Pages/P\x01/Content.xml": "<ofd:Content><ofd:Layer ID=\"5\"/></ofd:Content>"}))
    # Two entries sharing one page file but not its area: one write stored
    # each page in the same part, the last one won, and the first page came
    # back with the second one's area.
    (HERE / "package" / "fault-two-pages-one-file").write_bytes(package_with_entries(
        '<ofd:Page ID="2" BaseLoc="P.xml"><ofd:Area><ofd:PhysicalBox>0 0 10 10</ofd:PhysicalBox>'
        '</ofd:Area></ofd:Page><ofd:Page ID="3" BaseLoc="P.xml"/>',
        {"P.xml": "<ofd:Content/>"}))
    put("font_cache", "empty",
        '{"version":1,"dirs":[],"files":[],"index":{"files":[],"entries":{}}}')
    put("font_cache", "one-face",
        '{"version":1,"dirs":["/f"],"files":[{"path":"/f/a.ttf","size":10,"mtimeMs":5}],'
        '"index":{"files":["/f/a.ttf"],"entries":{"seed":[{"file":0,"face_index":0,"style":0}]}}}')
    put("pdf_object", "objects", "1 0 obj\n<< /Type /Page /Kids [2 0 R 3 0 R] /N 1.5 /S (a\\(b\\)\\101)"
        " /H <4142> /B true /Z null >>\nstream\nabc\nendstream\nendobj\n% comment\n[/a/b#20c -3 .5]")
    put("pdf_content", "page", "/Span <</MCID 0>> BDC q 1 0 0 1 72 700 cm 0.5 g 0 0 m 10 0 l 5 8 v h f*"
        " Q BT /F1 12 Tf 14 TL (Hi) Tj [(a) -120 (b)] TJ T* 1 2 (c) \" ET EMC BX foo EX /Im1 Do\n"
        "BI /W 2 /H 2 /BPC 1 /CS /G /F /AHx ID 00C0>\nEI [3 1] 0 d 1 j 0 J 10 M")
    put("pdf_file", "one-page", pdf_file(xref_ok=True))
    put("pdf_file", "broken-xref", pdf_file(xref_ok=False))
    pdf2ofd_seeds()
    put("pdf_filter", "hex", b"\x00" + b"41 42 4\n>")
    put("pdf_filter", "ascii85", b"\x01" + b"87cURD]i,\"Ebo80~>")
    put("pdf_filter", "runlength", b"\x02" + b"\x02abc\xfdz\x80")
    put("pdf_filter", "flate-png", b"\x05\x02\x02\x03\x00\x04\x00"
        + zlib.compress(b"\x02" + bytes(range(12)) + b"\x01" + bytes(12)))
    put("pdf_filter", "lzw", b"\x04\x00\x00\x03\x00\x01\x01" + bytes([0x80, 0x0B, 0x60, 0x50, 0x22,
                                                                    0x0C, 0x0C, 0x85, 0x01]))
    put("pdf_filter", "ccitt-g4", b"\x06\x04\xff\x00\x10\x00\x02" + bytes([0x26, 0xA0, 0x00, 0x10, 0x01]))
    put("ps_calc", "ifelse", b"\x02\x40\xc0{ 2 copy add exch pop dup 0.5 gt { 1 } { 0 } ifelse "
        b"3 1 roll atan sqrt }")
    put("pdf_cmap", "to-unicode", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n2 beginbfchar <0003> <0020>"
        " <0024> <D83DDE00> endbfchar\n1 beginbfrange <0010> <0012> [<0041> <0042> <0043>]"
        " endbfrange\n1 begincidrange <0000> <00FF> 1 endcidrange endcmap")
    put("pdf_security", "rc4-r2", bytes([0x09, 2, 1, 5, 0xFF, 0xFF, 0xFF, 0xFC, 32]) + bytes(32)
        + bytes([32]) + bytes(32) + bytes([1, 16]) + bytes(16) + bytes([0]) + b"secret data")
    shared = ('<sst><si><t>文件名</t></si><si><r><t>a</t></r><r><t xml:space="preserve"> b</t></r></si>'
              '<si><t/></si></sst>').encode()
    put("xlsx", "filled-sheet", bytes([(len(shared) + 15) // 16]) + shared.ljust((len(shared) + 15) // 16 * 16)
        + '<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" s="1"/>'
          '<c t="inlineStr"><is><t>A&amp;B&#x6587;</t></is></c></row><row r="7"/>'
          '<row r="99999999"><c r="XFE2"><v>1</v></c><c><f>1+1</f><v>2</v></c></row>'
          '<row><c r="B3" t="s"><v> 1 </v></c></row></sheetData></worksheet>'.encode())
    function_seeds()
    sign_seeds()
    app_seeds()
    ofda_seeds()

    # The bridge's requests: the first byte cuts the rest into pieces.
    host = "Host: 127.0.0.1:8000\r\n"
    put("http_request", "command", b"\x5a" + (
        "POST /t/abc/invoke/collect_files HTTP/1.1\r\n" + host + "Origin: http://127.0.0.1:8000\r\n"
        "Content-Type: application/json\r\nContent-Length: 33\r\n\r\n"
        '{"paths":["/a/b.ofd"],"mode":"x"}').encode())
    put("http_request", "page", b"\x13" + ("GET /t/abc/index.html?v=1 HTTP/1.1\r\n" + host +
                                          "Accept: text/html\r\n\r\n").encode())
    put("http_request", "events", b"\xff" + ("GET /t/abc/events HTTP/1.1\r\n" + host +
                                            "Accept: text/event-stream\r\nCache-Control: no-cache\r\n\r\n").encode())
    put("http_request", "chunked", b"\x01" + ("POST /t/abc/browse HTTP/1.1\r\n" + host +
                                             "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n").encode())
    put("http_request", "raw-body", b"\x77" + ("POST /t/abc/invoke/x HTTP/1.1\r\n" + host +
                                              "Content-Type: application/octet-stream\r\nContent-Length: 4\r\n\r\n").encode()
        + bytes([0, 0xff, 0x0d, 0x0a]))


if __name__ == "__main__":
    main()
