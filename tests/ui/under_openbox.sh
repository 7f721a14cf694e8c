#!/usr/bin/env bash
# Runs a program on a virtual X server under the openbox window manager and
# gives its exit status.
set -euo pipefail
exec xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" bash -c '
  openbox --sm-disable >/dev/null 2>&1 & wm=$!
  # openbox is ready once it has named itself on the root window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
  done
  status=0
  "$@" || status=$?
  kill "$wm" 2>/dev/null || true
  exit "$status"
' under_openbox "$@"
