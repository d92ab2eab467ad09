#!/usr/bin/env bash
# End-to-end checks of shows on several monitors with the user's photographs (run inside
# run_with_xvfb.sh at depth 24): one show with AllMonitors on over two heads of a nested Xephyr,
# and two embedded copies (a daemon's one per monitor) side by side. Each monitor must show
# photographs, and no photograph may appear on both within the deck's first round.
# Usage: monitors_e2e.sh SAVER_BINARY CASE
set -euo pipefail

saver=$1
case_name=$2
source "$(dirname "$0")/lib.sh"
unset XSCREENSAVER_WINDOW
export XDG_CACHE_HOME=$work/cache

# Ten photographs, each one solid colour, so that one pixel tells which is shown. Enough for
# two monitors to show four each before the deck's round ends.
colours=(FF0000 00FF00 0000FF FFFF00 FF00FF 00FFFF FF8000 8000FF 00FF80 FF0080)
photos=$work/photos
mkdir -p "$photos"
for c in "${colours[@]}"; do convert -size 400x300 "xc:#$c" "$photos/p$c.png"; done
write_settings "$(printf '"PhotoSource"=dword:00000001\n"PhotoFolders"="%s"\n"PhotoFit"=dword:00000001\n"ShowFlag"=dword:00000000\n"WaitBetweenFrames"=dword:00000001\n' "$photos")"

saver_pids=()
start_saver() {
  "$saver" "$@" >"$work/saver-${#saver_pids[@]}.log" 2>&1 &
  saver_pids+=("$!")
  pids+=("$!")
}
logs() { cat "$work"/saver-*.log 2>/dev/null || true; }

is_photo() { [[ " ${colours[*]} " == *" $1 "* ]]; }

# One X client reads a point on each monitor every 10 ms from before the shows start and
# records each change of colour, so that no photograph that stays a moment is missed however
# loaded the machine.
tool=$(dirname "$saver")/halverin_e2e_tool
watch_points() {
  "$tool" watch-colours 300 "$1" "$2" > "$work/colours.txt" &
  pids+=("$!")
}
# The first three different photographs seen at point $1 (1 or 2), in their order.
first_photos() {
  local c
  awk -v p="$1" '$1 == p { print $2 }' "$work/colours.txt" |
    while read -r c; do if is_photo "$c"; then echo "$c"; fi; done | awk '!seen[$0]++' | head -n 3
}
three_each() { [ "$(first_photos 1 | wc -l)" -ge 3 ] && [ "$(first_photos 2 | wc -l)" -ge 3 ]; }

# Waits until each monitor has shown three different photographs, all from the deck's first
# round; fails when one of them shows on both monitors, or when one stays without photographs.
two_monitors_differ() {
  local first second c
  wait_for 150 three_each ||
    fail "photographs seen: first monitor $(first_photos 1 | xargs), second $(first_photos 2 | xargs); log: $(logs)"
  first=$(first_photos 1 | xargs) second=$(first_photos 2 | xargs)
  for c in $first; do
    [[ " $second " != *" $c "* ]] || fail "photograph #$c shown on both monitors (first $first, second $second)"
  done
}

end_all() {
  local p code
  for p in "${saver_pids[@]}"; do
    wait_for 15 eval "! kill -0 $p 2>/dev/null" || fail "process $p does not end; log: $(logs)"
    code=0; wait "$p" || code=$?
    [ "$code" -eq 0 ] || fail "process $p: exit code $code; log: $(logs)"
  done
}

case $case_name in
  all_monitors_two_heads | all_monitors_scale_2)
    # AllMonitors on over two heads that the display reports through Xinerama: the second
    # head shows photographs of its own instead of black, and a key ends the whole show. At a
    # device pixel ratio of 2 the photographs fill each head's device pixels to the far corner.
    start_xephyr +xinerama -screen 640x480 -screen 640x480
    write_settings "$(printf '"PhotoSource"=dword:00000001\n"PhotoFolders"="%s"\n"PhotoFit"=dword:00000001\n"ShowFlag"=dword:00000000\n"WaitBetweenFrames"=dword:00000001\n"AllMonitors"=dword:00000001\n' "$photos")"
    if [ "$case_name" = all_monitors_scale_2 ]; then
      watch_points 636,476 1276,476
      QT_SCALE_FACTOR=2 start_saver /s
    else
      watch_points 320,240 960,240
      start_saver /s
    fi
    two_monitors_differ
    wait_for 15 eval 'xdotool key q; ! kill -0 ${saver_pids[0]} 2>/dev/null' || fail "a key does not end the show"
    end_all
    ;;
  embedded_copies_differ)
    # A daemon's one copy per monitor: two embedded copies deal from one deck.
    xmessage -title host1 -geometry 400x300+10+10 "daemon window" >/dev/null 2>&1 & pids+=($!)
    xmessage -title host2 -geometry 400x300+500+10 "daemon window" >/dev/null 2>&1 & pids+=($!)
    host1="" host2=""
    wait_for 15 eval 'host1=$(xdotool search --name "^host1\$" | head -n1); host2=$(xdotool search --name "^host2\$" | head -n1); [ -n "$host1" ] && [ -n "$host2" ]' ||
      fail "no host windows"
    # The centres of the two host windows (their frames may move them a little).
    centre() { xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print int(x+w/2) "," int(y+h/2)}'; }
    watch_points "$(centre "$host1")" "$(centre "$host2")"
    XSCREENSAVER_WINDOW=$host1 start_saver -root
    XSCREENSAVER_WINDOW=$host2 start_saver -root
    two_monitors_differ
    kill -TERM "${saver_pids[@]}"
    end_all
    ;;
  *) fail "unknown case" ;;
esac
