#!/usr/bin/env bash
# End-to-end checks of the programs' windows under a window manager (openbox) on a real X
# server (inside run_with_xvfb.sh): what frame the setup dialog asks for and gets, and where
# the frames of the setup dialog and the subscription window stand.
# Usage: window_manager_e2e.sh SAVER_BINARY SUBSCRIBE_BINARY CASE
set -euo pipefail

saver=$1
subscribe=$2
case_name=$3
source "$(dirname "$0")/lib.sh"

root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
read -r screen_width screen_height < <(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')

# The window manager, ready once it has put its check window on the root.
start_openbox() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=("$!")
  wait_for 30 eval "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'" ||
    fail "openbox did not start: $(cat "$work/openbox.log")"
}

# Sets window to the program's shown window whose name starts with $2 (process $1).
find_window() {
  window=$(xdotool search --pid "$1" --onlyvisible --name "^$2" 2>/dev/null | head -n1 || true)
  [ -n "$window" ]
}

# The top-level ancestor of window $1: the frame the window manager put around it.
frame_of() {
  local w=$1 parent
  while parent=$(xwininfo -children -id "$w" 2>/dev/null | awk '/Parent window id:/ { print $4 }') &&
    [ -n "$parent" ] && [ "$parent" != "$root" ]; do
    w=$parent
  done
  echo "$w"
}

# The outer rectangle of window $1, border included, as "x y width height".
outer_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } /Border width:/ { b = $3 }
    END { print x - b, y - b, w + 2 * b, h + 2 * b }'
}

# True when the frame around window $1 is centred on the screen (to the half pixel that an odd
# difference of sizes leaves); frame_place tells where it is.
frame_centred() {
  local frame x y w h
  frame=$(frame_of "$1")
  [ "$frame" != "$1" ] || { frame_place="not framed"; return 1; }
  read -r x y w h < <(outer_geometry "$frame")
  frame_place="${w}x${h}+${x}+${y} on ${screen_width}x${screen_height}"
  local dx=$((2 * x + w - screen_width)) dy=$((2 * y + h - screen_height))
  [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ]
}

# The Motif hints of window $1 as five numbers (flags functions decorations input status).
motif_hints() {
  xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ',' |
    { read -r -a v && [ ${#v[@]} -eq 5 ] && printf '%d %d %d %d %d\n' "${v[@]}"; }
}

# True when the hints of window $1 say, in both their functions and their decorations, that
# there is no close, minimize or maximize button and no window menu; hints tells what they are.
hints_without_buttons() {
  local flags functions decorations
  hints=$(motif_hints "$1") || { hints="none"; return 1; }
  read -r flags functions decorations _ <<<"$hints"
  # Flags: functions (1) and decorations (2) both count. Functions: not all (1), no minimize
  # (8), maximize (16) or close (32). Decorations: not all (1), no menu (16), minimize (32) or
  # maximize (64).
  (( (flags & 3) == 3 && (functions & (1 | 8 | 16 | 32)) == 0 &&
     (decorations & (1 | 16 | 32 | 64)) == 0 ))
}

# True when the window manager drew no title bar (where its buttons and menu would be) around
# window $1: the frame is no thicker at the top than at the bottom; extents tells its sizes.
no_title_bar() {
  local left right top bottom
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ',')
  read -r left right top bottom <<<"$extents"
  [ -n "$bottom" ] && [ "$top" -le "$bottom" ]
}

# Starts the setup dialog and sets window to it.
open_setup_dialog() {
  "$saver" /c >"$work/saver.log" 2>&1 &
  saver_pid=$!
  wait_for 30 find_window "$saver_pid" 'Halverin Setup$' ||
    fail "no setup window; log: $(cat "$work/saver.log")"
}

start_openbox
case $case_name in
  setup_dialog_without_buttons)
    open_setup_dialog
    wait_for 30 hints_without_buttons "$window" ||
      fail "the Motif hints allow buttons or a menu: $hints"
    wait_for 30 no_title_bar "$window" || fail "openbox drew a title bar: frame extents $extents"
    ;;
  setup_dialog_centred)
    open_setup_dialog
    wait_for 30 frame_centred "$window" || fail "the frame is not centred: $frame_place"
    ;;
  subscribe_window_centred)
    "$subscribe" >"$work/subscribe.log" 2>&1 &
    subscribe_pid=$!
    pids+=("$subscribe_pid")
    wait_for 30 find_window "$subscribe_pid" 'Want to Know When More Screensavers' ||
      fail "no subscription window; log: $(cat "$work/subscribe.log")"
    wait_for 30 frame_centred "$window" || fail "the frame is not centred: $frame_place"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
