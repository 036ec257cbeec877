#!/usr/bin/env python3
"""Makes the ZIP fixtures of the package reader tests, once.

Run from this folder:  python3 make_fixtures.py
Needs python3 (zipfile, lzma, bz2), Info-ZIP `zip` and the `zstd` command.
The archives are committed; rerun only to change them. Every archive holds
the same two entries, which the tests rebuild to compare:
  OFD.xml          the text MAIN below
  Doc_0/data.bin   BINARY below (5000 bytes, mildly compressible)

  python_lzma.zip        zipfile.ZIP_LZMA (LZMA with end marker, flag bit 1)
  python_bzip2.zip       zipfile.ZIP_BZIP2
  python_streamed.zip    zipfile.ZIP_DEFLATED written to an unseekable stream
                         with force_zip64: data descriptors, ZIP64 extras
  infozip_bzip2.zip      zip -X -Z bzip2 (Info-ZIP), folder entry Doc_0/ too
  xz.zip                 method 95, data = lzma.compress(FORMAT_XZ, CHECK_CRC64)
  zstd.zip               method 93, data = output of `zstd -19 --no-check -c`
The last two are assembled by hand below (zipfile cannot write them).
"""
import io
import lzma
import os
import struct
import subprocess
import tempfile
import zipfile
import zlib

MAIN = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
        b'<ofd:OFD xmlns:ofd="http://www.ofdspec.org/2016" Version="1.0">'
        b'<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>'
        b'</ofd:OFD>\n')
BINARY = bytes((i * 7 + (i >> 5)) % 251 for i in range(5000))
ENTRIES = [("OFD.xml", MAIN), ("Doc_0/data.bin", BINARY)]
DATE = (1980, 1, 1, 0, 0, 0)


def with_zipfile(path, method):
    with zipfile.ZipFile(path, "w", compression=method) as z:
        for name, data in ENTRIES:
            z.writestr(zipfile.ZipInfo(name, DATE), data, compress_type=method)


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.buf = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.buf += b
        return len(b)


def streamed(path):
    sink = Unseekable()
    with zipfile.ZipFile(sink, "w", compression=zipfile.ZIP_DEFLATED) as z:
        for name, data in ENTRIES:
            info = zipfile.ZipInfo(name, DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            with z.open(info, "w", force_zip64=True) as f:
                f.write(data)
    open(path, "wb").write(bytes(sink.buf))


def infozip_bzip2(path):
    with tempfile.TemporaryDirectory() as d:
        for name, data in ENTRIES:
            p = os.path.join(d, name)
            os.makedirs(os.path.dirname(p), exist_ok=True)
            open(p, "wb").write(data)
            os.utime(p, (315532800, 315532800))
        os.utime(os.path.join(d, "Doc_0"), (315532800, 315532800))
        out = os.path.abspath(path)
        if os.path.exists(out):
            os.remove(out)
        subprocess.run(["zip", "-q", "-X", "-Z", "bzip2", out, "OFD.xml", "Doc_0/",
                        "Doc_0/data.bin"], cwd=d, check=True)


def by_hand(path, method, compress):
    """A plain archive of ENTRIES with `method` and data `compress(content)`."""
    out = bytearray()
    central = bytearray()
    for name, data in ENTRIES:
        packed = compress(data)
        crc = zlib.crc32(data)
        n = name.encode()
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, method, 0, 0x21, crc,
                           len(packed), len(data), len(n), 0) + n + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 63, 63, 0, method, 0, 0x21,
                               crc, len(packed), len(data), len(n), 0, 0, 0, 0, 0,
                               offset) + n
    cd_offset = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(ENTRIES), len(ENTRIES),
                       len(central), cd_offset, 0)
    open(path, "wb").write(bytes(out))


def zstd_cli(data):
    return subprocess.run(["zstd", "-19", "--no-check", "-q", "-c"], input=data,
                          stdout=subprocess.PIPE, check=True).stdout


def main():
    with_zipfile("python_lzma.zip", zipfile.ZIP_LZMA)
    with_zipfile("python_bzip2.zip", zipfile.ZIP_BZIP2)
    streamed("python_streamed.zip")
    infozip_bzip2("infozip_bzip2.zip")
    by_hand("xz.zip", 95, lambda d: lzma.compress(d, format=lzma.FORMAT_XZ,
                                                  check=lzma.CHECK_CRC64))
    by_hand("zstd.zip", 93, zstd_cli)


if __name__ == "__main__":
    main()
