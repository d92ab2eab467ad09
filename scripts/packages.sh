#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need, when any is missing.
# Usage: scripts/packages.sh [run|test|package]
#   run (or nothing)  building and running the two programs (./run.sh)
#   test              that, the test and benchmark libraries, and the X servers, daemons and
#                     tools of the end-to-end tests (./test.sh)
#   package           that (without the tests), and what building the Debian package and
#                     checking it with lintian need
set -euo pipefail
mode=${1:-run}
case $mode in
  run | test | package) ;;
  *) echo "usage: $0 [run|test|package]" >&2; exit 2 ;;
esac

packages=(
  cmake ninja-build pkg-config g++
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libturbojpeg0-dev libfluidsynth-dev timgm6mb-soundfont
  libxcb1-dev libcrypt-dev fonts-liberation2
)
# The tests and benchmarks: googletest, Google Benchmark, and libyuv's scaler as the anchor of
# the composition benchmark.
if [ "$mode" = test ]; then packages+=(libgtest-dev libbenchmark-dev libyuv-dev); fi
# Xinerama through xcb for the show's heads; a nested two-head X server for its end-to-end test.
packages+=(libxcb-xinerama0-dev)
# MIT-SHM through xcb: the show puts its pixels on the screen from memory the X server shares.
packages+=(libxcb-shm0-dev)
# XFixes through xcb: the end-to-end tests' own X client reads the cursor's image.
if [ "$mode" = test ]; then packages+=(libxcb-xfixes0-dev); fi
# The user's photographs: EXIF orientation and dates, WebP decoded by libwebp at the size
# shown, and Qt's readers for TIFF and an animated WebP's first frame.
packages+=(libexif-dev libwebp-dev qt6-image-formats-plugins)
# Qt's Wayland platform plugin: the programs run on it in a Wayland session.
packages+=(qt6-wayland)
if [ "$mode" = test ]; then packages+=(xserver-xephyr); fi
if [ "$mode" = test ]; then
  packages+=(xvfb xauth xdotool x11-utils x11-apps imagemagick python3)
  # A window manager, for the windows' frames.
  packages+=(openbox)
  # The desktop tests: the XScreenSaver daemon and the checkers of the installed files.
  packages+=(xscreensaver desktop-file-utils libxml2-utils man-db)
  # The photographs' end-to-end tests write EXIF orientation tags with exiftool.
  packages+=(libimage-exiftool-perl)
  # A Wayland compositor run headless for the Wayland tests, its screenshots and its keys.
  packages+=(sway grim wtype)
fi
# Building the Debian package (and its test): dpkg-shlibdeps computes the dependencies, CPack
# finds the programs with file, lintian checks the package (python3 its copyright file).
case $mode in
  test | package) packages+=(dpkg-dev file binutils lintian python3) ;;
esac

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
