#!/usr/bin/env bash
# Kills each change of the books (recording, deletion, edit, deletion into
# the recycle bin, restore from it, the bin's erase, emptying and trim, purge,
# balance update), the first start (with the temporary files its kills
# leave, which the next start must remove) and the store's
# removals (at the end, marked then purged, at the front) at random moments
# many more times than the test run does, and prints per change how many
# kills it survived and how many struck mid-change.
# Usage: bash tools/crash_soak.sh [kills per change, default 1000]
# Builds an optimised tree in build/soak; the files live on the disk under
# the system's temporary folder (set TMPDIR to choose another; not tmpfs
# if the syncs are to cost what they do for a user).
set -euo pipefail
cd "$(dirname "$0")/.."

KILLS=${1:-1000}
BUILD=build/soak
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target book_tests store_tests morvane-edb >/dev/null

echo "temporary folder: $(df -T "${TMPDIR:-/tmp}" | awk 'NR == 2 { print $1 " (" $2 ")" }')"
soak() {  # test-binary gtest-filter
  MORVANE_CRASH_KILLS=$KILLS "$BUILD/bin/$1" --gtest_filter="$2" |
    awk '/^\[ RUN/ { name = $4 } /^kills / { print name ": " $0 } /FAILED|Failure/ { print; failed = 1 }
         END { exit failed }'
}
soak book_tests 'BookCrash.*'
soak book_tests 'FirstStartCrash.*'
soak store_tests 'Cases/RemovalKilled.*'
