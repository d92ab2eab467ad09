#!/usr/bin/env bash
# End-to-end checks of the setup dialog (saver /c) on a real X server (inside run_with_xvfb.sh).
# Usage: setup_e2e.sh SAVER_BINARY CASE
set -euo pipefail

saver=$1
case_name=$2
source "$(dirname "$0")/lib.sh"
mkdir -p "$HOME/music"
temp_dir=$XDG_RUNTIME_DIR/halverin
reg=$XDG_CONFIG_HOME/halverin/user.reg
bitmaps="jj11.bmp jj12.bmp znvfq1.bmp znvfq2.bmp"

# A settings file with every value, so that loading writes nothing back; lines given as
# arguments replace the value of the same name.
write_settings() {
  local line name
  mkdir -p "$XDG_CONFIG_HOME/halverin"
  {
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quorvane\\Halverin - QV]\n'
    for line in '"RandomImagePosition"=dword:00000000' '"StretchImagesToFit"=dword:00000001' \
                '"WaitBetweenFrames"=dword:00000002' '"PlayMusic"=dword:00000000' \
                "\"MusicDir\"=\"$HOME/music\"" '"ShowFlag"=dword:00000001' \
                "\"TransEffects\"=\"$(printf '1%.0s' {1..30})\"" \
                "\"ShowPictures\"=\"$(printf '1%.0s' {1..20})\"" \
                '"PhotoSource"=dword:00000000' "\"PhotoFolders\"=\"$HOME/Pictures\"" \
                '"PhotoSubfolders"=dword:00000001' '"PhotoFit"=dword:00000000' \
                '"PhotoBackdrop"=dword:00000001' '"PhotoCaptions"=dword:00000000' \
                '"AllMonitors"=dword:00000000'; do
      name=${line%%=*}
      for extra in "$@"; do
        case $extra in "$name="*) line=$extra ;; esac
      done
      echo "$line"
    done
  } > "$reg"
}

start_setup() {
  "$saver" /c >"$work/saver.log" 2>&1 &
  saver_pid=$!
}

# Waits (up to 15 s) for a window of exactly this name; prints its id.
wait_window() {
  local id=""
  for _ in $(seq 1 150); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits (up to 15 s) until the command succeeds.
wait_until() {
  for _ in $(seq 1 150); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

saver_ended() { ! kill -0 "$saver_pid" 2>/dev/null; }

expect_ended() {
  local code=0
  wait_until saver_ended || fail "the saver is still running"
  wait "$saver_pid" || code=$?
  saver_pid=""
  [ "$code" -eq 0 ] || fail "exit code $code; log: $(cat "$work/saver.log")"
}

bitmaps_present() { for f in $bitmaps; do [ -f "$temp_dir/$f" ] || return 1; done; }
bitmaps_gone() { for f in $bitmaps; do [ ! -e "$temp_dir/$f" ] || return 1; done; }

# Gives the dialog the keyboard focus (there is no window manager) and presses keys.
press() {
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  xdotool key "$@"
}

open_dialog() {
  start_setup
  dialog=$(wait_window "Halverin Setup") || fail "no setup window; log: $(cat "$work/saver.log")"
  wait_until bitmaps_present || fail "the bitmaps are not in the temporary folder: $(ls "$temp_dir" 2>&1)"
}

# The show's window: named Halverin and as large as the screen.
show_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Halverin$' 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q "Width: $screen_width" && { echo "$id"; return 0; }
  done
  return 1
}

screen_width=$(xdpyinfo | awk '/dimensions:/ { split($2, s, "x"); print s[1] }')

case $case_name in
  opens_and_escape_keeps_settings)
    write_settings '"ShowFlag"=dword:00000000'
    cp "$reg" "$work/before.reg"
    open_dialog
    size=$(xwininfo -id "$dialog" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$size" = 434x366 ] || fail "the dialog is $size, not 434x366"
    press Escape
    expect_ended
    cmp -s "$reg" "$work/before.reg" || fail "Escape changed the settings file: $(diff "$work/before.reg" "$reg")"
    bitmaps_gone || fail "bitmaps left behind: $(ls "$temp_dir")"
    ;;
  enter_saves_corrected_values)
    write_settings '"WaitBetweenFrames"=dword:00000000' '"TransEffects"="101"' '"MusicDir"="/no/such/folder"'
    open_dialog
    press Return
    expect_ended
    grep -q '"WaitBetweenFrames"=dword:00000002' "$reg" || fail "the wait was not corrected: $(cat "$reg")"
    grep -q '"TransEffects"="101"' "$reg" || fail "the untouched effect string changed: $(cat "$reg")"
    # Loading added the separator; the folder is missing, so the value stays as loaded.
    grep -q '"MusicDir"="/no/such/folder/"' "$reg" || fail "a missing music folder changed: $(cat "$reg")"
    bitmaps_gone || fail "bitmaps left behind: $(ls "$temp_dir")"
    ;;
  test_show_and_back)
    write_settings
    cp "$reg" "$work/before.reg"
    open_dialog
    sleep 0.5
    import -window "$dialog" "$work/first.png"
    # Page to pictures 3 and 4, then Test: afterwards the dialog is back at 1 and 2.
    xdotool mousemove --window "$dialog" 420 190 click 1
    wait_until bash -c "import -window $dialog '$work/paged.png' 2>/dev/null &&
      ! compare -metric AE '$work/first.png' '$work/paged.png' null: 2>/dev/null" ||
      fail "the arrow did not page to pictures 3 and 4"
    press alt+t
    wait_until show_window >/dev/null || fail "no full-screen show; log: $(cat "$work/saver.log")"
    sleep 1.5
    xdotool key q
    wait_until bash -c "! xdotool search --onlyvisible --name '^Halverin\$' 2>/dev/null | while read -r id; do xwininfo -id \$id | grep -q 'Width: $screen_width' && echo \$id; done | grep -q ." ||
      fail "the show did not end"
    kill -0 "$saver_pid" 2>/dev/null || fail "the program ended with the show: $(cat "$work/saver.log")"
    sleep 0.5
    import -window "$dialog" "$work/after.png"
    distance=$({ compare -metric RMSE "$work/first.png" "$work/after.png" null: 2>&1 || true; } | sed 's/.*(\(.*\))/\1/')
    awk -v d="$distance" 'BEGIN { exit !(d < 0.02) }' || fail "the dialog is not back on pictures 1 and 2 (distance $distance)"
    bitmaps_present || fail "the bitmaps are gone after the show"
    press Escape
    expect_ended
    cmp -s "$reg" "$work/before.reg" || fail "the test show changed the settings file"
    ;;
  small_screen_forces_stretching)
    write_settings '"RandomImagePosition"=dword:00000001' '"StretchImagesToFit"=dword:00000000'
    open_dialog
    press Return
    expect_ended
    grep -q '"StretchImagesToFit"=dword:00000001' "$reg" || fail "stretching not forced: $(cat "$reg")"
    grep -q '"RandomImagePosition"=dword:00000000' "$reg" || fail "random placement kept: $(cat "$reg")"
    ;;
  photos_page_by_keyboard)
    # Ctrl+Tab reaches the Photos page after Pictures, Tab goes into it and an arrow picks "My
    # photographs"; Ctrl+Shift+Tab goes back to Pictures, and OK stores the choice.
    write_settings
    open_dialog
    # The page below the tab row (the row itself scrolls to show the last tab).
    shot() { import -window "$dialog" -crop 434x290+0+26 +repage "$work/$1.png" 2>/dev/null; }
    distance() { { compare -metric RMSE "$work/$1.png" "$work/$2.png" null: 2>&1 || true; } | sed 's/.*(\(.*\))/\1/'; }
    pictures_drawn() { shot pictures && [ "$(identify -format %k "$work/pictures.png")" -gt 100 ]; }
    page_is() { shot now && awk -v d="$(distance pictures now)" -v want="$1" \
      'BEGIN { exit !(want == "pictures" ? d < 0.02 : d > 0.05) }'; }
    wait_until pictures_drawn || fail "the Pictures page was not drawn"
    press ctrl+Tab
    wait_until page_is photos || fail "Ctrl+Tab did not leave the Pictures page"
    press Tab Right
    press ctrl+shift+Tab
    wait_until page_is pictures || fail "Ctrl+Shift+Tab did not bring the Pictures page back"
    press alt+o
    expect_ended
    grep -q '"PhotoSource"=dword:00000001' "$reg" || fail "the source chosen on the Photos page was not stored: $(cat "$reg")"
    ;;
  unpacking_fails_silently)
    write_settings
    mkdir -p -m 700 "$temp_dir"
    mkdir -p "$temp_dir/jj12.bmp/in the way"
    start_setup
    expect_ended
    [ ! -s "$work/saver.log" ] || fail "the program said something: $(cat "$work/saver.log")"
    [ ! -e "$temp_dir/jj11.bmp" ] || fail "jj11.bmp left behind"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
