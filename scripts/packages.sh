#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need, when any is missing.
# Usage: scripts/packages.sh [test]   ("test" adds the X server and tools of the end-to-end tests)
set -euo pipefail

packages=(
  cmake ninja-build pkg-config g++
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libturbojpeg0-dev libfluidsynth-dev timgm6mb-soundfont
  libxcb1-dev libcrypt-dev fonts-liberation2
  libgtest-dev libbenchmark-dev
  libyuv-dev
)
if [ "${1:-}" = test ]; then
  packages+=(xvfb xauth xdotool x11-utils x11-apps imagemagick python3)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
