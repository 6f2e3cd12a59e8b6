#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# Usage: scripts/lib/deps.sh build|test
set -euo pipefail
want=(cmake ninja-build g++ pkg-config libfreetype-dev libgif-dev libjpeg-dev fonts-dejavu-core
      fonts-liberation2)
if [ "${1:-build}" = test ]; then
  want+=(googletest libgtest-dev libgmock-dev libbenchmark-dev clang
         sox imagemagick python3-numpy python3-scipy python3-pil python3-pandas)
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
updated=0
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  if [ $updated = 0 ]; then $SUDO apt-get update -qq; updated=1; fi
  $SUDO apt-get install -y -qq "${missing[@]}"
}
install_missing "${want[@]}"
if [ "${1:-build}" = test ]; then
  # The sanitizer and fuzzer runtime must match the clang that builds the fuzz
  # targets, whichever release the machine's clang is.
  major=$(clang -dumpversion | cut -d. -f1)
  install_missing "libclang-rt-$major-dev"
fi
