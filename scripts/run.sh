#!/usr/bin/env bash
# Installs what the build needs, builds the program and runs it: the desktop
# window when a display is there, else the loopback bridge, which prints the
# address (with its token) to open in a browser. Arguments go to the
# program; Ctrl-C ends the bridge.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
# Each library is one translation unit: a quarter less compile time than
# the default batches, for a build that is made once.
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DOFD_BUILD_TESTS=OFF -DOFD_BUILD_BENCH=OFF \
  -DOFD_LIB_UNITY_BATCH=0
cmake --build build-run --target orvaneofd -j "$(nproc)"

program=build-run/app/desktop/orvaneofd
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
echo "run: no display; starting the browser bridge instead"
exec "$program" --bridge "$@"
