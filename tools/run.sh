#!/usr/bin/env bash
# Builds Morvane and starts it. The data files live beside the program in
# build/run/bin; rebuilding never touches them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

BUILD=build/run
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DMORVANE_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target morvane
exec "$BUILD/bin/morvane" "$@"
