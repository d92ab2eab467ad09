#!/usr/bin/env bash
# End-to-end checks of the subscription program on a real X server (run inside
# run_with_xvfb.sh). Usage: subscribe_e2e.sh SUBSCRIBE_BINARY SAVER_BINARY CASE
set -euo pipefail

subscribe=$1
saver=$2
case_name=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$source_dir/tests/e2e/lib.sh"

# A browser that only writes down the address it is given.
mkdir -p "$work/bin"
media_dir=$XDG_RUNTIME_DIR/halverin
cat > "$work/bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$@" >> "$work/browser.log"
SCRIPT
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH

# Starts subscribe; sets pid to its process and id to its window once that is shown and active.
start_subscribe() {
  "$subscribe" >>"$work/subscribe.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  id=""
  find_window() { id=$(xdotool search --pid "$pid" --onlyvisible --name 'Want to Know When More Screensavers' 2>/dev/null | head -n1 || true); [ -n "$id" ]; }
  wait_for 15 find_window || fail "no subscription window"
  # Its activation has unpacked the pictures and put the focus into the address field.
  wait_for 15 has_ten_pictures "$pid" || fail "pictures not unpacked"
}

# The folder of subscribe's pictures for process $1 (empty while there is none).
pictures_of() { ls -d "$media_dir"/subscribe-"$1"-* 2>/dev/null | head -n1 || true; }
has_ten_pictures() {
  local folder
  folder=$(pictures_of "$1")
  [ -n "$folder" ] && [ "$(ls "$folder" | grep -Ec '^l3jvbfr9a([1-9]|10)\.jpg$')" -eq 10 ]
}

# Opens the box of the given title with one key and answers it with another; the box goes and
# the program runs on.
box_answered() {
  local title=$1 open_key=$2 answer_key=$3 what=$4
  xdotool key "$open_key"
  wait_for 15 window_visible "$title" || fail "no $what"
  xdotool key "$answer_key"
  wait_for 15 eval "! window_visible $title" || fail "the $what stays"
  expect_running "$pid"
}

# Waits until process $1 has ended; checks its exit code ($2) and that its pictures are gone.
expect_ended() {
  local p=$1 expected=$2 code=0
  wait_for 15 eval "! kill -0 $p 2>/dev/null" || fail "subscribe is still running"
  wait "$p" || code=$?
  [ "$code" -eq "$expected" ] || fail "exit code $code, expected $expected"
  [ -z "$(pictures_of "$p")" ] || fail "pictures left behind: $(ls -R "$media_dir")"
}

expect_running() { kill -0 "$1" 2>/dev/null || fail "subscribe ended"; }

# Picture n of the program as the panel shows it, in $work/picture$n.png.
panel_reference() {
  [ -e "$work/picture$1.png" ] ||
    convert "$source_dir/resources/subscribe/JPG/IMAGE$1.jpg" -crop 160x313+0+0 +repage "$work/picture$1.png"
}

# Number of pixels in which the panel (the window's top-left 160 x 313; the white panel covers
# the picture's last column) differs from picture n of the program. One quick command that
# reads the window straight from the server, so that polling catches the three seconds a
# picture stands still even on a loaded machine.
panel_difference() {
  local n=$1
  panel_reference "$n"
  { compare -metric AE "x:$id[160x313+0+0]" "$work/picture$n.png" null: 2>&1 || true; } |
    awk '{ if ($1 ~ /^[0-9]+$/) print $1; else print 999999 }'
}
panel_equals() { [ "$(panel_difference "$1")" -eq 0 ]; }
# The scripts' own X client (tests/e2e/tool), and its watchers by picture number.
tool=$(dirname "$saver")/halverin_e2e_tool
declare -A watchers
panel_shows_part_of() { [ "$(panel_difference "$1")" -lt $((160 * 313 * 95 / 100)) ]; }

# The saver's show with a short pause, no music.
start_saver_show() {
  mkdir -p "$XDG_CONFIG_HOME/halverin"
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quorvane\\Halverin - QV]\n"PlayMusic"=dword:00000000\n"WaitBetweenFrames"=dword:00000002\n' \
    > "$XDG_CONFIG_HOME/halverin/user.reg"
  "$saver" /s >"$work/saver.log" 2>&1 &
  saver_pid=$!
  pids+=("$saver_pid")
  wait_for 15 saver_media_complete || fail "the show did not unpack its media"
}
saver_media_complete() {
  [ "$(ls "$media_dir" 2>/dev/null | grep -Ec '^(l3jvbfr9a([1-9]|1[0-9]|20)\.jpg|flags\.bmp)$')" -eq 21 ]
}
# Fingerprint of the saver's media files.
saver_media_sums() { (cd "$media_dir" && sha256sum l3jvbfr9a*.jpg flags.bmp b39fjxdaa*.mid); }

case $case_name in
  panel_shows_pictures)
    # One X client per picture watches the panel from before the program starts, reading it
    # every 10 ms: a picture stands still for three seconds, which a pipeline of screenshots
    # on a loaded machine could miss (and the next round would come only 40 s later).
    for n in 1 2; do
      panel_reference "$n"
      "$tool" wait-image "name=Want to Know When More Screensavers are Available? Then..." \
        "$work/picture$n.png" 150 0 > "$work/seen-$n" &
      watchers[$n]=$!
      pids+=("$!")
    done
    start_subscribe
    # 493 x 356, in the middle of the 1024 x 768 screen.
    place=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                                      /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }')
    [ "$place" = "493x356+265+206" ] || fail "window at $place"
    wait "${watchers[1]}" || fail "the panel never equals picture 1 ($(panel_difference 1) pixels differ)"
    wait "${watchers[2]}" || fail "picture 2 never follows"
    kill -TERM "$pid"
    expect_ended "$pid" 0
    ;;
  sign_up)
    start_subscribe
    xdotool type --delay 20 'a+b c%41#d@ex.org'
    xdotool key Return
    wait_for 15 window_visible Information || fail "no information box"
    [ ! -e "$work/browser.log" ] || fail "the browser opened before OK"
    xdotool key Return
    expect_ended "$pid" 0
    wait_for 15 test -s "$work/browser.log" || fail "no address handed to the browser"
    expected='http://lists.halverin.example/cgi-bin/sub.pl?email=a%2Bb%20c%2541%23d@ex.org&list=telvor&saver=1'
    [ "$(cat "$work/browser.log")" = "$expected" ] || fail "browser got $(cat "$work/browser.log")"
    ;;
  hint_then_no_thanks_yes)
    start_subscribe
    box_answered Warning Return Return "warning for the hint"
    xdotool key Escape
    wait_for 15 window_visible Confirm || fail "no confirmation"
    xdotool key Return
    expect_ended "$pid" 0
    [ ! -e "$work/browser.log" ] || fail "the browser was opened"
    ;;
  no_thanks_no_keeps_running)
    start_subscribe
    box_answered Confirm Escape Escape confirmation
    has_ten_pictures "$pid" || fail "pictures gone after No"
    # The slideshow runs on: a later picture comes.
    wait_for 150 panel_equals 2 || fail "the slideshow stopped"
    kill -TERM "$pid"
    expect_ended "$pid" 0
    ;;
  signals_end)
    for signal in INT HUP TERM; do
      start_subscribe
        kill -"$signal" "$pid"
      expect_ended "$pid" 0
    done
    # A signal while a box is open ends the program all the same.
    start_subscribe
    xdotool key Escape
    wait_for 15 window_visible Confirm || fail "no confirmation"
    kill -TERM "$pid"
    expect_ended "$pid" 0
    ;;
  activation_without_window_manager)
    # No window manager runs: when a box closes, the window is activated all the same, each
    # time: it writes its pictures again and puts the focus into the address field. The pointer
    # stays off the window, where the keys would reach the window without the focus.
    start_subscribe
    xdotool mousemove 0 0
    wait_for 15 eval '[ "$(xdotool getwindowfocus)" = "$id" ]' || fail "the window never has the focus"
    # The pictures' change times, oldest first; all are written again when the oldest now is
    # newer than the newest before.
    change_times() { stat -c %z "$(pictures_of "$pid")"/l3jvbfr9a*.jpg | sort; }
    all_written_since() { [[ "$(change_times | head -n1)" > "$(echo "$1" | tail -n1)" ]]; }
    for round in 1 2; do
      before=$(change_times)
      # From the field to "&No Thanks", which opens its box; "&No" closes it.
      xdotool key Tab Tab space
      wait_for 15 window_visible Confirm || fail "round $round: no confirmation"
      xdotool key Escape
      wait_for 15 eval '! window_visible Confirm' || fail "round $round: the confirmation stays"
      wait_for 15 all_written_since "$before" || fail "round $round: the pictures are not written again"
    done
    xdotool type --delay 20 'a@b.c'
    xdotool key Return
    wait_for 15 window_visible Information || fail "the address did not reach the field"
    xdotool key Return
    expect_ended "$pid" 0
    ;;
  x_server_lost)
    # The X server dies under the window: the toolkit ends the process (exit code 1), and the
    # pictures go with it. (Only once the panel shows a picture: Qt 6.4 may crash when the
    # server vanishes while the toolkit still reads its screens at the start.)
    start_xephyr -screen 800x600
    start_subscribe
    wait_for 15 panel_shows_part_of 1 || fail "the panel does not start picture 1"
    kill "$xephyr_pid"
    expect_ended "$pid" 1
    ;;
  early_signals)
    # During the start, too, a signal ends the program the orderly way (exit code 0, never
    # death by the signal) and leaves nothing behind, also not the temporary folder of its own
    # that it makes when the shared one is unusable (planted with loose permissions). The
    # signals come at short delays after the program has opened its X connection: its own code
    # runs by then, and the toolkit is still starting.
    signals=(TERM INT HUP)
    runs=0
    own_folders() { find "$XDG_RUNTIME_DIR" -maxdepth 1 -name "halverin-$(id -u)-*"; }
    connected() { ls -l "/proc/$1/fd" 2>/dev/null | grep -q 'socket:'; }
    for planted in no yes; do
      if [ "$planted" = yes ]; then mkdir -p "$media_dir" && chmod 755 "$media_dir"; fi
      for delay in 0 0.005 0.01 0.02 0.03 0.05 0.07 0.1 0.15 0.6; do
        signal=${signals[$((runs % 3))]}
        runs=$((runs + 1))
        "$subscribe" >>"$work/subscribe.log" 2>&1 &
        pid=$!
        pids+=("$pid")
        # Polled without a pause: the moment matters here.
        deadline=$(($(date +%s) + 15))
        until connected "$pid"; do
          [ "$(date +%s)" -lt "$deadline" ] || fail "no X connection"
        done
        sleep "$delay"
        kill -"$signal" "$pid"
        expect_ended "$pid" 0
        [ -z "$(own_folders)" ] ||
          fail "SIG$signal after ${delay}s left its own folder: $(own_folders)"
      done
    done
    ;;
  missing_picture_ends)
    start_subscribe
    rm -f "$(pictures_of "$pid")/l3jvbfr9a2.jpg"
    expect_ended_late() { ! kill -0 "$pid" 2>/dev/null; }
    wait_for 60 expect_ended_late || fail "still running without picture 2"
    expect_ended "$pid" 1
    ;;
  beside_a_saver_show)
    start_saver_show
    sums=$(saver_media_sums)
    start_subscribe
    first=$pid
    start_subscribe
    second=$pid
    [ "$(pictures_of "$first")" != "$(pictures_of "$second")" ] || fail "the windows share a folder"
    kill -TERM "$first"
    expect_ended "$first" 0
    has_ten_pictures "$second" || fail "closing one window took the other's pictures"
    [ "$(saver_media_sums)" = "$sums" ] || fail "the show's media changed"
    kill -0 "$saver_pid" 2>/dev/null || fail "the show ended"
    # The show ends and deletes its media; the remaining window keeps its pictures and runs.
    kill -TERM "$saver_pid"
    wait_for 15 eval "! kill -0 $saver_pid 2>/dev/null" || fail "the show did not end"
    has_ten_pictures "$second" || fail "the show's end took the window's pictures"
    expect_running "$second"
    kill -TERM "$second"
    expect_ended "$second" 0
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
