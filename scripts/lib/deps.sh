#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# Usage: scripts/lib/deps.sh build|test
set -euo pipefail
want=(cmake ninja-build g++ pkg-config libfreetype-dev libgif-dev libjpeg-dev fonts-dejavu-core
      fonts-liberation2)
if [ "${1:-build}" = test ]; then
  want+=(googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
         sox imagemagick python3-numpy python3-scipy python3-pil)
fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}"
