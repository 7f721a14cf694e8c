#!/usr/bin/env bash
# Builds Morvane and starts it from a folder of its own, ~/Morvane by default
# (MORVANE_DIR=/elsewhere to choose another). The program is copied there on
# every run and keeps its data files beside it, outside the build tree, so
# no rebuild or `git clean` ever touches them.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  cat >&2 <<'TEXT'
Morvane is a desktop program and there is no display here (neither DISPLAY
nor WAYLAND_DISPLAY is set). Start it from a terminal of a desktop session,
over SSH with X forwarding (ssh -X), or on a virtual screen:
  xvfb-run -a bash tools/run.sh      (Debian package xvfb)
TEXT
  exit 1
fi

bash tools/setup.sh run

BUILD=build/run
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DMORVANE_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target morvane morvane-edb

HERE=${MORVANE_DIR:-$HOME/Morvane}
mkdir -p "$HERE"
# The modules beside it: the program loads them from its own folder when the
# statistics window or mail over TLS first needs them.
install -m 755 "$BUILD/bin/morvane" "$BUILD/bin/morvane-edb" "$BUILD"/bin/libmorvane_*.so "$HERE/"
echo "Morvane runs from $HERE and keeps its data there."
exec "$HERE/morvane" "$@"
