#!/usr/bin/env bash
# Installs the Debian 12 packages Morvane needs, one set for each use:
#   bash tools/setup.sh run         build and run the program (tools/run.sh)
#   bash tools/setup.sh screenshot  the above, and a virtual screen to take pictures on
#   bash tools/setup.sh test        everything the test command builds and runs (tools/test.sh)
# As root it installs what is missing with apt-get, showing apt's progress;
# otherwise it prints the exact command to run as root and fails.
set -euo pipefail

# Building the program and running it.
RUN_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev qt6-charts-dev libqt6opengl6-dev
  libssl-dev ca-certificates zlib1g-dev
  fonts-wqy-microhei
  qt6-translations-l10n
  qt6-wayland  # for a desktop session without X
)
# Taking pictures of the windows on a virtual screen.
SCREENSHOT_PACKAGES=(
  xvfb xauth x11-apps imagemagick xdotool
)
# Tests, benchmarks, the second compiler, the fuzzer and the package test.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  openssl python3 python3-aiosmtpd
  xvfb xauth x11-apps x11-utils imagemagick xdotool openbox
  clang-14
  libclang-rt-14-dev  # tools/fuzz.sh: libFuzzer and Clang's sanitizers
  afl++               # tools/fuzz.sh: the fuzzer where Clang cannot build libFuzzer
  desktop-file-utils appstream man-db dpkg-dev
  locales
)
# Locales the tests switch to.
TEST_LOCALES=(de_DE.UTF-8)

use=${1:-run}
case $use in
  run) packages=("${RUN_PACKAGES[@]}") ;;
  screenshot) packages=("${RUN_PACKAGES[@]}" "${SCREENSHOT_PACKAGES[@]}") ;;
  test) packages=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: bash tools/setup.sh [run|screenshot|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

missing_locales=()
if [[ $use == test ]]; then
  for l in "${TEST_LOCALES[@]}"; do
    # locale -a writes de_DE.utf8 for de_DE.UTF-8.
    if ! locale -a 2>/dev/null | grep -qix "${l/UTF-8/utf8}"; then
      missing_locales+=("$l")
    fi
  done
fi

if ((${#missing[@]} == 0 && ${#missing_locales[@]} == 0)); then
  exit 0
fi

# As the superuser: install and generate what is missing.
if [[ $(id -u) -eq 0 ]]; then
  if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
  fi
  for l in "${missing_locales[@]}"; do
    echo "Generating the locale $l"
    sed -i "s/^# *\(${l} UTF-8\)/\1/" /etc/locale.gen
    grep -q "^${l} UTF-8" /etc/locale.gen || echo "${l} UTF-8" >>/etc/locale.gen
    locale-gen
  done
  exit 0
fi

# Otherwise: say what to run as root, with sudo where there is one.
as_root=""
command -v sudo >/dev/null 2>&1 && as_root="sudo "
echo "Morvane needs what only root can install. Run as root:" >&2
if ((${#missing[@]} > 0)); then
  echo "  ${as_root}apt-get install -y --no-install-recommends ${missing[*]}" >&2
fi
for l in "${missing_locales[@]}"; do
  echo "  ${as_root}sed -i 's/^# *\\(${l} UTF-8\\)/\\1/' /etc/locale.gen && ${as_root}locale-gen" >&2
done
if [[ -z $as_root ]]; then
  echo "(for example after su -, or give root the commands above)" >&2
fi
exit 1
