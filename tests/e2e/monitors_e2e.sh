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

# The colour (RRGGBB) at each point X,Y of one capture of the screen, one line each.
colours_at() {
  import -window root "$work/screen.png" 2>/dev/null || return 0
  local p
  for p in "$@"; do
    convert "$work/screen.png" -crop "1x1+${p%,*}+${p#*,}" -depth 8 txt:- 2>/dev/null |
      grep -o '#[0-9A-Fa-f]\{6\}' | head -n1 | tr -d '#' | tr a-f A-F
  done
}
is_photo() { [[ " ${colours[*]} " == *" $1 "* ]]; }

# Watches two points (one on each monitor) until each has shown three different photographs;
# fails when a photograph shows on both, or when one stays without photographs.
declare -A seen_a=() seen_b=()
two_monitors_differ() {
  local a=$1 b=$2 deadline=$(( $(date +%s) + 120 )) ca cb
  while [ "${#seen_a[@]}" -lt 3 ] || [ "${#seen_b[@]}" -lt 3 ]; do
    [ "$(date +%s)" -lt "$deadline" ] ||
      fail "photographs seen: first monitor ${!seen_a[*]}, second ${!seen_b[*]}; log: $(logs)"
    { read -r ca; read -r cb; } < <(colours_at "$a" "$b"; echo; echo)
    if is_photo "$ca"; then seen_a[$ca]=1; fi
    if is_photo "$cb"; then seen_b[$cb]=1; fi
    sleep 0.2
  done
  for ca in "${!seen_a[@]}"; do
    [ -z "${seen_b[$ca]:-}" ] || fail "photograph #$ca shown on both monitors (first ${!seen_a[*]}, second ${!seen_b[*]})"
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
      QT_SCALE_FACTOR=2 start_saver /s
      two_monitors_differ 636,476 1276,476
    else
      start_saver /s
      two_monitors_differ 320,240 960,240
    fi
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
    XSCREENSAVER_WINDOW=$host1 start_saver -root
    XSCREENSAVER_WINDOW=$host2 start_saver -root
    # The centres of the two host windows (their frames may move them a little).
    centre() { xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print int(x+w/2) "," int(y+h/2)}'; }
    two_monitors_differ "$(centre "$host1")" "$(centre "$host2")"
    kill -TERM "${saver_pids[@]}"
    end_all
    ;;
  *) fail "unknown case" ;;
esac
