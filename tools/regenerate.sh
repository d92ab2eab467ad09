#!/usr/bin/env bash
# Regenerates every derived artwork file of resources/, the icons of data/icons/ and the two
# pictures of docs/ from their sources: the photographs from two Debian wallpaper packages
# (downloaded into a cache outside the repository), the flag, the drawings, the icons, the
# description and the songs from our own tools. Running it again gives byte-identical files;
# it ends by listing their SHA-256 sums.
#
#   tools/regenerate.sh            regenerate everything
#
# Environment: HALVERIN_ARTWORK_CACHE (default ~/.cache/halverin-artwork) holds the packages,
# their extracted files, the tools' build folder and the rendered audio of the songs.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${HALVERIN_ARTWORK_CACHE:-$HOME/.cache/halverin-artwork}
build=$cache/build
# The package versions the photographs were made from; another version may differ.
packages=(lomiri-wallpapers-16.04=20.04.0-2 mate-backgrounds=1.26.0-1)
# What the tools need to build and run, and to check that the songs sound.
tools_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libturbojpeg0-dev
                fluidsynth timgm6mb-soundfont sox)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${tools_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

mkdir -p "$cache/debs" "$cache/extracted"
for spec in "${packages[@]}"; do
  name=${spec%%=*}
  version=${spec#*=}
  deb=$(ls "$cache/debs/${name}_${version}"_*.deb 2>/dev/null | head -n 1 || true)
  if [ -z "$deb" ]; then
    # apt's download user needs to be able to write into the folder.
    (cd "$cache/debs" && chmod a+rwx . && apt-get download "$spec")
    deb=$(ls "$cache/debs/${name}_${version}"_*.deb | head -n 1)
  fi
  rm -rf "${cache:?}/extracted/$name"
  dpkg-deb -x "$deb" "$cache/extracted/$name"
done

cmake -S "$repo/tools" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen
"$build/make_photos" "$cache/extracted" "$repo/resources" "$repo/docs"
"$build/make_flag" "$repo/resources" "$repo/docs"
"$build/make_drawings" "$repo/resources"
"$build/make_icons" "$repo/data"
mkdir -p "$repo/resources/saver/MID"
"$build/make_songs" "$repo/resources/saver/MID"

# The songs must sound: render each with the General MIDI sound font and show its levels.
soundfont=/usr/share/sounds/sf2/default-GM.sf2
mkdir -p "$cache/audio"
for song in "$repo"/resources/saver/MID/SONG*.mid; do
  wav="$cache/audio/$(basename "$song" .mid).wav"
  fluidsynth -ni -q -g 0.6 -r 44100 -F "$wav" "$soundfont" "$song" > /dev/null 2>&1
  sox "$wav" -n stats 2>&1 | awk -v s="$(basename "$song")" \
    '/^Pk lev dB/ {pk=$4} /^RMS lev dB/ {rms=$4} /^Length s/ {len=$3}
     END {printf "%s: %.0f s, peak %s dB, RMS %s dB\n", s, len, pk, rms; if (rms == "" || rms < -45) exit 1}'
done

echo "Generated files:"
(cd "$repo" && find resources docs data/icons -type f \( -path 'resources/*' -o -path 'data/icons/*' -o -name 'contact-sheet.png' -o -name 'flag-frames.png' \) \
   ! -name 'CREDITS*' ! -name 'README*' | LC_ALL=C sort | xargs sha256sum)

# Anything that differs from the committed files (nothing, when the inputs are unchanged).
if git -C "$repo" rev-parse --git-dir > /dev/null 2>&1; then
  changed=$(git -C "$repo" status --porcelain -- resources data/icons docs/contact-sheet.png docs/flag-frames.png)
  if [ -n "$changed" ]; then
    echo "Differs from the repository:"
    echo "$changed"
  else
    echo "All generated files equal the committed ones."
  fi
fi
