#!/usr/bin/env bash
# End-to-end checks of the show's music through the desktop's sound output, on a real X server
# (inside run_with_xvfb.sh) with no sound server: the output is ALSA's default device as the
# user's ~/.asoundrc defines it, a file, so that the test hears what the synthesizer plays.
# Usage: music_e2e.sh SAVER_BINARY CASE
set -euo pipefail

saver=$1
case_name=$2
source "$(dirname "$0")/lib.sh"
unset PULSE_SERVER PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR ALSA_CONFIG_PATH
sound=$work/sound.raw
# A file device passes the sound on to ALSA's null device, which takes it as fast as it comes:
# the synthesizer runs flat out while a show plays, so each show here lasts only moments.
cat >"$HOME/.asoundrc" <<ASOUNDRC
pcm.!default {
  type file
  slave.pcm "null"
  file "$sound"
  format "raw"
}
ASOUNDRC

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
saver_ended() { ! kill -0 "$saver_pid" 2>/dev/null; }
screen_width=$(xdpyinfo | awk '/dimensions:/ { split($2, s, "x"); print s[1] }')

# The show's window: named Halverin and as large as the screen.
show_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Halverin$' 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q "Width: $screen_width" && return 0
  done
  return 1
}
no_show_window() { ! show_window; }
music_heard() { [ "$(stat -c %s "$sound" 2>/dev/null || echo 0)" -gt 65536 ]; }

case $case_name in
  test_twice_with_music)
    # The setup dialog's Test twice, music on: each show plays, and each ends at the key.
    write_settings '"PlayMusic"=dword:00000001'
    "$saver" /c >"$work/saver.log" 2>&1 &
    saver_pid=$!
    wait_for 15 window_visible "Halverin Setup" || fail "no setup dialog; log: $(cat "$work/saver.log")"
    dialog=$(xdotool search --onlyvisible --name '^Halverin Setup$' | head -n1)
    for round in 1 2; do
      rm -f "$sound"
      xdotool windowfocus --sync "$dialog" 2>/dev/null || true
      xdotool key alt+t
      wait_for 15 show_window || fail "round $round: no show; log: $(cat "$work/saver.log")"
      wait_for 15 music_heard || fail "round $round: no music reached ALSA's default device"
      start=$(now_ms)
      xdotool key q
      wait_for 15 no_show_window || fail "round $round: the show is still there 15 s after the key"
      echo "round $round: the show went $(( $(now_ms) - start )) ms after the key"
    done
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    xdotool key Escape
    wait_for 15 saver_ended || fail "the program is still running 15 s after Escape"
    code=0
    wait "$saver_pid" || code=$?
    saver_pid=""
    [ "$code" -eq 0 ] || fail "exit code $code; log: $(cat "$work/saver.log")"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
