#!/usr/bin/env bash
# End-to-end checks of the show under a saver daemon, of its lock and clean-up, and of the
# entry's signal handling (run inside run_with_xvfb.sh). Cases that need a display of their
# own (two heads, a server that dies) start a nested Xephyr on the Xvfb display.
# Usage: embedded_e2e.sh SAVER_BINARY CASE
set -euo pipefail

saver=$1
case_name=$2
source "$(dirname "$0")/lib.sh"
unset XSCREENSAVER_WINDOW

# Starts the saver in the background with the given arguments; sets saver_pid. Its output
# goes to $work/saver-N.log, named in logs[PID].
declare -A logs
starts=0
start_saver() {
  starts=$((starts + 1))
  "$saver" "$@" >"$work/saver-$starts.log" 2>&1 &
  saver_pid=$!
  pids+=("$saver_pid")
  logs[$saver_pid]=$work/saver-$starts.log
}
log_of() { cat "${logs[$1]:-/dev/null}" 2>/dev/null || true; }

# Waits (a minute) until the process has ended; checks its exit code (0 unless given).
expect_exit() {
  local pid=$1 want=${2:-0} code=0
  wait_for 60 eval "! kill -0 $pid 2>/dev/null" ||
    fail "process $pid is still running; log: $(log_of "$pid")$(stacks_of "$pid")"
  wait "$pid" || code=$?
  [ "$code" -eq "$want" ] || fail "process $pid: exit code $code, not $want; log: $(log_of "$pid")"
}

# The media files anywhere below the temporary folders, and the per-process folders.
media_files() {
  find "$work" -regextype posix-extended \
    -regex '.*/(l3jvbfr9a[0-9]+\.jpg|flags\.bmp|b39fjxdaa[0-9]+\.mid)' 2>/dev/null | sort -u
}
own_folders() {
  find "$work" -mindepth 2 -maxdepth 2 -name "halverin-$(id -u)-*" 2>/dev/null | sort -u
}
expect_no_media() {
  [ -z "$(media_files)" ] || fail "media left behind: $(media_files | tr '\n' ' ')"
  [ -z "$(own_folders)" ] || fail "per-process folders left behind: $(own_folders | tr '\n' ' ')"
}
# The count of a show's media in one folder (25 when all are there).
media_in() { find "$1" -maxdepth 1 -regextype posix-extended -regex '.*/(l3jvbfr9a[0-9]+\.jpg|flags\.bmp|b39fjxdaa[0-9]+\.mid)' | wc -l; }

# A host window as the daemon makes one: an xmessage titled NAME of the given geometry; sets
# host and host_pid.
start_host() {
  xmessage -title "$1" -geometry "$2" "daemon window" >/dev/null 2>&1 &
  host_pid=$!
  pids+=("$host_pid")
  host=""
  host_title=$1
  wait_for 15 eval 'host=$(xdotool search --name "^$host_title\$" 2>/dev/null | head -n1); [ -n "$host" ]' ||
    fail "no host window"
}

# True when the show's window sits inside the given host window.
show_inside() { xwininfo -tree -id "$1" 2>/dev/null | grep -q '"Halverin"'; }

show_window() { xdotool search --name '^Halverin$' 2>/dev/null | head -n1; }

# Mean brightness (0..1) of a part of the root window (geometry WxH+X+Y).
brightness() {
  import -window root "$work/screen.png" 2>/dev/null
  convert "$work/screen.png" -crop "$1" +repage -colorspace gray -format '%[fx:mean]' info:
}
brighter_than() { awk -v b="$(brightness "$1")" -v t="$2" 'BEGIN { exit !(b > t) }'; }

case $case_name in
  host_destroyed_ends)
    # The daemon destroys its window without a signal: the show ends the orderly way.
    write_settings ""
    for how in window-id root; do
      start_host host 400x300+10+10
      case $how in
        window-id) start_saver -window-id "$host" ;;
        root) XSCREENSAVER_WINDOW=$host start_saver -root ;;
      esac
      wait_for 15 show_inside "$host" || fail "-$how: the show is not inside the host window"
      wait_for 15 eval '[ "$(media_files | wc -l)" -eq 25 ]' || fail "-$how: media not unpacked"
      kill "$host_pid"
      expect_exit "$saver_pid"
      expect_no_media
    done
    ;;
  host_resized_show_follows)
    # The daemon's window grows (its monitor's resolution changed) and shrinks: the show
    # takes each new size and its photograph fills it.
    write_settings ""
    start_host host 400x300+10+10
    XSCREENSAVER_WINDOW=$host start_saver -root
    show_sized() { xwininfo -tree -id "$host" 2>/dev/null | grep -q "\"Halverin\".*$1+0+0"; }
    photograph_in() { b=$(brightness "$1"); awk -v b="$b" 'BEGIN { exit !(b > 0.08 && b < 0.95) }'; }
    wait_for 15 show_sized 400x300 || fail "the show is not inside the host at its size"
    wait_for 15 photograph_in 400x300+10+10 || fail "no photograph in the host (mean $b)"
    for size in 700x500 300x200; do
      xdotool windowsize "$host" "${size%x*}" "${size#*x}"
      wait_for 15 show_sized "$size" || fail "the show did not take the host's size $size: $(xwininfo -tree -id "$host" | grep Halverin)"
      wait_for 15 photograph_in "$size+10+10" || fail "no photograph over the host at $size (mean $b)"
      # The far corner too: the picture fills the new size, not the old one.
      wait_for 15 photograph_in "100x100+$(( ${size%x*} - 90 ))+$(( ${size#*x} - 90 ))" ||
        fail "the far corner at $size shows no photograph (mean $b)"
    done
    kill "$host_pid"
    expect_exit "$saver_pid"
    expect_no_media
    ;;
  no_window_ends_at_once)
    # A window id that names no window: the show ends at once and draws nothing.
    write_settings ""
    import -window root "$work/before.png" 2>/dev/null
    for run in "-window-id 0x7ffffe" "-window-id nonsense" "-window-id" "root 0x7ffffe" "root 0xZZ"; do
      set -- $run
      if [ "$1" = root ]; then XSCREENSAVER_WINDOW=$2 start_saver -root; else start_saver "$@"; fi
      expect_exit "$saver_pid"
    done
    import -window root "$work/after.png" 2>/dev/null
    changed=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)
    [ "$changed" = 0 ] || fail "$changed pixels changed on the screen"
    expect_no_media
    # The environment counts only with -root: /s shows the slideshow full screen as ever.
    XSCREENSAVER_WINDOW=0x7ffffe start_saver /s
    wait_for 15 eval '[ -n "$(show_window)" ]' || fail "/s with XSCREENSAVER_WINDOW set shows nothing"
    wait_for 15 brighter_than 1024x768+0+0 0.08 || fail "/s with XSCREENSAVER_WINDOW set shows no photograph"
    wait_for 15 eval 'xdotool key q; ! kill -0 $saver_pid 2>/dev/null' || fail "a key does not end /s"
    expect_exit "$saver_pid"
    expect_no_media
    ;;
  copies_side_by_side)
    # One copy per monitor: no lock between them, and each has media of its own.
    write_settings ""
    start_host host1 400x300+10+10; first_host=$host
    start_host host2 400x300+500+10; second_host=$host
    XSCREENSAVER_WINDOW=$first_host start_saver -root; first=$saver_pid
    XSCREENSAVER_WINDOW=$second_host start_saver --root; second=$saver_pid
    wait_for 15 show_inside "$first_host" || fail "no show in the first window"
    wait_for 15 show_inside "$second_host" || fail "no show in the second window"
    wait_for 15 eval '[ "$(own_folders | wc -l)" -eq 2 ]' || fail "not two media folders: $(own_folders)"
    folders=($(own_folders))
    wait_for 15 eval '[ "$(media_in "${folders[0]}")" -eq 25 ] && [ "$(media_in "${folders[1]}")" -eq 25 ]' ||
      fail "the media folders are not complete"
    [ ! -e "$XDG_RUNTIME_DIR/halverin/l3jvbfr9a1.jpg" ] || fail "a copy unpacked into the shared folder"
    kill -TERM "$first"
    expect_exit "$first"
    kill -0 "$second" 2>/dev/null || fail "the second copy ended with the first"
    remaining=$(own_folders)
    [ "$(echo "$remaining" | wc -l)" -eq 1 ] && [ "$(media_in "$remaining")" -eq 25 ] ||
      fail "the first copy's end touched the second's media"
    kill -TERM "$second"
    expect_exit "$second"
    expect_no_media
    ;;
  window_id_is_silent)
    # The settings tool's preview (-window-id) never plays music; the daemon's blanking show
    # (-root) does. A song's access time tells whether it was read.
    mkdir -p "$work/music"
    cp "$(dirname "$0")/../../resources/saver/MID/SONG1.mid" "$work/music/song.mid"
    write_settings $'"PlayMusic"=dword:00000001\n"MusicDir"="'"$work/music"'"'
    untouched() { touch -a -d '2000-01-01' "$work/music/song.mid"; }
    read_since() { [ "$(stat -c %X "$work/music/song.mid")" -gt 946684800 ]; }
    start_host host 400x300+10+10
    untouched
    start_saver -window-id "$host"
    wait_for 15 show_inside "$host" || fail "-window-id: no show in the host"
    wait_for 15 eval '[ "$(media_files | wc -l)" -eq 25 ]' || fail "-window-id: media not unpacked"
    sleep 3   # the music would have started with the first picture
    read_since && fail "-window-id played the music folder"
    kill -TERM "$saver_pid"; expect_exit "$saver_pid"
    # The order a real settings tool uses: -root first, the window id after it.
    XSCREENSAVER_WINDOW=$host start_saver -root --window-id "$host"
    wait_for 15 show_inside "$host" || fail "-root --window-id: no show in the host"
    wait_for 15 eval '[ "$(media_files | wc -l)" -eq 25 ]' || fail "-root --window-id: media not unpacked"
    sleep 3
    read_since && fail "-root --window-id played the music folder"
    kill -TERM "$saver_pid"; expect_exit "$saver_pid"
    XSCREENSAVER_WINDOW=$host start_saver -root
    wait_for 15 read_since || fail "-root with PlayMusic on did not play the music folder"
    kill -TERM "$saver_pid"; expect_exit "$saver_pid"
    expect_no_media
    ;;
  xinerama_heads_covered)
    # Two heads side by side that the display reports only through Xinerama: the standalone
    # show covers both; a window on the second head disappears under it.
    start_xephyr +xinerama -screen 640x480 -screen 640x480
    write_settings ""
    xmessage -geometry 300x200+800+100 "second head" >/dev/null 2>&1 & pids+=($!)
    wait_for 15 brighter_than 640x480+640+0 0.05 || fail "the marker window on the second head never showed"
    start_saver /s
    wait_for 15 eval '[ -n "$(show_window)" ]' || fail "no show window"
    wait_for 15 brighter_than 640x480+0+0 0.08 || fail "no photograph on the first head"
    wait_for 15 eval '! brighter_than 640x480+640+0 0.01' || fail "the second head is not covered (mean $(brightness 640x480+640+0))"
    wait_for 15 eval 'xdotool key q; ! kill -0 $saver_pid 2>/dev/null' || fail "a key does not end the show"
    expect_exit "$saver_pid"
    expect_no_media
    ;;
  x_server_lost)
    # The X server dies under a running show: the toolkit ends the process (exit code 1), and
    # the media go with it. (The show runs once a photograph appears: before that the toolkit
    # may still be reading the server's screens anew, and Qt 6.4 crashes when the server
    # vanishes in the middle of that.)
    start_xephyr -screen 800x600
    write_settings ""
    start_saver /s
    wait_for 15 eval '[ "$(media_files | wc -l)" -eq 25 ]' || fail "media not unpacked"
    wait_for 15 brighter_than 800x600+0+0 0.08 || fail "the show shows no photograph"
    kill "$xephyr_pid"
    expect_exit "$saver_pid" 1
    expect_no_media
    ;;
  x_server_lost_setup)
    # The X server dies under the setup dialog, and under its test show: the toolkit ends the
    # process (exit code 1), and the dialog's four bitmaps go with it, the show's media too.
    setup_bitmaps() {
      find "$work" -regextype posix-extended -regex '.*/(jj11|jj12|znvfq1|znvfq2)\.bmp' 2>/dev/null
    }
    for during in dialog test_show; do
      export DISPLAY=$HALVERIN_E2E_DISPLAY   # Xephyr runs on the Xvfb server
      rm -f "$work/xephyr.display"
      start_xephyr -screen 1024x768
      write_settings ""
      start_saver /c
      wait_for 15 eval '[ "$(setup_bitmaps | wc -l)" -eq 4 ]' || fail "$during: the bitmaps are not written"
      wait_for 15 window_visible "Halverin Setup" || fail "$during: no setup dialog"
      if [ "$during" = test_show ]; then
        # One key only: once the show runs, any further key would end it.
        dialog=$(xdotool search --onlyvisible --name '^Halverin Setup$' | head -n1)
        xdotool windowfocus --sync "$dialog" 2>/dev/null || true
        xdotool key alt+t
        wait_for 30 eval '[ "$(media_files | wc -l)" -eq 25 ]' || fail "Test does not start the show"
        wait_for 15 brighter_than 1024x768+0+0 0.08 || fail "the test show shows no photograph"
      fi
      kill "$xephyr_pid"
      expect_exit "$saver_pid" 1
      [ -z "$(setup_bitmaps)" ] || fail "$during: bitmaps left behind: $(setup_bitmaps | tr '\n' ' ')"
      expect_no_media
    done
    ;;
  early_signals)
    # SIGTERM, SIGINT or SIGHUP at any moment of the start end the show the orderly way: exit
    # code 0, nothing left behind, the settings file whole. The settings file holds one value
    # only, so every start repairs and saves the others.
    signals=(TERM INT HUP)
    plant_settings() {
      mkdir -p "$XDG_CONFIG_HOME/halverin"
      printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quorvane\\Halverin - QV]\n"PlayMusic"=dword:00000000\n' \
        > "$XDG_CONFIG_HOME/halverin/user.reg"
      cp "$XDG_CONFIG_HOME/halverin/user.reg" "$work/planted.reg"
    }
    # The three signals' bits in /proc/PID/status SigCgt: the program's handlers are in place.
    handlers_in() {
      local mask
      mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) && [ -n "$mask" ] &&
        (( (0x$mask & 0x4003) == 0x4003 ))
    }
    check_run() {
      expect_exit "$saver_pid"
      expect_no_media
      ! ls "$XDG_CONFIG_HOME/halverin" | grep -q 'tmp' || fail "a temporary settings copy was left ($1)"
      grep -q '^\[HKEY_CURRENT_USER\\Software\\Quorvane\\Halverin - QV\]' "$XDG_CONFIG_HOME/halverin/user.reg" ||
        fail "the settings file is torn ($1): $(cat "$XDG_CONFIG_HOME/halverin/user.reg")"
    }
    # While the start repairs the settings: the signal as soon as the file starts to change.
    for i in $(seq 1 6); do
      plant_settings
      signal=${signals[$(( i % 3 ))]}
      start_saver /s
      deadline=$(( $(date +%s) + 15 ))
      until ! cmp -s "$work/planted.reg" "$XDG_CONFIG_HOME/halverin/user.reg" ||
            ls "$XDG_CONFIG_HOME/halverin" | grep -q tmp; do
        [ "$(date +%s)" -lt "$deadline" ] || fail "the start never repaired the settings"
      done
      kill -"$signal" "$saver_pid" 2>/dev/null || true
      check_run "$signal during the repair"
    done
    # From the moment the program's code runs, over the first two seconds of the show.
    runs=${HALVERIN_E2E_SIGNAL_RUNS:-12}
    for i in $(seq 1 "$runs"); do
      plant_settings
      delay=$(awk -v i="$i" -v n="$runs" 'BEGIN { printf "%.3f", 1.9 * (i - 1) / (n > 1 ? n - 1 : 1) }')
      signal=${signals[$(( i % 3 ))]}
      start_saver /s
      wait_for 15 handlers_in "$saver_pid" || fail "the handlers never came"
      sleep "$delay"
      kill -"$signal" "$saver_pid" 2>/dev/null || true
      check_run "$signal after ${delay}s"
    done
    ;;
  lock_with_planted_folder)
    # The shared media folder is unusable (another user's, loose permissions), so every run
    # unpacks into a folder of its own; the lock still lets only one show run, and no run
    # leaves its folder behind.
    export TMPDIR=$work/tmp
    unset XDG_RUNTIME_DIR
    mkdir -p "$TMPDIR/halverin-$(id -u)"
    chmod 755 "$TMPDIR/halverin-$(id -u)"
    write_settings ""
    runs=${HALVERIN_E2E_LOCK_RUNS:-3}
    doubles=0
    for i in $(seq 1 "$runs"); do
      start_saver /s; a=$saver_pid
      start_saver /s; b=$saver_pid
      wait_for 15 eval '[ -n "$(show_window)" ]' || fail "no show at all"
      sleep 1
      running=0
      for p in $a $b; do kill -0 "$p" 2>/dev/null && running=$((running + 1)); done
      [ "$running" -gt 1 ] && doubles=$((doubles + 1))
      for p in $a $b; do kill -TERM "$p" 2>/dev/null || true; done
      expect_exit "$a"; expect_exit "$b"
      wait_for 15 eval '[ -z "$(show_window)" ]' || fail "a show window outlived its process"
    done
    echo "two shows at once in $doubles of $runs double starts"
    [ "$doubles" -eq 0 ] || fail "two shows ran at once in $doubles of $runs double starts"
    expect_no_media
    ;;
  second_copy_keeps_media)
    # A second show gives way to the running one at once and leaves that one's media alone.
    write_settings ""
    start_saver /s; first=$saver_pid
    wait_for 15 eval '[ "$(media_files | wc -l)" -eq 25 ]' || fail "media not unpacked"
    start_saver /s
    expect_exit "$saver_pid"
    [ "$(media_files | wc -l)" -eq 25 ] || fail "the second copy deleted the first one's media"
    kill -0 "$first" 2>/dev/null || fail "the first show ended"
    kill -TERM "$first"
    expect_exit "$first"
    expect_no_media
    ;;
  options_override_for_the_run)
    # The daemon passes the show's options on the command line, anywhere among its own: they
    # count for that run, a bad value is named in one line while the rest still count, and
    # the settings file stays as it was. The stored pause is a minute; -pause 1 makes the
    # photograph change within moments. Alone, the options run the show.
    write_settings $'"WaitBetweenFrames"=dword:0000003c\n"ShowFlag"=dword:00000000'
    start_host host 400x300+10+10
    # A first run without options writes back what the file lacks; that is the file to keep.
    XSCREENSAVER_WINDOW=$host start_saver -root
    wait_for 15 eval '[ "$(media_files | wc -l)" -eq 25 ]' || fail "media not unpacked"
    kill -TERM "$saver_pid"; expect_exit "$saver_pid"
    cp "$XDG_CONFIG_HOME/halverin/user.reg" "$work/stored.reg"

    photos=()
    for i in $(seq 1 20); do photos+=("$(dirname "$0")/../../resources/saver/JPG/IMAGE$i.jpg"); done
    convert "${photos[@]}" -resize '32x24!' "$work/photos.miff"
    # The distance (0..1) from the host's picture to the nearest photograph.
    photo_distance() {
      import -window root -crop 400x300+10+10 +repage "$work/host.png" 2>/dev/null || { echo 1; return; }
      convert "$work/photos.miff" null: \( "$work/host.png" -resize '32x24!' \) \
        -compose difference -layers composite -evaluate pow 2 -format '%[fx:sqrt(mean)]\n' info: |
        sort -g | head -n1
    }
    photograph_shown() { d=$(photo_distance); awk -v d="$d" 'BEGIN { exit !(d < 0.03) }'; }
    # True when the host's picture differs clearly from the picture in file $1.
    changed_from() {
      photo_distance >/dev/null # takes the host's picture anew
      d=$(compare -metric RMSE "$1" "$work/host.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
      awk -v d="$d" 'BEGIN { exit !(d > 0.1) }'
    }
    XSCREENSAVER_WINDOW=$host start_saver -pause 1 -root --fit sideways -no-captions \
      --photo-folder="$work/no photos" -photo-source both
    wait_for 30 photograph_shown || fail "no photograph in the host (distance $d); log: $(log_of "$saver_pid")"
    cp "$work/host.png" "$work/first.png"
    wait_for 30 changed_from "$work/first.png" ||
      fail "the photograph stayed (the stored pause of a minute held over -pause 1)"
    kill -TERM "$saver_pid"; expect_exit "$saver_pid"
    log=$(log_of "$saver_pid")
    [ "$(grep -c . <<<"$log")" -eq 1 ] && grep -q -- '--fit.*sideways' <<<"$log" ||
      fail "not one line naming the bad value: $log"
    # Alone, without a switch, the show's options run the full-screen show.
    start_saver -pause 2
    wait_for 15 eval '[ -n "$(show_window)" ]' || fail "-pause 2 alone shows nothing; log: $(log_of "$saver_pid")"
    kill -TERM "$saver_pid"; expect_exit "$saver_pid"
    cmp -s "$work/stored.reg" "$XDG_CONFIG_HOME/halverin/user.reg" ||
      fail "the settings file changed: $(diff "$work/stored.reg" "$XDG_CONFIG_HOME/halverin/user.reg")"
    expect_no_media
    ;;
  palette_password_change)
    # /a on an 8-bit palette display: the toolkit cannot paint the dialog there, so the
    # colour error box says so; the program ends with exit code 0 and changes nothing.
    write_settings ""
    start_saver /a 0
    wait_for 15 eval 'id=$(xdotool search --name "^Error\$" 2>/dev/null | head -n1); [ -n "$id" ]' ||
      fail "no error box; log: $(log_of "$saver_pid")"
    wait_for 15 eval 'xdotool windowfocus "$id" 2>/dev/null; xdotool key Return; ! kill -0 $saver_pid 2>/dev/null' ||
      fail "the box does not close"
    expect_exit "$saver_pid"
    grep -q ScreenSave_Data "$XDG_CONFIG_HOME/halverin/user.reg" && fail "a password was stored"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
