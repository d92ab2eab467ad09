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

# Starts the show with fit $1 (and further settings lines $2).
run_show() {
  write_settings "$(printf '"PhotoSource"=dword:00000001\n"PhotoFolders"="%s"\n"PhotoFit"=dword:%08x\n"PhotoBackdrop"=dword:00000000\n"ShowFlag"=dword:00000000\n"WaitBetweenFrames"=dword:00000002\n%s' "$photos" "$1" "${2:-}")"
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
  deals_and_passes_over)
    # Three photographs in three formats; beside them a hidden photograph, one in a hidden
    # folder and a broken file. One watcher records every picture the show settles on. All
    # three come, nothing hidden or broken ever does, and a photograph deleted while it is on
    # the screen never comes back while the show goes on with the other two.
    mkdir "$photos/.album" "$work/expected-.album"
    convert -size 600x400 xc:'#c03030' "$photos/red.jpg"
    convert -size 300x500 xc:'#30a040' "$photos/green.png"
    convert -size 500x500 xc:'#3050c0' "$photos/blue.webp"
    convert -size 400x300 xc:white "$photos/.hidden.jpg"
    convert -size 400x300 xc:yellow "$photos/.album/yellow.jpg"
    printf '\xff\xd8\xff\xe0broken' > "$photos/broken.jpg"
    names=(red.jpg green.png blue.webp .hidden.jpg .album/yellow.jpg)
    references=()
    for name in "${names[@]}"; do
      expected_screen "$name" whole
      references+=("$work/expected-$name.png")
    done
    "$tool" watch-images name=Halverin 280 0.06 "${references[@]}" > "$work/seen.txt" &
    pids+=("$!")
    # A quick wipe between the photographs.
    run_show 0 '"TransEffects"="0000000000001"'
    seen() { sed -n 's/^seen //p' "$work/seen.txt"; }
    seen_at_least() { [ "$(seen | wc -l)" -ge "$1" ]; }
    nothing_hidden() {
      ! seen | grep -qE '^[45]$' || fail "a hidden photograph was shown: $(seen | tr '\n' ' ')"
    }
    # A photograph the walk finds after the first cards were dealt (a loaded machine) is dealt
    # in at the next round: all three come within the first eight pictures.
    all_came() { [ "$(seen | head -8 | sort -u | tr -d '\n')" = 123 ]; }
    wait_for 150 all_came || fail "not every photograph came: $(seen | tr '\n' ' ')"
    nothing_hidden
    # The photograph on the screen now goes.
    gone=$(seen | tail -1)
    rm "$photos/${names[gone - 1]}"
    # The record may lag the screen, and the card after the one shown is made ready ahead: the
    # photograph may come once more from before its deletion. The next two pictures pass first.
    after=$(( $(seen | wc -l) + 2 ))
    wait_for 120 seen_at_least "$after" || fail "the show stopped after the deletion: $(seen | tr '\n' ' ')"
    wait_for 120 seen_at_least $((after + 4)) ||
      fail "the show stopped after the deletion: $(seen | tr '\n' ' '); log: $(cat "$work/saver.log")"
    nothing_hidden
    seen | tail -n +$((after + 1)) | grep -qx "$gone" &&
      fail "the deleted ${names[gone - 1]} came back: $(seen | tr '\n' ' ')"
    kill -0 "$saver_pid" || fail "the show ended"
    end_show
    ;;
  *) fail "unknown case" ;;
esac
