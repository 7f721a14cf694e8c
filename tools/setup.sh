#!/usr/bin/env bash
# Installs what Morvane needs to build, test and run on Debian 12.
# As root it uses apt-get; otherwise it names the packages to install.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev
  libssl-dev openssl ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  python3 python3-aiosmtpd
  fonts-wqy-microhei
  xvfb xauth x11-apps x11-utils imagemagick xdotool openbox
  qt6-translations-l10n
  afl++  # tools/fuzz.sh: the fuzzer where Clang cannot build libFuzzer
  clang-14
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing Debian packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
