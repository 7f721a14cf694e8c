#!/usr/bin/env bash
# tools/fuzz.sh on a machine whose engine is here but cannot build the fuzz
# target: the run must fail and say why, never pass as "skipped". The
# compilers it finds (Clang on PATH for libFuzzer, $CXX for AFL++) are
# stand-ins that link the script's engine probe and answer CMake's own
# compiler checks, but refuse every file of the project.
# Usage: fuzz_script_test.sh SOURCE_FOLDER
set -euo pipefail
source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

stand_in() {  # name, the compiler it stands in for
    cat >"$work/bin/$1" <<STANDIN
#!/bin/sh
for argument; do
  case "\$argument" in
    */CMakeFiles/*) ;;
    "$source"/*.cpp|"$work"/build/fuzz-*/gbk/*.cpp) echo "stand-in compiler: refused on purpose" >&2; exit 1 ;;
  esac
done
exec "$2" "\$@"
STANDIN
    chmod 755 "$work/bin/$1"
}
clang=$(command -v clang++-14 || command -v clang++ || true)
[[ -n $clang ]] && stand_in clang++-14 "$clang"
stand_in c++ "$(command -v "${CXX:-c++}")"

rc=0
out=$(env -u MORVANE_FUZZ_ENGINE PATH="$work/bin:$PATH" CXX="$work/bin/c++" MORVANE_FUZZ_BUILD="$work/build" \
    bash "$source/tools/fuzz.sh" 1 1 2>&1) || rc=$?
status=0
fail() { echo "$1" >&2; status=1; }
((rc == 1)) || fail "fuzz.sh with a target that does not build: exit $rc, not 1"
grep -q "does not configure or build" <<<"$out" || fail "fuzz.sh does not say the target failed to build"
grep -q "^fuzz: skipped" <<<"$out" && fail "fuzz.sh called a broken target skipped"
grep -q "refused on purpose" "$work"/build/fuzz-*.log ||
    fail "no stand-in compiler was asked for a file of the project"
((status == 0)) || echo "$out" >&2
exit $status
