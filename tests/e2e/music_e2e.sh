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
# the synthesizer runs flat out while a show plays, so each show here lasts only moments. The
# file keeps the first 256 KiB of a stream (the rest goes nowhere), and a process started with
# HALVERIN_E2E_COPY=N writes soundN.raw, so that the streams of several copies are told apart.
cat >"$HOME/.asoundrc" <<ASOUNDRC
pcm.!default {
  type file
  slave.pcm "null"
  file {
    @func concat
    strings [ "| head -c 262144 >$work/sound"
              { @func getenv vars [ HALVERIN_E2E_COPY ] default "" } ".raw; exec cat >/dev/null" ]
  }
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

# The streams of the copies started with HALVERIN_E2E_COPY: a copy's file is there once it has
# opened the sound device.
streams() { find "$work" -maxdepth 1 -name 'sound?*.raw' -printf '%f\n' | sort | tr '\n' ' '; }
stream_count() { find "$work" -maxdepth 1 -name 'sound?*.raw' | wc -l; }
copy_heard() { [ "$(stat -c %s "$work/sound$1.raw" 2>/dev/null || echo 0)" -gt 65536 ]; }

# A window as a daemon makes one for a monitor (an xmessage titled NAME at GEOMETRY); sets host.
start_host() {
  host_title=$1
  xmessage -title "$1" -geometry "$2" "monitor" >/dev/null 2>&1 &
  pids+=($!)
  wait_for 15 eval 'host=$(xdotool search --name "^$host_title\$" 2>/dev/null | head -n1); [ -n "$host" ]' ||
    fail "no window $1"
}
# Starts copy N of the show, as the daemon does, in the window $host; sets copy_pid[N].
declare -A copy_pid
start_copy() {
  HALVERIN_E2E_COPY=$1 XSCREENSAVER_WINDOW=$host "$saver" -root >"$work/saver-$1.log" 2>&1 &
  copy_pid[$1]=$!
  pids+=($!)
}
# The copy's show has begun once its media are unpacked into its own folder (they come just
# before the show asks for its music).
copies_begun() {
  [ "$(find "$work" -path "*/halverin-$(id -u)-*" -regextype posix-extended \
         -regex '.*/(l3jvbfr9a[0-9]+\.jpg|flags\.bmp|b39fjxdaa[0-9]+\.mid)' | wc -l)" -ge $(( 25 * $1 )) ]
}
# Fails when more than one stream is open at any moment of the given seconds (a check that
# lasts, since a copy that wrongly plays opens its stream within moments).
one_stream_for() {
  local end=$(( SECONDS + $1 ))
  while [ "$SECONDS" -lt "$end" ]; do
    [ "$(stream_count)" -le 1 ] || fail "$2: $(stream_count) streams at once: $(streams)"
    sleep 0.2
  done
}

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
  daemon_copies_one_song)
    # A daemon runs one copy per monitor, here three with music on: one song plays at a time.
    # When the copy that plays ends, by a signal or a crash, another one takes over; a show of
    # Halverin's own (/s) plays at once all the same.
    write_settings '"PlayMusic"=dword:00000001'
    start_host monitor1 300x200+10+10
    start_copy 1
    wait_for 30 copy_heard 1 || fail "the first copy plays nothing; log: $(cat "$work/saver-1.log")"
    start_host monitor2 300x200+330+10
    start_copy 2
    start_host monitor3 300x200+650+10
    start_copy 3
    wait_for 30 copies_begun 3 || fail "the other copies' shows did not begin"
    one_stream_for 5 "three copies"
    echo "three copies: $(stream_count) stream ($(streams))"

    start=$(now_ms)
    kill -TERM "${copy_pid[1]}"
    wait_for 15 eval '[ "$(stream_count)" -ge 2 ]' || fail "nobody took over from the first copy"
    next=2
    [ -e "$work/sound2.raw" ] || next=3
    last=$(( 5 - next ))
    took=$(( $(now_ms) - start ))
    wait_for 15 copy_heard "$next" || fail "copy $next opened its output but plays nothing"
    rm -f "$work/sound1.raw"
    one_stream_for 3 "after the first copy ended"
    echo "the first copy ended: copy $next opened its output $took ms after the signal"

    start=$(now_ms)
    kill -KILL "${copy_pid[$next]}"
    wait_for 15 eval '[ -e "$work/sound$last.raw" ]' || fail "nobody took over from the crashed copy $next"
    took=$(( $(now_ms) - start ))
    wait_for 15 copy_heard "$last" || fail "copy $last opened its output but plays nothing"
    echo "copy $next crashed: copy $last opened its output $took ms after the kill"

    HALVERIN_E2E_COPY=own "$saver" /s >"$work/saver-own.log" 2>&1 &
    saver_pid=$!
    wait_for 30 copy_heard own || fail "/s waits while a daemon's copy plays; log: $(cat "$work/saver-own.log")"
    for pid in "$saver_pid" "${copy_pid[$last]}"; do
      kill -TERM "$pid"
      wait_for 15 eval "! kill -0 $pid 2>/dev/null" || fail "process $pid did not end at SIGTERM"
    done
    saver_pid=""
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
