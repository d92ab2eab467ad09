#!/usr/bin/env bash
# End-to-end checks of the saver on a real X server (run inside run_with_xvfb.sh).
# Usage: saver_e2e.sh SAVER_BINARY CASE
set -euo pipefail

saver=$1
case_name=$2
source "$(dirname "$0")/lib.sh"
media_dir=$XDG_RUNTIME_DIR/halverin
# The scripts' own X client (tests/e2e/tool).
tool=$(dirname "$saver")/halverin_e2e_tool

# "It appears at all" gets a minute: polled, so it costs only what a loaded machine needs.
appear_seconds=60

start_saver() {
  "$saver" "$@" >"$work/saver.log" 2>&1 &
  saver_pid=$!
}

# Waits until a window of the given name exists; prints its id.
wait_window() {
  local name=$1 id="" deadline=$(( $(date +%s%N) + appear_seconds * 1000000000 ))
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    id=$(xdotool search --name "^$name\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

saver_gone() { ! kill -0 "$saver_pid" 2>/dev/null; }

# Waits until the saver has ended (at most the given seconds, by default 15); checks exit
# code 0 and that its media are gone.
expect_ended() {
  local code=0
  wait_for "${1:-$appear_seconds}" saver_gone || fail "the saver is still running"
  wait "$saver_pid" || code=$?
  saver_pid=""
  [ "$code" -eq 0 ] || fail "exit code $code; log: $(cat "$work/saver.log")"
  if ls "$media_dir" 2>/dev/null | grep -Eq '^(l3jvbfr9a[0-9]+\.jpg|flags\.bmp|b39fjxdaa[0-9]+\.mid)$'; then
    fail "temporary media left behind: $(ls "$media_dir")"
  fi
}

expect_running() {
  sleep "${1:-0.5}"
  kill -0 "$saver_pid" 2>/dev/null || fail "the saver ended: $(cat "$work/saver.log")"
}

# Mean brightness (0..1) of the whole screen.
screen_brightness() {
  import -window root "$work/screen.png" 2>/dev/null
  convert "$work/screen.png" -colorspace gray -format '%[fx:mean]' info:
}

# Whether the screen's mean brightness is above the given value (0..1).
screen_brighter_than() {
  local b
  b=$(screen_brightness)
  awk -v b="$b" -v min="$1" 'BEGIN { exit !(b > min) }'
}

# Waits until the show window is mapped and has drawn something: it has then taken the
# keyboard and the pointer.
wait_show_ready() {
  wait_window Halverin >/dev/null || fail "no show window"
  wait_for "$appear_seconds" window_visible Halverin || fail "the show window is not mapped"
  wait_for "$appear_seconds" screen_brighter_than 0.001 || fail "the show draws nothing"
}

start_show() {
  write_settings "${1:-}"
  start_saver /s
  wait_show_ready
}

# Presses Escape until the password dialog is gone (it may take a moment to take the
# keyboard).
cancel_password_dialog() {
  local deadline=$(( $(date +%s%N) + appear_seconds * 1000000000 ))
  while window_visible "Screen Saver Password"; do
    [ "$(date +%s%N)" -lt "$deadline" ] || fail "Escape does not cancel the password check"
    xdotool key Escape
    sleep 0.1
  done
}

# The preview's host: an xmessage window of the given size at (10, 10); sets host (its id)
# and host_pid once it is painted. The X server's end ends it too.
start_host() {
  xmessage -geometry "$1+10+10" "host" >/dev/null 2>&1 &
  host_pid=$!
  host=$(wait_window xmessage) || fail "no host window"
  wait_for "$appear_seconds" window_visible xmessage || fail "the host window is not mapped"
  # xmessage paints its text once: after that nothing of its own covers the thumbnails.
  host_painted() {
    import -window "$host" "$work/host.png" 2>/dev/null
    convert "$work/host.png" -format '%[fx:minima < 0.2 && maxima > 0.8]' info: | grep -q 1
  }
  wait_for "$appear_seconds" host_painted || fail "the host window shows no text"
}

# RMSE (0 to 1) between what the host window shows at its top-left corner and thumbnail N,
# over the part of the thumbnail that fits the window. The window's size and the cropped
# thumbnails are worked out once per window, so that a look costs two programs: polling
# stays quick on a loaded machine.
# Watches the host for thumbnail N from now on, in the background: one X client that reads
# the window again and again, started before the preview, so that a thumbnail is seen however
# loaded the machine is (a picture shown for a moment between two screenshots of a pipeline of
# programs could be missed). seen_thumbnail N then waits for it and sets seen_at to when it
# was seen (not in a subshell: only this shell can wait for the watcher).
declare -A watchers
watch_thumbnail() {
  local id=$1 n=$2
  "$tool" wait-image "$id" "$(dirname "$0")/../../resources/saver/BMP/MINI$n.bmp" \
    $((appear_seconds * 2)) > "$work/seen-$n" &
  watchers[$n]=$!
  pids+=("$!")
}
seen_thumbnail() { wait "${watchers[$1]}" && seen_at=$(cat "$work/seen-$1"); }

# Waits for the saver to end (how soon is a matter for benchmarks, not for a loaded test
# machine); then the usual checks, and no thumbnail file. $1: what the failure names, if any.
expect_ended_leaving_no_thumbnail() {
  expect_ended
  [ ! -e "$media_dir/resldtmp.bmp" ] || fail "resldtmp.bmp left behind${1:+ ($1)}"
}

# Appends the screen-saver password "s3cret pass" (its yescrypt hash) with protection on to
# the settings file that write_settings wrote.
store_password() {
  printf '\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"ScreenSaveUsePassword"=dword:00000001\n"ScreenSave_Data"="%s"\n' \
    '$y$j9T$abcdefghijklmnop$HGkC0pvh3wl.bbLZ6Y/2bzBSpEUmJ.Qu5hTB73tthd4' >> "$XDG_CONFIG_HOME/halverin/user.reg"
}

# Presses the key, types the right password ("s3cret pass") into the check that comes, and
# expects the show to end.
unlock_with_password() {
  local id
  xdotool key "$1"
  wait_for "$appear_seconds" window_visible "Screen Saver Password" || fail "no password check after key $1"
  id=$(xdotool search --onlyvisible --name '^Screen Saver Password$' | head -n1)
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  xdotool type --delay 20 "s3cret pass"; xdotool key Return
  expect_ended
}

# Sends the window manager's close request (WM_DELETE_WINDOW) to the window, as any X
# client can.
send_close_request() {
  "$tool" close-request "$1" || fail "could not send a close request to $1"
}

# Whether the first window is stacked above the second (both children of the root).
stacked_above() {
  local top
  top=$(xwininfo -root -children | grep -oE '^ +0x[0-9a-f]+' | tr -d ' ' |
        while read -r w; do [ $((w)) -eq "$1" ] || [ $((w)) -eq "$2" ] && { echo $((w)); break; }; done)
  [ "$top" = "$1" ]
}

case $case_name in
  show_photograph_and_key)
    start_show
    ls "$media_dir" | grep -q '^l3jvbfr9a20\.jpg$' || fail "media not unpacked"
    wait_for "$appear_seconds" screen_brighter_than 0.08 || fail "the screen is black (mean $(screen_brightness))"
    xdotool key Right
    expect_running 1
    xdotool key a
    expect_ended
    ;;
  pointer_jitter_and_movement)
    start_show
    xdotool mousemove 100 100; sleep 0.3
    xdotool mousemove 101 101; sleep 0.3
    xdotool mousemove 102 102; sleep 0.3
    xdotool mousemove 102 140; sleep 0.3   # far, but only vertically
    expect_running 0.5
    xdotool mousemove 103 143
    expect_ended
    ;;
  pointer_threshold_at_ratio_2)
    # Two device pixels per logical one: a diagonal movement of three device pixels is half
    # a logical pixel off the grid, and must end the show whichever way it goes.
    for target in "397 397" "403 397" "397 403" "403 403"; do
      QT_SCALE_FACTOR=2 start_show
      xdotool mousemove 400 400
      xdotool mousemove 398 402    # two device pixels each way: jitter
      expect_running 0.5
      xdotool mousemove $target
      expect_ended
    done
    ;;
  no_display_says_so)
    # Every mode that needs a display, without one (DISPLAY unset, or naming no server): one
    # line that names DISPLAY, exit code 1, nothing left behind.
    for display in unset :99 ""; do
      for run in "/s" "/c" "" "/p 12345" "/a 12345" "-root" "-window-id 0x5" "-root --window-id 0x5"; do
        code=0
        if [ "$display" = unset ]; then
          env -u DISPLAY "$saver" $run >"$work/out.log" 2>"$work/err.log" || code=$?
        else
          DISPLAY=$display "$saver" $run >"$work/out.log" 2>"$work/err.log" || code=$?
        fi
        what="DISPLAY=$display saver $run"
        [ "$code" -eq 1 ] || fail "$what: exit code $code; $(cat "$work/err.log")"
        [ "$(wc -l < "$work/err.log")" -eq 1 ] && grep -q DISPLAY "$work/err.log" ||
          fail "$what: not one line naming DISPLAY: $(cat "$work/err.log")"
        [ ! -s "$work/out.log" ] || fail "$what: printed on standard output"
      done
    done
    [ -z "$(ls -A "$media_dir" 2>/dev/null)" ] || fail "files left behind: $(ls "$media_dir")"
    # Where no display is needed, none is asked for.
    env -u DISPLAY "$saver" /p >"$work/out.log" 2>&1 || fail "/p without a window: exit code $?"
    ;;
  click_ends)
    start_show
    xdotool click 1
    expect_ended
    ;;
  sigterm_ends)
    start_show
    kill -TERM "$saver_pid"
    expect_ended
    ;;
  close_message_ends)
    start_show
    id=$(wait_window Halverin)
    "$tool" message "$id" 0x0401 || fail "could not send message 0x0401"
    expect_running 0.5
    "$tool" message "$id" 0x0402 || fail "could not send message 0x0402"
    expect_ended
    ;;
  second_show_exits)
    start_show
    first=$saver_pid
    "$saver" /s >/dev/null 2>&1 && code=0 || code=$?
    [ "$code" -eq 0 ] || fail "second show exit code $code"
    saver_pid=$first
    expect_running 0.2
    xdotool key Escape
    expect_ended
    # A holder killed outright does not block the next start.
    start_show
    kill -9 "$saver_pid"; wait "$saver_pid" 2>/dev/null || true
    start_saver /s
    wait_show_ready
    xdotool key Escape
    expect_ended
    ;;
  configure_opens_and_closes)
    write_settings ""
    start_saver
    id=$(wait_window "Halverin Setup") || fail "no setup window"
    # Without a window manager the dialog has the focus only once it is mapped: give it the
    # focus and press Escape until it has been seen (a loaded machine may be slow to map).
    deadline=$(( $(date +%s%N) + appear_seconds * 1000000000 ))
    while kill -0 "$saver_pid" 2>/dev/null && [ "$(date +%s%N)" -lt "$deadline" ]; do
      xdotool windowfocus --sync "$id" 2>/dev/null || true
      xdotool key Escape
      sleep 0.5
    done
    expect_ended
    ;;
  password_protected_show)
    # The password dialog of /a 0 stores the hash and switches protection on.
    write_settings ""
    start_saver /a 0
    id=$(wait_window "Change Password") || fail "no password dialog"
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    xdotool type --delay 20 "s3cret pass"; xdotool key Tab
    xdotool type --delay 20 "s3cret pass"; xdotool key Tab space Return
    expect_ended
    reg=$XDG_CONFIG_HOME/halverin/user.reg
    grep -q '"ScreenSaveUsePassword"=dword:00000001' "$reg" || fail "protection not switched on: $(cat "$reg")"
    grep -q '"ScreenSave_Data"="\$y\$' "$reg" || fail "no yescrypt hash stored"
    grep -q 's3cret' "$reg" && fail "the clear text reached the settings file"
    # A key brings the check; a wrong password and Cancel keep the show running.
    start_saver /s
    wait_show_ready
    xdotool key a
    id=$(wait_window "Screen Saver Password") || fail "no password check"
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    xdotool type --delay 20 "wrong"; xdotool key Return
    cancel_password_dialog  # Escape is taken once the pause after the wrong password is over
    expect_running 1
    # Refused, the show takes the keyboard again (another client's grab fails), hides the
    # cursor again, and stays a window no window manager handles.
    grabbed_elsewhere() { "$tool" grab-keyboard; [ $? -eq 3 ]; }
    wait_for "$appear_seconds" grabbed_elsewhere || fail "after the cancel the keyboard is not grabbed"
    wait_for "$appear_seconds" "$tool" cursor-hidden || fail "after the cancel the cursor shows"
    show=$(wait_window Halverin) || fail "no show window"
    xwininfo -id "$show" | grep -q 'Override Redirect State: yes' ||
      fail "after the cancel the show is handled by the window manager"
    unlock_with_password b
    ;;
  password_cancel_during_transition)
    # Cancelling the password check while a transition runs must not stop the picture cycle:
    # after the cancel the pause starts and the flag waves (it stands still only when neither
    # a transition nor a pause runs), and the right password still ends the show.
    write_settings $'"TransEffects"="000000100"\n"WaitBetweenFrames"=dword:0000000a'
    store_password
    start_saver /s
    wait_show_ready
    sleep 2   # the scenario: a key well inside the first transition, which takes about 10 s
    xdotool key a
    wait_window "Screen Saver Password" >/dev/null || fail "no password check"
    cancel_password_dialog
    expect_running 0.5
    import -window root "$work/after_cancel.png" 2>/dev/null
    screen_changed() {
      import -window root "$work/later.png" 2>/dev/null
      changed=$(compare -metric AE "$work/after_cancel.png" "$work/later.png" null: 2>&1 || true)
      [ "${changed%%.*}" -gt 50 ] 2>/dev/null
    }
    wait_for "$appear_seconds" screen_changed || fail "the show stands still after the cancel ($changed pixels changed)"
    unlock_with_password b
    ;;
  close_requests_pass_the_gate)
    # A close request from outside brings the password check as a key does; the dialog closed
    # or unmapped from outside counts as Cancel; the show window unmapped or covered by
    # another program comes back on top; and the right password still ends the show.
    write_settings ""
    store_password
    start_saver /s
    wait_show_ready
    show=$(wait_window Halverin)
    send_close_request "$show"
    dialog=$(wait_window "Screen Saver Password") || fail "no password check after a close request"
    wait_for "$appear_seconds" window_visible "Screen Saver Password" || fail "the password check is not shown"
    expect_running 0.2
    send_close_request "$dialog"
    dialog_gone() { ! window_visible "Screen Saver Password"; }
    wait_for "$appear_seconds" dialog_gone || fail "a close request to the dialog does not cancel it"
    expect_running 0.5
    xdotool key a
    wait_for "$appear_seconds" window_visible "Screen Saver Password" || fail "no password check after the closed one"
    dialog=$(wait_window "Screen Saver Password")
    xdotool windowunmap "$dialog"
    expect_running 0.5
    show_mapped() { xwininfo -id "$show" | grep -q IsViewable; }
    wait_for "$appear_seconds" show_mapped || fail "the show window is not mapped after the dialog"
    xdotool windowunmap "$show"
    wait_for "$appear_seconds" show_mapped || fail "the show window stays unmapped"
    xmessage -geometry 300x200+100+100 "on top" >/dev/null 2>&1 &
    cover_pid=$!
    cover=$(wait_window xmessage) || fail "no covering window"
    wait_for "$appear_seconds" window_visible xmessage || fail "the covering window is not mapped"
    wait_for "$appear_seconds" stacked_above "$show" "$cover" || fail "the show stays below another window"
    kill "$cover_pid" 2>/dev/null || true
    expect_running 0.2
    unlock_with_password b
    ;;
  palette_display_refused)
    # On an 8-bit palette display the show is refused with the colour error box; after the
    # box is dismissed the program ends with exit code 0 and the next start is not blocked.
    write_settings ""
    for attempt in 1 2; do
      start_saver /s
      id=$(wait_window Error) || fail "no colour error box"
      [ "$(xdotool getwindowname "$id")" = Error ] || fail "wrong caption"
      xdotool windowfocus --sync "$id" 2>/dev/null || true
      xdotool key --window "$id" Return 2>/dev/null || true
      xdotool key Return
      expect_ended
    done
    ;;
  music_on_without_sound_device)
    # With music on and no sound device the show goes on silent and still ends cleanly.
    start_show '"PlayMusic"=dword:00000001'
    wait_for "$appear_seconds" screen_brighter_than 0.08 || fail "the screen is black (mean $(screen_brightness))"
    xdotool key Right
    expect_running 0.5
    xdotool key q
    expect_ended
    ;;
  small_screen_forces_stretching)
    # On an 800 x 600 screen the picture is scaled to the screen whatever the placement
    # settings say (here: random position), and nothing of that is saved.
    source_dir=$(cd "$(dirname "$0")/../.." && pwd)
    convert "$source_dir/resources/saver/JPG/IMAGE1.jpg" -resize '800x600!' "$work/scaled.png"
    # Watched from before the start: the picture stays only for its pause.
    "$tool" wait-image name=Halverin "$work/scaled.png" 120 0.08 >/dev/null &
    watcher=$!
    pids+=("$watcher")
    start_show $'"RandomImagePosition"=dword:00000001\n"StretchImagesToFit"=dword:00000000\n"ShowFlag"=dword:00000000\n"WaitBetweenFrames"=dword:0000000a\n"TransEffects"="000000001"'
    wait "$watcher" || fail "the picture is not scaled to the screen"
    xdotool key q
    expect_ended
    grep -q '"RandomImagePosition"=dword:00000001' "$XDG_CONFIG_HOME/halverin/user.reg" ||
      fail "the forced placement was saved"
    ;;
  missing_picture_ends)
    # A picture file gone from the temporary folder ends the show at the next picture,
    # silently, with the other temporary files removed.
    # Every activation of the show window writes the media anew, and on a loaded machine the
    # window may be activated once more after it is ready: the file is removed until the
    # show ends. Only pictures 1 and 2 are selected and revealed by a quick wipe, so picture 2
    # comes again soon even when it was shown before the show was seen ready.
    start_show $'"TransEffects"="0000000000001"\n"ShowPictures"="11000000000000000000"'
    remove_picture_2() { rm -f "$media_dir/l3jvbfr9a2.jpg"; saver_gone; }
    wait_for 60 remove_picture_2 || fail "the saver is still running"
    expect_ended
    ;;
  embedded_in_daemon_window)
    # The desktop saver daemon's protocol: the show draws inside the window it names and
    # ends on SIGTERM.
    write_settings ""
    xmessage -geometry 400x300+10+10 "daemon window" >/dev/null 2>&1 &
    host_pid=$!
    host=$(wait_window xmessage) || fail "no host window"
    XSCREENSAVER_WINDOW=$host start_saver -root
    inside_host() { xwininfo -tree -id "$host" | grep -q '"Halverin".*400x300'; }
    wait_for "$appear_seconds" inside_host || fail "the show is not inside the host window"
    photograph_in_host() {
      import -window root -crop 400x300+10+10 "$work/host.png" 2>/dev/null
      b=$(convert "$work/host.png" -colorspace gray -format '%[fx:mean]' info:)
      awk -v b="$b" 'BEGIN { exit !(b > 0.08 && b < 0.95) }'
    }
    wait_for "$appear_seconds" photograph_in_host || fail "no photograph in the host window (mean $b)"
    kill -TERM "$saver_pid"
    expect_ended
    kill "$host_pid" 2>/dev/null || true
    ;;
  preview_draws_thumbnails)
    # Thumbnail 1 at once, unscaled at the top-left corner; thumbnail 2 about 2 s later.
    # Thumbnail 2 follows 200 passes of at least 10 ms: never sooner than 2 s after the start
    # (a loaded machine only makes it later, so the start is the reference, not the first
    # sighting of thumbnail 1).
    start_host 300x200
    watch_thumbnail "$host" 1
    watch_thumbnail "$host" 2
    launched=$(date +%s%N)
    start_saver /p "$host"
    seen_thumbnail 1 || fail "thumbnail 1 not shown"
    seen_thumbnail 2 || fail "thumbnail 2 not shown"
    gap=$(( (seen_at - launched) / 1000000 ))
    [ "$gap" -ge 1900 ] || fail "thumbnail 2 came only $gap ms after the start"
    ls "$media_dir" | grep -q '^resldtmp\.bmp$' && fail "resldtmp.bmp outlives the drawing"
    xdotool windowunmap "$host"
    expect_ended_leaving_no_thumbnail
    kill "$host_pid" 2>/dev/null || true
    ;;
  preview_ends_with_host)
    # A host window hidden or destroyed ends the preview, exit code 0, no file left.
    for how in unmap destroy; do
      start_host 300x200
      watch_thumbnail "$host" 1
      start_saver /p "$host"
      seen_thumbnail 1 || fail "thumbnail 1 not shown ($how)"
      sleep 1
      case $how in
        unmap) xdotool windowunmap "$host" ;;
        destroy) kill "$host_pid" ;;
      esac
      expect_ended_leaving_no_thumbnail "$how"
      kill "$host_pid" 2>/dev/null || true
      wait "$host_pid" 2>/dev/null || true
    done
    ;;
  preview_without_window_number)
    # No window number, or one that is not a number: the preview ends at once, drawing nothing.
    start_host 300x200
    import -window root "$work/before.png" 2>/dev/null
    for args in "/p" "/p abc" "-P 12x" "/p -1"; do
      start_saver $args
      expect_ended_leaving_no_thumbnail
    done
    import -window root "$work/after.png" 2>/dev/null
    changed=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)
    [ "$changed" = 0 ] || fail "$changed pixels changed on the screen"
    kill "$host_pid" 2>/dev/null || true
    ;;
  preview_small_host)
    # A host smaller than a thumbnail shows the thumbnail's top-left part, and nothing else
    # of the screen changes.
    start_host 100x60
    geometry=$(xwininfo -id "$host" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$geometry" = 100x60 ] || fail "the host is $geometry"
    import -window root "$work/before.png" 2>/dev/null
    watch_thumbnail "$host" 1
    start_saver /p "$host"
    seen_thumbnail 1 || fail "thumbnail 1 not shown"
    import -window root "$work/after.png" 2>/dev/null
    for image in before after; do
      convert "$work/$image.png" -fill black -draw "rectangle 0,0 120,80" "$work/$image-outside.png"
    done
    changed=$(compare -metric AE "$work/before-outside.png" "$work/after-outside.png" null: 2>&1 || true)
    [ "$changed" = 0 ] || fail "$changed pixels outside the host changed"
    expect_running 0.5
    xdotool windowunmap "$host"
    expect_ended_leaving_no_thumbnail
    kill "$host_pid" 2>/dev/null || true
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
