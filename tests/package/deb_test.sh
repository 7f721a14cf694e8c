#!/usr/bin/env bash
# The Debian package end to end: `cpack -G DEB`, install it with dpkg, start
# /usr/bin/morvane under Xvfb for a user with a fresh home, answer the
# first-run question, find the seven data files in the user's data folder
# (and nothing new beside the program), then remove the package again.
# Needs root and dpkg; exits 77 (skipped) without root.
# The statistics window is opened too: its charts come from a module the
# installed program loads from its module folder.
# Usage: deb_test.sh BUILD_FOLDER
set -euo pipefail
build=$(realpath "$1")
if [[ $(id -u) -ne 0 ]]; then
  echo "skipped: installing a package needs root" >&2
  exit 77
fi

# Several work trees of this project may run their tests at once on one
# machine; the package is installed system-wide, so one test at a time.
exec 9>/tmp/morvane-deb-test.lock
flock 9

# A run killed by its time limit cannot remove what it installed; the mark it
# leaves tells that package from one a person installed, which stays untouched.
installed_mark=/tmp/morvane-deb-test.installed
if dpkg-query -W -f='${Status}' morvane 2>/dev/null | grep -q "install ok installed"; then
  if [[ -e $installed_mark ]]; then
    dpkg --purge morvane >/dev/null 2>&1 || { echo "cannot remove the package a killed run left" >&2; exit 1; }
  else
    echo "a morvane package is installed already; this test would replace and remove it" >&2
    exit 1
  fi
fi
rm -f "$installed_mark"

work=$(mktemp -d)
installed=0
program=0
cleanup() {
  ((program)) && kill "$program" 2>/dev/null || true
  ((installed)) && dpkg --purge morvane >/dev/null 2>&1 && rm -f "$installed_mark" || true
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/package/morvane_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6charts6 libssl3; do
  grep -q "$library" <<<"$depends" || { echo "the package does not depend on $library" >&2; exit 1; }
done

touch "$work/before-install"
touch "$installed_mark"
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; exit 1; }
installed=1
for file in /usr/bin/morvane /usr/bin/morvane-edb /usr/share/applications/org.morvane.Morvane.desktop \
            /usr/share/doc/morvane/copyright /usr/share/icons/hicolor/48x48/apps/org.morvane.Morvane.png; do
  [[ -e $file ]] || { echo "the package did not install $file" >&2; exit 1; }
done

home=$work/home
mkdir -p "$home"
data=$home/.local/share/morvane
touch "$work/before-start"
env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb \
  xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" bash -c '
    /usr/bin/morvane & program=$!
    # The first-run question: "初始化"; Enter is its OK.
    for _ in $(seq 100); do
      question=$(xdotool search --name "^初始化$" 2>/dev/null | head -n 1) && [[ -n $question ]] && break
      sleep 0.2
    done
    [[ -n ${question:-} ]] || { echo "no first-run question" >&2; kill $program; exit 1; }
    xdotool windowfocus --sync "$question" key Return
    for _ in $(seq 100); do
      [[ -e "$0/pz4.ini" ]] && break
      sleep 0.2
    done
    # The statistics window (Ctrl+T) draws with the charts module, which
    # the installed program finds in its module folder.
    for _ in $(seq 100); do
      main=$(xdotool search --name "^Morvane2.0$" 2>/dev/null | head -n 1) && [[ -n $main ]] && break
      sleep 0.2
    done
    [[ -n ${main:-} ]] || { echo "no main window" >&2; kill $program; exit 1; }
    for _ in $(seq 100); do
      xdotool windowfocus --sync "$main" key ctrl+t 2>/dev/null || true
      statistics=$(xdotool search --name "^统计$" 2>/dev/null | head -n 1) && [[ -n $statistics ]] && break
      sleep 0.2
    done
    [[ -n ${statistics:-} ]] || { echo "no statistics window" >&2; kill $program; exit 1; }
    sleep 0.5
    kill $program
    wait $program 2>/dev/null || true
  ' "$data" || { echo "the program did not run under Xvfb" >&2; exit 1; }

status=0
for name in zcgl.edb zrgl.edb ye.edb pz1.ini pz2.ini pz3.ini pz4.ini; do
  [[ -f $data/$name ]] || { echo "no $name in $data" >&2; status=1; }
done
[[ $(stat -c %a "$data") == 700 ]] || { echo "$data is not private to its user" >&2; status=1; }
written=$(find /usr/bin -newer "$work/before-start" 2>/dev/null)
[[ -z $written ]] || { echo "the program wrote beside itself: $written" >&2; status=1; }

dpkg --purge morvane >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; exit 1; }
installed=0
rm -f "$installed_mark"
[[ ! -e /usr/bin/morvane ]] || { echo "removing the package left /usr/bin/morvane" >&2; status=1; }
exit $status
