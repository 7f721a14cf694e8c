#!/usr/bin/env bash
# Builds Morvane twice and runs every test on each build:
#   build/test        GCC with AddressSanitizer and UndefinedBehaviorSanitizer
#   build/test-clang  Clang, optimised
# Warnings are errors in both. Usage: bash tools/test.sh [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh test

JOBS=$(nproc)
export QT_QPA_PLATFORM=offscreen
# intercept_tls_get_addr=0: GCC 12's sanitizer runtime takes the 16 bytes
# before a thread-local block that malloc happened to place 16 bytes into a
# page for a header of old glibc, and LeakSanitizer's exit scan then reads
# the bogus range it holds and dies ("Tracer caught signal 11"); which test
# binary hits it changes with nothing but where its allocations land.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# build_and_test FOLDER C-COMPILER C++-COMPILER [cmake options...]
build_and_test() {
  local build=$1 c_compiler=$2 cxx_compiler=$3
  shift 3
  echo "== $cxx_compiler in $build"
  CC=$c_compiler CXX=$cxx_compiler cmake -S . -B "$build" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
  cmake --build "$build" -j "$JOBS"
  check_labels "$build"
  (cd "$build" && ctest --output-on-failure --no-tests=error -j "$JOBS" "${CTEST_ARGS[@]}")
}
CTEST_ARGS=("$@")

# Every test carries one of the labels that `ctest -L` selects by.
check_labels() {
  local unlabelled
  unlabelled=$(cd "$1" && ctest -N -LE '^(unit|gui|mail|slow|fuzz)$' | grep -E '^ *Test +#' || true)
  if [[ -n $unlabelled ]]; then
    echo "These tests have none of the labels unit, gui, mail, slow, fuzz:" >&2
    echo "$unlabelled" >&2
    exit 1
  fi
}

build_and_test build/test gcc g++ -DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=ON -DMORVANE_BENCH=ON
build_and_test build/test-clang clang-14 clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo
