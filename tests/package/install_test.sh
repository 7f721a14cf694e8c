#!/usr/bin/env bash
# `cmake --install` into an empty prefix: the programs, the desktop entry, the
# AppStream metadata, the icons and the manual page land where a desktop
# finds them, and the entry and the metadata pass their validators. The
# modules land where the program looks for them (MODULE_FOLDER, relative to
# the program's folder), and the program itself links neither Qt Charts nor
# OpenSSL, which only they load.
# Usage: install_test.sh BUILD_FOLDER MODULE_FOLDER
set -euo pipefail
build=$1
module_folder=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
expect() {
  if [[ ! -e $prefix/$1 ]]; then
    echo "not installed: $1" >&2
    status=1
  fi
}
expect bin/morvane
expect bin/morvane-edb
expect share/applications/org.morvane.Morvane.desktop
expect share/metainfo/org.morvane.Morvane.metainfo.xml
expect share/man/man1/morvane-edb.1
expect share/doc/morvane/copyright
for size in 16 24 32 48 64 72 96 128; do
  expect share/icons/hicolor/${size}x${size}/apps/org.morvane.Morvane.png
done
for module in libmorvane_charts.so libmorvane_tls.so; do
  expect "bin/$module_folder/$module"
done
linked=$(ldd "$prefix/bin/morvane" | grep -E 'libQt6Charts|libQt6OpenGL|libssl|libcrypto' || true)
[[ -z $linked ]] || { echo "the program links what its modules load: $linked" >&2; status=1; }
[[ -x $prefix/bin/morvane && -x $prefix/bin/morvane-edb ]] || { echo "the programs are not executable" >&2; status=1; }

desktop=$prefix/share/applications/org.morvane.Morvane.desktop
for line in 'Name=Morvane' 'Name[zh_CN]=Morvane 家庭记账' 'Categories=Office;Finance;' 'Exec=morvane' 'Icon=org.morvane.Morvane'; do
  grep -qxF "$line" "$desktop" || { echo "the desktop entry lacks: $line" >&2; status=1; }
done
desktop-file-validate "$desktop" || status=1
appstreamcli validate --no-net "$prefix/share/metainfo/org.morvane.Morvane.metainfo.xml" >/dev/null ||
  { appstreamcli validate --no-net "$prefix/share/metainfo/org.morvane.Morvane.metainfo.xml" >&2; status=1; }
grep -q "MIT License" "$prefix/share/doc/morvane/copyright" || { echo "the copyright file is not the licence" >&2; status=1; }
man_text=$(MANWIDTH=80 man -l "$prefix/share/man/man1/morvane-edb.1" 2>&1) || { echo "$man_text" >&2; status=1; }
grep -q "morvane-edb info FILE" <<<"$man_text" || { echo "the manual page does not render" >&2; status=1; }
exit $status
