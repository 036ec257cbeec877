#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent; run as root on a fresh Debian 12 machine. This is the one list:
# later work adds packages here, never in a second script.
#   --fuzz  also the compiler of the fuzz build (scripts/fuzz.sh); the
#           normal build and CI do not need it
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git python3
  # a faster linker (CMakeLists.txt uses it when present): links take a
  # quarter of the CPU time, which counts on CI's two cores
  mold
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # compression (ZIP entries, PDF filters)
  zlib1g-dev libzstd-dev liblzma-dev libbz2-dev
  # the written PDF's deflate (zlib format, a third of zlib's time)
  libdeflate-dev
  # images
  libopenjp2-7-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev
  # the raster surface's rasterizer
  libcairo2-dev
  # text, fonts, crypto, formatting
  libicu-dev libfreetype-dev libssl-dev libfmt-dev nlohmann-json3-dev libsqlite3-dev
  # the metadata workbook export's XLSX writer
  libxlsxwriter-dev
  # the desktop window: GTK 3 and its web view
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # fonts the font tests read
  fonts-dejavu-core fonts-wqy-zenhei fonts-cantarell
  # the 35 PostScript base fonts as Type 1 programs with their OpenType
  # twins: the Type 1 to CFF conversion is checked against the twins; the
  # twins and Liberation (metric-compatible with Times, Arial and Courier)
  # serve PDF fonts without a program where no Windows font folder is
  fonts-urw-base35 fonts-liberation2
  # CJK fonts the renderer falls back to for text whose font is not embedded
  # (invoices name SimSun and KaiTi); the PDF to OFD font substitution
  # reads the arphic uming and ukai and wqy-zenhei collections by path
  # (Noto CJK is also the OpenType-CFF face inside a collection that the
  # PDF font embedding tests use)
  fonts-arphic-uming fonts-arphic-ukai fonts-noto-cjk
  # reference libraries the benchmarks compare with (ZIP, XML)
  libzip-dev libexpat1-dev
  # tools that make or cross-check test fixtures
  zip unzip libopenjp2-tools libtiff-tools python3-fonttools fonttools qpdf jbig2dec
  # the XML schema validator the check of written parts against the
  # standard's schemas links (testsupport/ofd_schema_check.h, app tests only)
  libxml2-dev
  # the keys and certificates of the signature fuzz seeds (fuzz/inputs/signing.py)
  openssl
  # checks of written PDF files (pdfimages -list, pdftoppm)
  poppler-utils
  # a second reference rasteriser: source pages without their text and
  # images (gs -dFILTERTEXT -dFILTERIMAGE) for the shading page comparisons
  ghostscript
  # Adobe's Adobe-GB1-UCS2 CMap, the source of the generated Adobe-GB1
  # table (scripts/gen_gb_tables.py; the table's test reads it too)
  poppler-data
  # MuPDF's renderer, the reference the preview benchmark times beside ours
  # (bench/preview_bench.cpp); nothing else runs it
  mupdf-tools
  # reference decoders the benchmarks compare with
  libjbig2dec0-dev
  # the front end's browser tests (ui/tests): node runs them, playwright-core
  # (npm, below) drives the system's Chromium headless
  nodejs chromium
  # a display server without a screen, for the test that ends the program
  # while a native dialog is open (ui/tests/signals.mjs)
  xvfb
)
# npm comes with some builds of nodejs and as a package of its own with
# Debian's; ask for the package only where the command is missing.
if ! command -v npm >/dev/null 2>&1; then PACKAGES+=(npm); fi
if [ "${1:-}" = "--fuzz" ]; then
  # libFuzzer and the sanitizer runtimes: clang 16 is the first Debian
  # clang that compiles this code base with libstdc++ 12.
  PACKAGES+=(clang-16 libclang-rt-16-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
else
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser tests' npm packages, exactly as ui/tests/package-lock.json
# pins them; skipped when an install newer than the lock file is there.
ui_tests="$(dirname "$0")/../ui/tests"
installed="$ui_tests/node_modules/.package-lock.json"
if [ ! -f "$installed" ] || [ "$ui_tests/package-lock.json" -nt "$installed" ]; then
  (cd "$ui_tests" && npm ci --no-audit --no-fund)
fi
