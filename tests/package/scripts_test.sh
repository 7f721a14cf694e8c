#!/usr/bin/env bash
# The set-up and run scripts as a user without root sees them: setup.sh names
# the exact apt-get line of its package set and stops, and run.sh without a
# display says how to get one before it builds anything.
# Usage: scripts_test.sh SOURCE_FOLDER
set -euo pipefail
source=$(realpath "$1")
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
chmod 755 "$stubs"

# A machine on which nothing is installed and no locale generated.
printf '#!/bin/sh\nexit 1\n' >"$stubs/dpkg-query"
printf '#!/bin/sh\necho C\necho POSIX\n' >"$stubs/locale"
chmod 755 "$stubs/dpkg-query" "$stubs/locale"

as_user() {  # runs a command as nobody when we are root
  if [[ $(id -u) -eq 0 ]]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups env PATH="$stubs:$PATH" HOME=/nonexistent "$@"
  else
    env PATH="$stubs:$PATH" "$@"
  fi
}
prefix=""
command -v sudo >/dev/null 2>&1 && prefix="sudo "

status=0
fail() { echo "$1" >&2; status=1; }

check_setup() {  # use, a package it must name, a package it must not name
  local out rc=0
  out=$(as_user bash "$source/tools/setup.sh" "$1" 2>&1) || rc=$?
  ((rc == 1)) || fail "setup.sh $1 without root: exit $rc, not 1"
  grep -q "^  ${prefix}apt-get install -y --no-install-recommends .*\b$2\b" <<<"$out" ||
    fail "setup.sh $1 does not print the apt-get line with $2: $out"
  if [[ -n $3 ]] && grep -q "\b$3\b" <<<"$out"; then fail "setup.sh $1 asks for $3: $out"; fi
  if [[ -z $prefix ]] && grep -q sudo <<<"$out"; then fail "setup.sh $1 mentions sudo, which is not here: $out"; fi
  echo "$out"
}
check_setup run qt6-base-dev libgtest-dev >/dev/null
test_out=$(check_setup test libgtest-dev "")
grep -q "locale-gen" <<<"$test_out" || fail "setup.sh test does not say how to make de_DE.UTF-8: $test_out"

started=$(date +%s)
rc=0
out=$(env -u DISPLAY -u WAYLAND_DISPLAY PATH="$stubs:$PATH" bash "$source/tools/run.sh" 2>&1) || rc=$?
((rc == 1)) || fail "run.sh without a display: exit $rc, not 1"
grep -q "xvfb-run" <<<"$out" || fail "run.sh without a display does not say how to get one: $out"
grep -q "apt-get" <<<"$out" && fail "run.sh looked at packages before the display: $out"
(($(date +%s) - started < 5)) || fail "run.sh took its time before refusing"
exit $status
