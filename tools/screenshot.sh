#!/usr/bin/env bash
# Builds Morvane and takes PNG screenshots under a virtual X server:
#   program_first_run.png  the real program started in an empty folder: the first-run question
#   program_main.png       after OK: the main window as the program shows it
#   program_about.png      after a click on "关于": the about window over the main window
#   main_page0..4.png, about.png, mail_settings.png, screen.png
#                          every page of the main window, the about window and
#                          the mail settings dialog,
#                          loaded from their layouts by tools/screenshot/window_shots.cpp,
#                          with sample rows, log lines, ticker lines and the feedback text
#   list_menu.png, edit_entry.png, moment_calendar.png, find_bar.png,
#   custom_period.png, recycle_bin.png, statistics.png, statistics_month.png,
#   save_picture.png       the real program over a sample year of household
#                          entries (tools/screenshot/ledger_shots.cpp): the list's
#                          context menu, the edit dialog and its calendar, the
#                          find bar with its totals line and its period dialog,
#                          the recycle bin, the statistics window (year, month)
#                          and its file dialog
#   openbox/...            the same pictures under the openbox window manager,
#                          each with its window's frame and caption
# With --readme it also renews the README's pictures in docs/pictures from the
# openbox ones (windows as a user sees them): main_window.png (main_page0),
# expense_list.png (main_page2), entry_page.png (main_page4), list_menu.png,
# edit_entry.png, find_bar.png, recycle_bin.png and statistics.png.
# Usage: bash tools/screenshot.sh [--readme] [output folder, default build/screenshots]
set -euo pipefail
cd "$(dirname "$0")/.."

README_PICTURES=0
if [[ ${1:-} == --readme ]]; then
  README_PICTURES=1
  shift
fi

bash tools/setup.sh screenshot

OUT=$(realpath -m "${1:-build/screenshots}")
BUILD=build/screenshot
mkdir -p "$OUT"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DMORVANE_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target morvane morvane_window_shots morvane_ledger_shots

# The program keeps its data beside itself: run a copy in an empty folder.
RUN=$(mktemp -d)
trap 'rm -rf "$RUN"' EXIT
cp "$BUILD/bin/morvane" "$RUN/"

export QT_QPA_PLATFORM=xcb OUT RUN
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  "$RUN/morvane" & program=$!
  sleep 3
  import -window root "$OUT/program_first_run.png"
  xdotool key Return
  sleep 3
  import -window root "$OUT/program_main.png"
  # "关于" is the seventh toolbar button; its picture sits about 503, 22 into the window.
  window=$(xdotool search --name "^Morvane2.0$" | head -n 1)
  xdotool mousemove --window "$window" 503 22 click 1
  sleep 2
  import -window root "$OUT/program_about.png"
  # Esc closes the about window, then the main window, which ends the program.
  xdotool search --name "^Morvane2.0更新内容$" windowfocus --sync key Escape || true
  sleep 1
  xdotool windowfocus --sync "$window" key Escape || true
  for _ in 1 2 3 4 5; do kill -0 "$program" 2>/dev/null || break; sleep 1; done
  kill "$program" 2>/dev/null && echo "the program did not end on Esc" >&2
  wait "$program" || true
  "'"$PWD/$BUILD"'/bin/morvane_window_shots" "$OUT"
  "'"$PWD/$BUILD"'/bin/morvane_ledger_shots" "$OUT"
'
mkdir -p "$OUT/openbox"
bash tests/ui/under_openbox.sh "$PWD/$BUILD/bin/morvane_window_shots" "$OUT/openbox"
bash tests/ui/under_openbox.sh "$PWD/$BUILD/bin/morvane_ledger_shots" "$OUT/openbox"
echo "Pictures in $OUT"
if ((README_PICTURES)); then
  mkdir -p docs/pictures
  cp "$OUT/openbox/main_page0.png" docs/pictures/main_window.png
  cp "$OUT/openbox/main_page2.png" docs/pictures/expense_list.png
  cp "$OUT/openbox/main_page4.png" docs/pictures/entry_page.png
  for picture in list_menu edit_entry find_bar recycle_bin statistics; do
    cp "$OUT/openbox/$picture.png" docs/pictures/
  done
  echo "README pictures renewed in docs/pictures"
fi
