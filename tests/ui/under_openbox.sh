#!/usr/bin/env bash
# Runs a program on a virtual X server of its own under the openbox window
# manager and gives its exit status.
#
# The server picks a free display itself (-displayfd), so runs that start at
# the same moment (another test's xvfb-run, a second build's run) never share
# one; and the program starts only once openbox has taken the screen, which
# a loaded machine may take seconds for: a window mapped before would never
# get a frame, and the test would blame the program for it.
set -euo pipefail

work=$(mktemp -d)
server=""
wm=""
finish() {
  [[ -n $wm ]] && kill "$wm" 2>/dev/null || true
  [[ -n $server ]] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/server.log" &
server=$!
for _ in $(seq 600); do
  [[ -s $work/display ]] && break
  kill -0 "$server" 2>/dev/null || { echo "Xvfb did not start:" >&2; cat "$work/server.log" >&2; exit 1; }
  sleep 0.05
done
display=$(tr -dc '0-9' <"$work/display")
[[ -n $display ]] || { echo "Xvfb named no display within 30 s" >&2; exit 1; }
export DISPLAY=":$display"

# openbox is ready once it has named itself on the root window. One that
# exits at once (seen on a loaded machine, its connection refused while the
# new server still settles) is started again; its own words are shown if it
# never takes the screen.
start_openbox() {
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm=$!
  for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    kill -0 "$wm" 2>/dev/null || { wm=""; return 1; }
    sleep 0.05
  done
  return 1
}
ready=no
for _ in 1 2 3; do
  if start_openbox; then ready=yes; break; fi
  [[ -n $wm ]] && break  # alive but silent for 30 s: starting it again would not help
  sleep 0.2
done
[[ $ready == yes ]] || { echo "openbox did not take the screen $DISPLAY:" >&2; cat "$work/wm.log" >&2; exit 1; }

status=0
"$@" || status=$?
exit "$status"
