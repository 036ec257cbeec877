#!/usr/bin/env python3
"""Checks that the project's #include lines follow its layers.

Fails (exit 1, one line per fault) when
  - a library includes a library that does not stand below it in the layer
    diagram of ARCHITECTURE.md, or a folder inside a library includes a
    folder of the same library that is not below it in that library's order;
  - a header in a detail/ folder, or a *_impl.h header, is included from
    outside the folder that owns it (a library's own tests/ may use them);
  - a .cpp file with a header of the same name beside it does not include
    that header first;
  - a file of one library, or of bench/, fuzz/ or testsupport/, includes
    a header of another library that is not in that library's public face
    (PUBLIC_FACE below; tests and those folders may also use a library's
    tests/ kits, and bench/ and fuzz/ the headers of PROBE_FACE);
  - a library's code opens a namespace other than its own (NAMESPACES);
  - a helper of ONE_DEFINITION is defined anywhere but in its one place;
  - a library's product code outside its limits.h defines a kMax...
    constant that FORMAT_FACTS does not name (caps live in limits.h);
  - a library's product code includes a library its CMake target does not
    link (ofd_library(... LIBS ...) in its CMakeLists.txt).

    scripts/check_includes.py [SOURCE_DIR] [--count]

--count prints the number of faults of each kind and exits 0; it is how the
before/after figures of a layering change are taken.

The tables below are the diagram in code: a new library or a new folder
inside one gets its line here and in ARCHITECTURE.md.
"""

import pathlib
import re
import sys

# Libraries, bottom up: a library may include only libraries of a lower
# rank. Libraries of one rank are independent of each other.
LIBRARY_RANK = {
    "base": 0,
    "core": 1,
    "codecs": 1,
    "fonts": 1,
    "pdf": 1,
    "sign": 2,
    "render": 3,
    "convert/common": 4,
    "convert/ofd2pdf": 5,
    "convert/pdf2ofd": 5,
    "archive": 5,
    "meta": 5,
    "app": 6,
    "ui": 7,
}

# The order inside a library, bottom up: each entry is one rank, a list of
# folder names (first path component below the library) or of file names at
# the library's top (a name without its extension stands for the .h and the
# .cpp). A key naming a folder inside a library ("lib/folder") orders that
# folder's own sub-folders and files the same way; two files in the folder
# are compared there. An entry may include its own folder and any lower
# rank, never a sibling of the same rank. A library's limits.h is always at
# the bottom. Folders not listed stand above everything listed, so a new
# folder may use the rest of its library but nothing may lean on it until
# it is placed here.
INNER_ORDER = {
    "base": [
        ["errno_text.h", "utf8.h", "utf8.cpp", "byte_buffer.h", "byte_buffer.cpp", "huge_pages.h",
         "huge_pages.cpp"],
        ["utf16.h", "utf16.cpp", "random_bytes.h", "random_bytes.cpp", "read_file.h", "read_file.cpp",
         "replace_file.h", "replace_file.cpp"],
        ["mapped_file.h", "mapped_file.cpp"],
    ],
    "core": [["error"], ["package", "xml"], ["model"], ["document"]],
    "codecs": [["jbig2", "jpx"]],
    "fonts": [
        ["font_error.h", "font_error.cpp"],
        ["sfnt"],
        ["outline.h", "outline.cpp"],
        ["cff", "index"],
        ["subset"],
    ],
    "pdf": [["core"], ["crypt", "filters", "function", "cmap"], ["object"], ["file"]],
    "render": [
        ["image", "font"],
        ["records"],
        ["geometry"],
        ["text"],
        ["raster"],
        ["blend", "stamp"],
        ["walk"],
    ],
    "convert/ofd2pdf": [["writer"], ["resources", "font"], ["surface"], ["document"]],
    "convert/pdf2ofd": [["records"], ["resources"], ["page"], ["fonts"], ["document"]],
    # The page interpreter by concern. state/ also declares the interpreter's
    # entry points (content_loop.h, content_apart.h): soft masks, tiling
    # patterns and Type 3 glyphs run content again through them, and
    # interpret/ defines them, so the re-entry needs no folder above its own.
    "convert/pdf2ofd/page": [
        ["shading"], ["state"], ["color"], ["transparency"], ["paint"], ["text"], ["interpret"],
    ],
    "convert/pdf2ofd/document": [
        ["outlines", "document_info", "page_clips", "page_numbers", "text_runs", "pdf_decoders",
         "attachments", "raster_fallback"],
        ["images", "annotations"],
        ["font_pass", "page_files"],
        ["document_driver"],
    ],
    "sign": [["der"], ["common"], ["crypto"], ["cert"], ["seal"], ["cms"], ["verify"]],
    "archive": [["check"], ["repair"], ["ofda.h"]],
    "app": [["detail"], ["store"], ["state"], ["shell"], ["job"], ["batch"], ["commands"], ["desktop"]],
    "meta": [
        ["meta_patch.h", "meta_patch.cpp"],
        ["doc_info_view.h", "doc_info_view.cpp"],
        ["meta_edit.h", "meta_edit.cpp"],
        ["meta_sheet.h", "meta_sheet.cpp", "xlsx_scan.h", "xlsx_scan.cpp"],
        ["meta_excel_import.h", "meta_excel_import.cpp", "meta_excel_export.h", "meta_excel_export.cpp"],
    ],
}

# The public face of each library: the headers (paths below the library)
# that other libraries, their tests and testsupport/ may include.
# Everything else is private to the library. "*" opens all of it (base/ is
# a box of small helpers, convert/common/ two records). A header joins a
# face when another library has a reason to use it, and the line here says
# so where the name does not.
PUBLIC_FACE = {
    "base": ["*"],
    "core": [
        "error/ofd_error.h",
        "limits.h",
        "package/part_map.h", "package/part_path.h", "package/sm3.h",
        "package/zip_package.h", "package/zip_reader.h", "package/zip_writer.h",
        "xml/text_encoding.h", "xml/xml_element.h", "xml/xml_reader.h", "xml/xml_writer.h",
        # The document model: the records readers and writers share.
        "model/ofd_package.h", "model/document_root.h", "model/page.h", "model/page_file.h",
        "model/page_object.h", "model/resource.h", "model/resource_lookup.h", "model/value_types.h",
        "model/path_data.h", "model/clip.h", "model/color.h", "model/graphic_props.h", "model/affine.h",
        "model/annotation.h", "model/action.h", "model/attachment.h", "model/custom_tag.h",
        "model/signature.h", "model/entry_file.h",
        "model/kept_xml.h",  # the repair keeps parts it does not model as they were
        "document/package_reader.h", "document/package_writer.h",
    ],
    "codecs": ["jbig2/jbig2.h", "jpx/jpx.h"],
    "fonts": [
        "font_error.h",
        "outline.h",
        "sfnt/sfnt_face.h", "sfnt/sfnt_tag.h", "sfnt/sfnt_directory.h", "sfnt/name.h", "sfnt/cmap.h",
        "sfnt/cmap_repair.h",
        "sfnt/post_names.h",  # PDF font loading names glyphs of a TrueType program by its post table
        "cff/cff_cid.h", "cff/cff_index.h", "cff/cff_strings.h", "cff/cff_summary.h", "cff/cff_wrap.h",
        "cff/cff_dict.h", "cff/cff_program.h",  # the Type 1 conversion's tests read its CFF back
        "cff/cff_charset.h",  # PDF font loading reads a bare CFF program's own encoding
        "subset/truetype_subset.h",
        "subset/composite_repair.h",  # PDF font loading repairs embedded TrueType programs before use
        "subset/program_fit.h",  # PDF font loading fits embedded programs to the PDF's widths and text
        "index/system_font_index.h", "index/font_index.h", "index/font_scan.h", "index/event_sink.h",
        "index/fallback_font.h", "index/font_dirs.h", "index/font_lookup.h", "index/name_key.h",
        "index/font_substitutes.h",  # the one substitution table of both directions and the repair
    ],
    "pdf": [
        "limits.h",
        # The object syntax: values, names, errors, rectangles; the lexer and
        # parser read the converter's own PDF output back in tests.
        "core/error.h", "core/name.h", "core/primitive.h", "core/rectangle.h",
        "core/lexer.h", "core/object_parser.h",
        "file/open_pdf.h", "file/object_store.h",
        "filters/filters.h", "filters/decoder_hooks.h",
        "function/function.h",
        "function/postscript_calc.h",  # shading functions keep the parsed calculator program
        "cmap/cmap_parser.h",
        # The typed records: what the reader is for.
        "object/resolver.h", "object/read_value.h", "object/small_values.h", "object/typed_stream.h",
        "object/debug_fmt.h",
        "object/catalog.h", "object/name_tree.h", "object/outline.h", "object/destination.h",
        "object/embedded_file.h", "object/page/page.h", "object/page/page_tree.h",
        "object/resources.h", "object/xobject.h", "object/image_dict.h", "object/color_space.h",
        "object/pattern.h", "object/function_dict.h", "object/content_op.h", "object/content_parse.h",
        "object/font/font.h", "object/font/font_data.h", "object/annotation/annotation.h",
    ],
    "sign": [
        "common/sign_error.h",
        "der/der_writer.h",  # tests of other libraries build seals with it
        "seal/ses_signature.h",
        "verify/signature_verify.h",
    ],
    "render": [
        "limits.h",
        "image/image_data.h", "image/image_decode.h", "image/decoded_image_cache.h", "image/png_encode.h",
        "font/loaded_font.h",
        "records/render_records.h", "records/render_target.h",
        "text/glyph_outline.h",
        "blend/blend_rgba.h",
        "walk/render_page.h", "walk/render_options.h",
        "walk/render_context.h",  # the repair's tests compare the resources a page resolves to
    ],
    "convert/common": ["*"],
    "convert/ofd2pdf": ["convert_ofd2pdf.h", "document/ofd2pdf_options.h"],
    "convert/pdf2ofd": ["convert_pdf2ofd.h"],
    "archive": [
        "ofda.h",
        "check/check_ofda.h", "check/compliance_report.h", "check/signature_summary.h",
        "repair/font_resolver.h", "repair/repair_records.h",
    ],
    "meta": ["meta_patch.h", "doc_info_view.h", "meta_edit.h", "meta_excel_export.h", "meta_excel_import.h"],
    "app": [],
    "ui": [],
}

# What fuzz/ and bench/ may include of a library beyond its face (and its
# tests/ kits): the parsers and steps a fuzzer or a benchmark drives on
# their own. A fuzzer of the CRL parser has to call the CRL parser; the
# line here keeps that reach named, and anything else stays private to the
# library. Headers of detail/ folders and *_impl.h headers are not listed
# but where a benchmark measures the decoder's inner loops one by one.
PROBE_FACE = {
    "codecs": [
        "limits.h",
        "jbig2/detail/integer_decoder.h", "jbig2/detail/jbig2_decode_impl.h",  # the coding loops timed apart
    ],
    "fonts": ["index/font_cache.h", "sfnt/cmap_build.h"],
    "pdf": ["crypt/security_handler.h"],
    "sign": [
        "limits.h", "der/der_reader.h", "seal/plain_signed_value.h",
        "cert/cert_chain.h", "cert/cert_info.h", "cert/crl.h", "cert/revocation.h", "cert/x509_cert.h",
        "cms/cms_signed_data.h", "cms/cms_verify.h", "cms/timestamp.h",
    ],
    "render": ["text/system_fonts.h", "stamp/stamp_cache.h", "walk/draw_stamps.h"],
    "convert/ofd2pdf": [
        "document/page_deflater.h", "document/pdf_document.h", "resources/encoded_image.h",
        "surface/pdf_target.h", "writer/pdf_deflate.h", "writer/pdf_writer.h",
    ],
    "convert/pdf2ofd": ["document/document_driver.h"],
    "meta": ["limits.h", "meta_sheet.h", "xlsx_scan.h"],
    "app": [
        "batch/batch_engine.h", "job/process_file.h",
        "commands/command_table.h", "commands/job_records.h", "commands/json_reader.h",
        "commands/meta_patch_check.h",
        "shell/http_request.h", "store/config_backup.h", "store/config_store.h",
    ],
}

# The namespace each library's code opens at file scope: its own, or one
# below it. core is the document model in `ofd` itself, with `ofd::detail`.
NAMESPACES = {
    "base": "ofd::base",
    "core": "ofd",
    "codecs": "ofd::codecs",
    "fonts": "ofd::fonts",
    "pdf": "ofd::pdf",
    "sign": "ofd::sign",
    "render": "ofd::render",
    "convert/common": "ofd::convert",
    "convert/ofd2pdf": "ofd::ofd2pdf",
    "convert/pdf2ofd": "ofd::pdf2ofd",
    "archive": "ofd::archive",
    "meta": "ofd::meta",
    "app": "ofd::app",
}
NAMESPACE_RE = re.compile(r"^namespace\s+(ofd(?:::\w+)*)\s*\{", re.MULTILINE)

# Helpers with one implementation each: the file that defines the name, and
# no other product file defines a function of that name (tests and
# benchmarks may keep small local helpers of their own).
ONE_DEFINITION = {
    "base64_encode": "base/base64.cpp",
    "base64_decode": "base/base64.cpp",
    "random_bytes": "base/random_bytes.cpp",
    "uuid_v4_text": "base/random_bytes.cpp",
    "siphash13": "base/siphash.cpp",
    "days_from_civil": "base/civil_time.cpp",
    "days_in_month": "base/civil_time.cpp",
    "is_leap_year": "base/civil_time.cpp",
    "seconds_from_civil": "base/civil_time.cpp",
    "civil_from_seconds": "base/civil_time.cpp",
    "iso_date_time_text": "base/civil_time.cpp",
    "utf16_to_utf8": "base/utf16.cpp",
    "append_utf16be": "base/utf16.cpp",
    "utf16_units": "base/utf16.cpp",
    "read_file": "base/read_file.cpp",
    "read_whole_file": None,
    "read_shared_file": "base/read_file.cpp",
    "map_file": "base/mapped_file.cpp",
    "share_bytes": "base/byte_buffer.cpp",
    "hint_huge_pages": "base/huge_pages.cpp",
    "replace_file": "base/replace_file.cpp",
    "replace_file_atomically": None,
    "write_all": "base/replace_file.cpp",
    "text_reference_char": "core/xml/xml_tokenizer.cpp",
    "font_of_buffer": "render/walk/render_context.cpp",
}
# The kMax... constants that may stay beside their code: they state a fact
# of a format or of a type (a field's width, a buffer a text always fits),
# not a cap this system puts on input, work or memory. Every other kMax...
# constant of a library's product code belongs in that library's limits.h,
# with its reason. Keys are (file, name).
FORMAT_FACTS = {
    ("convert/ofd2pdf/writer/pdf_value.h", "kMaxPdfRealText"): "the longest text of a float",
    ("convert/ofd2pdf/writer/pdf_value.h", "kMaxText"): "a small value's text fits this buffer",
    ("convert/ofd2pdf/writer/pdf_value.h", "kMaxPdfThousandthsText"): "the longest text of a 64-bit count of thousandths",
    ("convert/pdf2ofd/document/images/image_convert.cpp", "kMaxImageBits"): "PDF images have 1 to 16 bits",
    ("convert/pdf2ofd/document/page_numbers.cpp", "kMaxExtraDigits"): "the digits an enlargement adds",
    ("convert/pdf2ofd/document/page_numbers.cpp", "kMaxDrift"): "rounding drift of written steps",
    ("codecs/jbig2/integer_decoder.cpp", "kMax"): "the int32 range of a decoded integer",
    ("core/model/path_data.cpp", "kMaxGroup"): "the most operands of one path command (A)",
    ("core/package/zip_records_impl.h", "kMaxCommentLength"): "a 16-bit length field",
    ("pdf/object/page/page_tree.cpp", "kMax"): "the uint32 fields of an error",
    ("pdf/filters/filter_flate.cpp", "kMaxChunk"): "zlib counts in uInt",
    ("pdf/filters/filter_flate.cpp", "kMax"): "the step a flate buffer grows by",
    ("pdf/crypt/crypt_key.cpp", "kMaxUsedKeyBytes"): "an RC4 file key has at most 16 bytes",
}
CAP_RE = re.compile(r"^[ \t]*(?:static[ \t]+|inline[ \t]+)*constexpr\b[^;=(]*?\b(kMax\w*)[ \t]*=", re.MULTILINE)

# A function definition's head: a return type (no "(" before the name, so
# calls inside conditions do not count), the name, its parameters, "{".
# The head stays on one line: a pattern free to run across lines backtracks
# over every line of a large generated table.
DEFINITION_RE = re.compile(
    r"^[ \t]*(?:(?:static|inline|constexpr)[ \t]+)*[\w:<>,*& \t]*?[ \t*&:](\w+)[ \t]*\(", re.MULTILINE
)

# Folders outside the layers: their code may include any library, but only
# through its face (and its tests/ kits); bench/ and fuzz/ also through the
# library's PROBE_FACE. testsupport/ is shared by the tests, so it keeps to
# what a test of another library may use.
FREE_FOLDERS = ("bench", "testsupport", "fuzz")
PROBE_FOLDERS = ("bench", "fuzz")

SOURCE_SUFFIXES = (".h", ".cpp")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def library_of(rel):
    """The library a path (relative, '/'-separated) belongs to, or None."""
    for lib in sorted(LIBRARY_RANK, key=len, reverse=True):
        if rel == lib or rel.startswith(lib + "/"):
            return lib
    return None


def inner_rank(lib, rest):
    """Rank inside `lib` of a path `rest` below it; tests/ are not ranked."""
    head = rest.split("/", 1)[0]
    if head == "limits.h":
        return -1
    order = INNER_ORDER.get(lib, [])
    for rank, names in enumerate(order):
        if head in names or stem(head) in names:
            return rank
    return len(order)


def stem(name):
    return name.rsplit(".", 1)[0]


def owner_of_private(rel):
    """The folder that owns a detail/ or *_impl.h header, or None."""
    parts = rel.split("/")
    if "detail" in parts[:-1]:
        return "/".join(parts[: parts.index("detail")])
    if parts[-1].endswith("_impl.h"):
        return "/".join(parts[:-1])
    return None


def check_file(root, rel, includes):
    faults = []
    src_lib = library_of(rel)
    in_free = rel.split("/", 1)[0] in FREE_FOLDERS
    if src_lib is None and not in_free:
        return faults
    src_rest = rel[len(src_lib) + 1 :] if src_lib else ""
    src_is_test = src_rest.startswith("tests/")
    for line_no, target in includes:
        if not (root / target).is_file():
            continue  # a system or generated header
        where = f"{rel}:{line_no}: includes \"{target}\""
        dst_lib = library_of(target)
        probed = rel.split("/", 1)[0] in PROBE_FOLDERS and dst_lib is not None and in_face(
            dst_lib, target[len(dst_lib) + 1 :], PROBE_FACE
        )
        owner = owner_of_private(target)
        if owner is not None:
            inside = rel.startswith(owner + "/")
            own_test = src_is_test and dst_lib == src_lib
            if not inside and not own_test and not probed:
                faults.append(("private", f"{where}, private to {owner}/"))
        if in_free:
            if dst_lib is not None and dst_lib != src_lib and not probed:
                dst_rest = target[len(dst_lib) + 1 :]
                if not dst_rest.startswith("tests/") and not in_face(dst_lib, dst_rest):
                    faults.append(("face", f"{where}, not in the public face of {dst_lib}/"))
            continue
        if dst_lib is None:
            if target.split("/", 1)[0] == "testsupport" and src_is_test:
                continue
            faults.append(("layer", f"{where}, which belongs to no library"))
            continue
        if dst_lib != src_lib:
            if LIBRARY_RANK[dst_lib] >= LIBRARY_RANK[src_lib]:
                faults.append(("layer", f"{where}: {dst_lib}/ is not below {src_lib}/"))
            dst_rest = target[len(dst_lib) + 1 :]
            kit = src_is_test and dst_rest.startswith("tests/")
            if not kit and not in_face(dst_lib, dst_rest):
                faults.append(("face", f"{where}, not in the public face of {dst_lib}/"))
            continue
        if src_is_test:
            continue
        scope, src_in, dst_in = src_lib, src_rest, target[len(dst_lib) + 1 :]
        while True:
            src_head = src_in.split("/", 1)[0]
            dst_head = dst_in.split("/", 1)[0]
            nested = f"{scope}/{src_head}"
            if src_head != dst_head or "/" not in src_in or "/" not in dst_in or nested not in INNER_ORDER:
                break
            scope, src_in, dst_in = nested, src_in.split("/", 1)[1], dst_in.split("/", 1)[1]
        same_place = src_head == dst_head or (
            "/" not in src_in and "/" not in dst_in and stem(src_head) == stem(dst_head)
        )
        if not same_place and inner_rank(scope, dst_in) >= inner_rank(scope, src_in):
            faults.append(
                ("inner", f"{where}: {scope}/{dst_head} is not below {scope}/{src_head}")
            )
    if rel.endswith(".cpp") and src_lib is not None and not src_is_test:
        own = rel[: -len(".cpp")] + ".h"
        if (root / own).is_file():
            if not includes or includes[0][1] != own:
                faults.append(("own-header", f"{rel}: does not include \"{own}\" first"))
    return faults


def in_face(lib, rest, faces=PUBLIC_FACE):
    face = faces.get(lib, ["*"] if faces is PUBLIC_FACE else [])
    return any(e == "*" or e == rest or (e.endswith("/") and rest.startswith(e)) for e in face)


def defined_names(text):
    """Names of the functions a source text defines (not declares)."""
    names = []
    for m in DEFINITION_RE.finditer(text):
        depth, i = 0, m.end() - 1
        while i < len(text):
            if text[i] == "(":
                depth += 1
            elif text[i] == ")":
                depth -= 1
                if depth == 0:
                    break
            i += 1
        tail = text[i + 1 : i + 200].lstrip()
        for word in ("const", "noexcept"):
            if tail.startswith(word):
                tail = tail[len(word) :].lstrip()
        # An override implements an interface's method, whatever its name.
        if tail.startswith("{") or tail.startswith("->"):
            names.append((text.count("\n", 0, m.start(1)) + 1, m.group(1)))
    return names


def check_text(rel, text):
    """The namespace and one-definition faults of a product source file."""
    faults = []
    lib = library_of(rel)
    if lib is None or rel[len(lib) + 1 :].startswith("tests/"):
        return faults
    own = NAMESPACES.get(lib)
    for m in NAMESPACE_RE.finditer(text) if own else []:
        ns = m.group(1)
        ok = ns == own or ns.startswith(own + "::")
        if lib == "core":
            ok = ns in ("ofd", "ofd::detail")
        if not ok:
            line = text.count("\n", 0, m.start()) + 1
            faults.append(("namespace", f"{rel}:{line}: opens namespace {ns}, not {own}"))
    if pathlib.PurePosixPath(rel).name != "limits.h":
        for m in CAP_RE.finditer(text):
            if (rel, m.group(1)) not in FORMAT_FACTS:
                line = text.count("\n", 0, m.start(1)) + 1
                faults.append(("cap", f"{rel}:{line}: {m.group(1)} is a cap outside {lib}/limits.h"
                                      " (or a format fact FORMAT_FACTS does not list)"))
    if rel.endswith(".cpp"):
        for line, name in defined_names(text):
            if name in ONE_DEFINITION and ONE_DEFINITION[name] != rel:
                home = ONE_DEFINITION[name] or "nowhere (the helper was merged away)"
                faults.append(("duplicate", f"{rel}:{line}: defines {name}, whose one place is {home}"))
    return faults


def check_links(root, includes_of):
    """Libraries included by a library's product code but not linked."""
    faults = []
    for lib in LIBRARY_RANK:
        cmake = root / lib / "CMakeLists.txt"
        if not cmake.is_file():
            continue
        m = re.search(r"ofd_library\((\w+)(.*?)\)\s*$", cmake.read_text(), re.S | re.M)
        if not m:
            continue
        linked = set(re.findall(r"\bofd_\w+", m.group(2)))
        needed = set()
        for rel, includes in includes_of.items():
            if library_of(rel) != lib or rel[len(lib) + 1 :].startswith("tests/"):
                continue
            for _, target in includes:
                dst = library_of(target)
                if dst and dst != lib and (root / target).is_file():
                    needed.add(dst)
        for dst in sorted(needed):
            if "ofd_" + dst.split("/")[-1] not in linked and "ofd_" + dst.replace("/", "_") not in linked:
                faults.append(("link", f"{lib}/CMakeLists.txt: {m.group(1)} includes {dst}/ but does not link it"))
    return faults


def first_includes(path):
    """Every quoted include of a file as (line number, target)."""
    found = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for n, line in enumerate(f, 1):
            m = INCLUDE_RE.match(line)
            if m:
                found.append((n, m.group(1)))
    return found


def main(argv):
    count_only = "--count" in argv
    args = [a for a in argv if not a.startswith("--")]
    root = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parent.parent)
    faults = []
    includes_of = {}
    for path in sorted(root.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        rel = path.relative_to(root).as_posix()
        if rel.split("/", 1)[0].startswith(("build", ".")):
            continue
        includes_of[rel] = first_includes(path)
        faults.extend(check_file(root, rel, includes_of[rel]))
        faults.extend(check_text(rel, path.read_text(encoding="utf-8", errors="replace")))
    faults.extend(check_links(root, includes_of))
    if count_only:
        for kind in ("layer", "inner", "private", "own-header", "face", "namespace", "duplicate", "cap", "link"):
            print(f"{kind}: {sum(1 for k, _ in faults if k == kind)}")
        return 0
    for _, text in faults:
        print(text)
    if faults:
        print(f"check_includes: {len(faults)} fault(s) against the layers, faces and one-definition list (see ARCHITECTURE.md)")
        return 1
    print("check_includes: every include follows the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
