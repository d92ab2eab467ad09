#!/usr/bin/env bash
# End-to-end checks of the saver on a real X server (run inside run_with_xvfb.sh).
# Usage: saver_e2e.sh SAVER_BINARY CASE
set -euo pipefail

saver=$1
case_name=$2
export DISPLAY=$HALVERIN_E2E_DISPLAY
unset QT_QPA_PLATFORM

work=$(mktemp -d)
saver_pid=""
cleanup() {
  [ -n "$saver_pid" ] && kill -9 "$saver_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private user: settings, temporary folder and music folder of its own.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
media_dir=$XDG_RUNTIME_DIR/halverin

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }

# Writes the settings file: music off (the test machine has no sound device), a short pause,
# the flag on; lines given as the argument replace those defaults.
write_settings() {
  local extra=${1:-} line name
  mkdir -p "$XDG_CONFIG_HOME/halverin"
  {
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quorvane\\Halverin - QV]\n'
    for line in '"PlayMusic"=dword:00000000' '"WaitBetweenFrames"=dword:00000002' \
                '"ShowFlag"=dword:00000001'; do
      name=${line%%=*}
      case $extra in *"$name="*) ;; *) echo "$line" ;; esac
    done
    if [ -n "$extra" ]; then echo "$extra"; fi
  } > "$XDG_CONFIG_HOME/halverin/user.reg"
}

start_saver() {
  "$saver" "$@" >"$work/saver.log" 2>&1 &
  saver_pid=$!
}

# Waits until a window of the given name exists; prints its id.
wait_window() {
  local name=$1 id=""
  for _ in $(seq 1 100); do
    id=$(xdotool search --name "^$name\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits until the saver has ended; checks exit code 0 and that its media are gone.
expect_ended() {
  local code=0
  for _ in $(seq 1 100); do
    kill -0 "$saver_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$saver_pid" 2>/dev/null && fail "the saver is still running"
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

start_show() {
  write_settings "${1:-}"
  start_saver /s
  wait_window Halverin >/dev/null || fail "no show window"
  sleep 1.5
}

# The preview's host: an xmessage window of the given size at (10, 10); sets host (its id)
# and host_pid once it is painted. The X server's end ends it too.
start_host() {
  xmessage -geometry "$1+10+10" "host" >/dev/null 2>&1 &
  host_pid=$!
  host=$(wait_window xmessage) || fail "no host window"
  sleep 0.5
}

# RMSE (0 to 1) between what the host window shows at its top-left corner and thumbnail N,
# over the part of the thumbnail that fits the window.
thumbnail_distance() {
  local id=$1 n=$2 size
  import -window "$id" "$work/host.png" 2>/dev/null
  size=$(identify -format '%[fx:min(w,153)]x%[fx:min(h,115)]' "$work/host.png")
  convert "$work/host.png" -crop "$size+0+0" +repage "$work/shown.png"
  convert "$(dirname "$0")/../../resources/saver/BMP/MINI$n.bmp" -crop "$size+0+0" +repage "$work/mini.png"
  { compare -metric RMSE "$work/shown.png" "$work/mini.png" null: 2>&1 || true; } | sed 's/.*(\(.*\))/\1/'
}

# Waits up to the given seconds until the host shows thumbnail N; prints the time it was seen.
wait_thumbnail() {
  local id=$1 n=$2 seconds=$3 d
  local deadline=$(( $(date +%s%N) + seconds * 1000000000 ))
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    d=$(thumbnail_distance "$id" "$n")
    if awk -v d="$d" 'BEGIN { exit !(d < 0.05) }'; then date +%s%N; return 0; fi
    sleep 0.1
  done
  return 1
}

# Waits up to one second for the saver to end; then the usual checks, and no thumbnail file.
expect_ended_within_a_second() {
  for _ in $(seq 1 10); do
    kill -0 "$saver_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$saver_pid" 2>/dev/null && fail "the saver still runs a second later"
  expect_ended
  [ ! -e "$media_dir/resldtmp.bmp" ] || fail "resldtmp.bmp left behind"
}

case $case_name in
  show_photograph_and_key)
    start_show
    ls "$media_dir" | grep -q '^l3jvbfr9a20\.jpg$' || fail "media not unpacked"
    sleep 3
    b=$(screen_brightness)
    awk -v b="$b" 'BEGIN { exit !(b > 0.08) }' || fail "the screen is black (mean $b)"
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
    HALVERIN_E2E_WINDOW=$id "$(dirname "$saver")/unit_tests" --gtest_filter='SaverMessagesE2E.SendIgnored' >/dev/null
    expect_running 0.5
    HALVERIN_E2E_WINDOW=$id "$(dirname "$saver")/unit_tests" --gtest_filter='SaverMessagesE2E.SendClose' >/dev/null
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
    wait_window Halverin >/dev/null || fail "a show after a killed one did not start"
    xdotool key Escape
    expect_ended
    ;;
  configure_opens_and_closes)
    write_settings ""
    start_saver
    id=$(wait_window Halverin) || fail "no setup window"
    # Without a window manager the dialog has the focus only once it is mapped: give it the
    # focus and press Escape until it has been seen (a loaded machine may be slow to map).
    for _ in 1 2 3 4 5; do
      xdotool windowfocus --sync "$id" 2>/dev/null || true
      xdotool key Escape
      sleep 1
      kill -0 "$saver_pid" 2>/dev/null || break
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
    wait_window Halverin >/dev/null || fail "no show window"
    sleep 1.5
    xdotool key a
    id=$(wait_window "Screen Saver Password") || fail "no password check"
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    xdotool type --delay 20 "wrong"; xdotool key Return
    sleep 1.5
    xdotool key Escape
    expect_running 1
    xdotool key b
    id=$(wait_window "Screen Saver Password") || fail "no second password check"
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    xdotool type --delay 20 "s3cret pass"; xdotool key Return
    expect_ended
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
    sleep 2
    b=$(screen_brightness)
    awk -v b="$b" 'BEGIN { exit !(b > 0.08) }' || fail "the screen is black (mean $b)"
    xdotool key Right
    expect_running 0.5
    xdotool key q
    expect_ended
    ;;
  small_screen_forces_stretching)
    # On an 800 x 600 screen the picture is scaled to the screen whatever the placement
    # settings say (here: random position), and nothing of that is saved.
    start_show $'"RandomImagePosition"=dword:00000001\n"StretchImagesToFit"=dword:00000000\n"ShowFlag"=dword:00000000\n"WaitBetweenFrames"=dword:0000000a\n"TransEffects"="000000001"'
    sleep 2
    import -window root "$work/screen.png" 2>/dev/null
    source_dir=$(cd "$(dirname "$0")/../.." && pwd)
    convert "$source_dir/resources/saver/JPG/IMAGE1.jpg" -resize '800x600!' "$work/scaled.png"
    convert "$source_dir/resources/saver/JPG/IMAGE1.jpg" -crop 800x600+0+0 "$work/cropped.png"
    distance() { { compare -metric RMSE "$work/screen.png" "$1" null: 2>&1 || true; } | sed 's/.*(\(.*\))/\1/'; }
    scaled=$(distance "$work/scaled.png")
    cropped=$(distance "$work/cropped.png")
    awk -v s="$scaled" -v c="$cropped" 'BEGIN { exit !(s < 0.08 && s < c) }' ||
      fail "the picture is not scaled to the screen (distance to scaled $scaled, to cropped $cropped)"
    xdotool key q
    expect_ended
    grep -q '"RandomImagePosition"=dword:00000001' "$XDG_CONFIG_HOME/halverin/user.reg" ||
      fail "the forced placement was saved"
    ;;
  missing_picture_ends)
    # A picture file gone from the temporary folder ends the show at the next picture,
    # silently, with the other temporary files removed.
    start_show
    rm -f "$media_dir/l3jvbfr9a2.jpg"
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
    sleep 3
    xwininfo -tree -id "$host" | grep -q '"Halverin".*400x300' || fail "the show is not inside the host window"
    import -window root -crop 400x300+10+10 "$work/host.png" 2>/dev/null
    b=$(convert "$work/host.png" -colorspace gray -format '%[fx:mean]' info:)
    awk -v b="$b" 'BEGIN { exit !(b > 0.08 && b < 0.95) }' || fail "no photograph in the host window (mean $b)"
    kill -TERM "$saver_pid"
    expect_ended
    kill "$host_pid" 2>/dev/null || true
    ;;
  preview_draws_thumbnails)
    # Thumbnails unscaled at the top-left corner, in ascending order; hiding the host ends the
    # preview. A loaded machine may take longer to look at the window than a thumbnail stays, so
    # the test looks for the next few thumbnails each time and needs to see two in order; the
    # pace of the thumbnails belongs to the benchmarks.
    start_host 300x200
    start_saver /p "$host"
    # Which of the given thumbnails the host shows, from one look at the window.
    shown_among() {
      local id=$1 n size d; shift
      import -window "$id" "$work/host.png" 2>/dev/null
      size=$(identify -format '%[fx:min(w,153)]x%[fx:min(h,115)]' "$work/host.png")
      convert "$work/host.png" -crop "$size+0+0" +repage "$work/shown.png"
      for n in "$@"; do
        convert "$(dirname "$0")/../../resources/saver/BMP/MINI$n.bmp" -crop "$size+0+0" +repage "$work/mini.png"
        d=$({ compare -metric RMSE "$work/shown.png" "$work/mini.png" null: 2>&1 || true; } | sed 's/.*(\(.*\))/\1/')
        if awk -v d="$d" 'BEGIN { exit !(d < 0.05) }'; then echo "$n"; return 0; fi
      done
      return 1
    }
    last=0 seen=""
    deadline=$(( $(date +%s) + 40 ))
    while [ "$(date +%s)" -lt "$deadline" ] && [ "$(echo $seen | wc -w)" -lt 2 ]; do
      if n=$(shown_among "$host" $(seq $((last + 1)) $((last + 8)))); then last=$n seen="$seen $n"; fi
      sleep 0.1
    done
    [ "$(echo $seen | wc -w)" -ge 2 ] || fail "thumbnails seen:${seen:- none} (distance to thumbnail $((last + 1)): $(thumbnail_distance "$host" $((last + 1))))"
    ls "$media_dir" | grep -q '^resldtmp\.bmp$' && fail "resldtmp.bmp outlives the drawing"
    xdotool windowunmap "$host"
    expect_ended
    [ ! -e "$media_dir/resldtmp.bmp" ] || fail "resldtmp.bmp left behind"
    kill "$host_pid" 2>/dev/null || true
    ;;
  preview_ends_with_host)
    # A host window hidden or destroyed ends the preview, exit code 0, no file left.
    for how in unmap destroy; do
      start_host 300x200
      import -window "$host" "$work/plain.png" 2>/dev/null
      start_saver /p "$host"
      # Drawn into once its look changes (which thumbnail it shows is the other case's matter).
      changed=0 deadline=$(( $(date +%s) + 30 ))
      while [ "$(date +%s)" -lt "$deadline" ]; do
        import -window "$host" "$work/host.png" 2>/dev/null
        changed=$({ compare -metric AE "$work/plain.png" "$work/host.png" null: 2>&1 || true; } | awk '{ print $1 + 0 }')
        awk -v c="$changed" 'BEGIN { exit !(c > 1000) }' && break
        sleep 0.1
      done
      awk -v c="$changed" 'BEGIN { exit !(c > 1000) }' || fail "nothing drawn into the host ($changed pixels changed)"
      case $how in
        unmap) xdotool windowunmap "$host" ;;
        destroy) kill "$host_pid" ;;
      esac
      expect_ended
      [ ! -e "$media_dir/resldtmp.bmp" ] || fail "resldtmp.bmp left behind ($how)"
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
      expect_ended_within_a_second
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
    start_saver /p "$host"
    wait_thumbnail "$host" 1 3 >/dev/null || fail "thumbnail 1 not shown (distance $(thumbnail_distance "$host" 1))"
    import -window root "$work/after.png" 2>/dev/null
    for image in before after; do
      convert "$work/$image.png" -fill black -draw "rectangle 0,0 120,80" "$work/$image-outside.png"
    done
    changed=$(compare -metric AE "$work/before-outside.png" "$work/after-outside.png" null: 2>&1 || true)
    [ "$changed" = 0 ] || fail "$changed pixels outside the host changed"
    expect_running 0.5
    xdotool windowunmap "$host"
    expect_ended_within_a_second
    kill "$host_pid" 2>/dev/null || true
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
