#!/usr/bin/env python3
"""Checks that the project's #include lines follow its layers.

Fails (exit 1, one line per fault) when
  - a library includes a library that does not stand below it in the layer
    diagram of ARCHITECTURE.md, or a folder inside a library includes a
    folder of the same library that is not below it in that library's order;
  - a header in a detail/ folder, or a *_impl.h header, is included from
    outside the folder that owns it (a library's own tests/ may use them);
  - a .cpp file with a header of the same name beside it does not include
    that header first.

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
# the library's top. An entry may include its own folder and any lower
# rank, never a sibling of the same rank. A library's limits.h is always at
# the bottom. Folders not listed stand above everything listed, so a new
# folder may use the rest of its library but nothing may lean on it until
# it is placed here.
INNER_ORDER = {
    "base": [
        ["errno_text.h", "utf8.h", "utf8.cpp"],
        ["utf16.h", "utf16.cpp", "random_bytes.h", "random_bytes.cpp", "read_file.h", "read_file.cpp",
         "replace_file.h", "replace_file.cpp"],
    ],
    "core": [["error"], ["package", "xml"], ["model"], ["document"]],
    "codecs": [["jbig2", "jpx"]],
    "fonts": [
        ["font_error.h", "font_error.cpp"],
        ["sfnt"],
        ["outline.h", "outline.cpp"],
        ["cff", "index"],
        ["subset"],
        ["font_programs.h"],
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

# Folders whose code may include any library (they sit outside the layers).
FREE_FOLDERS = ("bench", "testsupport", "fuzz")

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
        if head in names:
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
        owner = owner_of_private(target)
        if owner is not None:
            inside = rel.startswith(owner + "/")
            own_test = src_is_test and library_of(target) == src_lib
            if not inside and not own_test and not in_free:
                faults.append(("private", f"{where}, private to {owner}/"))
        if in_free:
            continue
        dst_lib = library_of(target)
        if dst_lib is None:
            if target.split("/", 1)[0] == "testsupport" and src_is_test:
                continue
            faults.append(("layer", f"{where}, which belongs to no library"))
            continue
        if dst_lib != src_lib:
            if LIBRARY_RANK[dst_lib] >= LIBRARY_RANK[src_lib]:
                faults.append(("layer", f"{where}: {dst_lib}/ is not below {src_lib}/"))
            continue
        if src_is_test:
            continue
        dst_rest = target[len(dst_lib) + 1 :]
        src_head = src_rest.split("/", 1)[0]
        dst_head = dst_rest.split("/", 1)[0]
        same_place = src_head == dst_head or (
            "/" not in src_rest and "/" not in dst_rest and stem(src_head) == stem(dst_head)
        )
        if not same_place and inner_rank(dst_lib, dst_rest) >= inner_rank(src_lib, src_rest):
            faults.append(
                ("inner", f"{where}: {dst_lib}/{dst_head} is not below {src_lib}/{src_head}")
            )
    if rel.endswith(".cpp") and src_lib is not None and not src_is_test:
        own = rel[: -len(".cpp")] + ".h"
        if (root / own).is_file():
            if not includes or includes[0][1] != own:
                faults.append(("own-header", f"{rel}: does not include \"{own}\" first"))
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
    for path in sorted(root.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        rel = path.relative_to(root).as_posix()
        if rel.split("/", 1)[0].startswith(("build", ".")):
            continue
        faults.extend(check_file(root, rel, first_includes(path)))
    if count_only:
        for kind in ("layer", "inner", "private", "own-header"):
            print(f"{kind}: {sum(1 for k, _ in faults if k == kind)}")
        return 0
    for _, text in faults:
        print(text)
    if faults:
        print(f"check_includes: {len(faults)} include(s) break the layers (see ARCHITECTURE.md)")
        return 1
    print("check_includes: every include follows the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
