#!/usr/bin/env bash
# End-to-end checks of the show with the user's photographs (run inside run_with_xvfb.sh):
# each photograph the right way up and framed as set, compared with ImageMagick's own
# rendering of the same file.
# Usage: photos_e2e.sh SAVER_BINARY CASE
set -euo pipefail

saver=$1
case_name=$2
source "$(dirname "$0")/lib.sh"
tool=$(dirname "$saver")/halverin_e2e_tool
export XDG_CACHE_HOME=$work/cache
photos=$work/photos
mkdir -p "$photos"
command -v exiftool >/dev/null || fail "exiftool is not installed (scripts/packages.sh test)"

read -r width height < <(xdpyinfo | awk '/dimensions:/ { split($2, s, "x"); print s[1], s[2] }')

# An asymmetric picture (four colours of unequal size) saved as JPEG with EXIF orientation $2.
oriented_photo() {
  convert -size 240x150 xc:'#d02020' -size 160x150 xc:'#2040d0' +append \
          \( -size 400x150 xc:'#20b040' \) -append "$photos/$1"
  exiftool -q -overwrite_original -n -Orientation="$2" "$photos/$1"
}

# What the screen must show for photograph $1 under fit $2 (whole or fill), by ImageMagick.
expected_screen() {
  local geometry="${width}x${height}"
  [ "$2" = fill ] && geometry="${geometry}^"
  convert "$photos/$1" -auto-orient -resize "$geometry" -background black -gravity center \
          -extent "${width}x${height}" "$work/expected-$1.png"
}

# Watches the show's window for each expected screen, from before the show starts.
declare -a watchers=()
watch_for() {
  "$tool" wait-image name=Halverin "$work/expected-$1.png" 120 0.06 >/dev/null &
  watchers+=("$!")
  pids+=("$!")
}

run_show() {
  write_settings "$(printf '"PhotoSource"=dword:00000001\n"PhotoFolders"="%s"\n"PhotoFit"=dword:%08x\n"PhotoBackdrop"=dword:00000000\n"ShowFlag"=dword:00000000\n"WaitBetweenFrames"=dword:00000002\n' "$photos" "$1")"
  "$saver" /s >"$work/saver.log" 2>&1 &
  saver_pid=$!
}

expect_all_seen() {
  local w
  for w in "${watchers[@]}"; do
    wait "$w" || fail "a photograph was not shown as expected; log: $(cat "$work/saver.log")"
  done
}

end_show() {
  xdotool key space
  local code=0
  wait_for 15 bash -c "! kill -0 $saver_pid 2>/dev/null" || fail "the show does not end"
  wait "$saver_pid" || code=$?
  saver_pid=""
  [ "$code" -eq 0 ] || fail "exit code $code"
}

case $case_name in
  right_way_up)
    # Four orientations of the same pixels (only the EXIF tag tells them apart: a show that
    # ignored it would show the first picture four times), a hidden photograph and a broken
    # file beside them.
    for o in 1 3 6 8; do oriented_photo "o$o.jpg" "$o"; expected_screen "o$o.jpg" whole; done
    convert -size 400x300 xc:white "$photos/.hidden.jpg"
    printf '\xff\xd8\xff\xe0broken' > "$photos/broken.jpg"
    for o in 1 3 6 8; do watch_for "o$o.jpg"; done
    run_show 0
    expect_all_seen
    end_show
    ls "$XDG_CACHE_HOME/halverin" | grep -q . || fail "no index in the cache folder"
    ;;
  fill_screen)
    oriented_photo "portrait.jpg" 6
    expected_screen "portrait.jpg" fill
    watch_for "portrait.jpg"
    run_show 1
    expect_all_seen
    end_show
    ;;
  *) fail "unknown case" ;;
esac
