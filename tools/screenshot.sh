#!/usr/bin/env bash
# Builds the window-picture tool and runs it under a virtual X server: it loads
# the main window and the about window from their layouts and saves PNG
# pictures of every page of the main window, of the about window, and of the
# whole screen. Usage: bash tools/screenshot.sh [output folder, default build/screenshots]
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

OUT=${1:-build/screenshots}
BUILD=build/screenshot
mkdir -p "$OUT"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target morvane_window_shots

export QT_QPA_PLATFORM=xcb
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" "$BUILD/bin/morvane_window_shots" "$OUT"
echo "Pictures in $OUT"
