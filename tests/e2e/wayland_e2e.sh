#!/usr/bin/env bash
# End-to-end checks of the saver and the subscription program on a Wayland desktop: a real
# compositor (headless sway, started per test by run_with_sway.sh), screenshots with grim, keys
# with wtype, windows read from sway's tree.
# Usage: wayland_e2e.sh SAVER_BINARY SUBSCRIBE_BINARY CASE
set -euo pipefail

saver=$1
subscribe=$2
case_name=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
HALVERIN_E2E_DISPLAY="" source "$source_dir/tests/e2e/lib.sh"
# No X display: the programs find the compositor alone (a case sets DISPLAY where it says so).
unset DISPLAY XSCREENSAVER_WINDOW
export WAYLAND_DISPLAY=$HALVERIN_E2E_WAYLAND_DISPLAY SWAYSOCK=$HALVERIN_E2E_SWAYSOCK
media_dir=$XDG_RUNTIME_DIR/halverin
reg=$XDG_CONFIG_HOME/halverin/user.reg
appear_seconds=30

start_saver() {
  "$saver" "$@" >"$work/saver.log" 2>&1 &
  saver_pid=$!
}
saver_gone() { ! kill -0 "$saver_pid" 2>/dev/null; }

# Waits until the saver has ended; checks exit code 0, that its media are gone and that it
# said nothing (a warning printed again and again is a fault too).
expect_ended() {
  local code=0
  wait_for "$appear_seconds" saver_gone || fail "the saver is still running"
  wait "$saver_pid" || code=$?
  saver_pid=""
  [ "$code" -eq 0 ] || fail "exit code $code; log: $(cat "$work/saver.log")"
  if ls "$media_dir" 2>/dev/null | grep -Eq '^(l3jvbfr9a[0-9]+\.jpg|flags\.bmp|b39fjxdaa[0-9]+\.mid)$'; then
    fail "temporary media left behind: $(ls "$media_dir")"
  fi
  [ ! -s "$work/saver.log" ] || fail "the saver printed: $(head -n5 "$work/saver.log")"
}

expect_running() {
  sleep "${1:-0.5}"
  kill -0 "$saver_pid" 2>/dev/null || fail "the saver ended: $(cat "$work/saver.log")"
}

# The views (windows) sway shows, one line each: "TITLE|X Y W H|FULLSCREEN|OUTPUT", the
# rectangle being the view's content in layout coordinates.
views() {
  swaymsg -t get_tree -r | python3 -c '
import json, signal, sys
signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # a reader may stop at the line it wants
def walk(node, output):
    if node.get("type") == "output":
        output = node["name"]
    if node.get("pid"):
        r, w = node["rect"], node["window_rect"]
        print("%s|%d %d %d %d|%d|%s" % (node.get("name"), r["x"] + w["x"], r["y"] + w["y"],
                                       w["width"], w["height"], node["fullscreen_mode"], output))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child, output)
walk(json.load(sys.stdin), "")'
}
# The first view of exactly this title: its line, or failure.
view_named() { views | grep -m1 "^$1|"; }
# Layout rectangle "X Y W H" of an output.
output_rect() {
  swaymsg -t get_outputs -r | python3 -c '
import json, sys
for o in json.load(sys.stdin):
    if o["name"] == sys.argv[1]:
        r = o["rect"]; print(r["x"], r["y"], r["width"], r["height"])' "$1"
}
# Whether the output is covered, whole and without a frame, by a full-screen view of this title.
covers_output() {
  local title=$1 output=$2
  views | grep -qxF "$title|$(output_rect "$output")|1|$output"
}
no_view_named() { ! views | grep -q "^$1|"; }
# Whether the view that has the focus (where keys go) is of this title ($1) on this output ($2);
# an empty argument matches any.
focused() {
  swaymsg -t get_tree -r | python3 -c '
import json, sys
def find(node, output):
    if node.get("type") == "output":
        output = node["name"]
    if node.get("focused"):
        return node.get("name"), output
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found = find(child, output)
        if found:
            return found
title, output = find(json.load(sys.stdin), "") or (None, None)
sys.exit(0 if sys.argv[1] in ("", title) and sys.argv[2] in ("", output) else 1)' "$1" "${2:-}"
}

# Mean brightness (0..1) and RMSE distance (0..1) of screenshots.
mean_of() { convert "$1" -colorspace gray -format '%[fx:mean]' info:; }
distance() { { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed 's/.*(\(.*\))/\1/'; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# Picture 1 of the saver drawn by ImageMagick, independently of the program: scaled to the
# given size, or at its natural size in the top-left corner of a black screen of that size.
reference_picture() {
  local how=$1 size=$2 out=$3 picture=$source_dir/resources/saver/JPG/IMAGE1.jpg
  case $how in
    scaled) convert "$picture" -resize "$size!" "$out" ;;
    natural) convert -size "$size" xc:black "$picture" -geometry +0+0 -composite "$out" ;;
  esac
}

# Whether the output shows the reference picture and is nearer to it than to the other
# rendering given. Two scalers differ by an RMSE of about 0.004 (0 at natural size); a title
# bar, a gap or a picture drawn at another size costs far more.
shows_reference() {
  local output=$1 reference=$2 other=$3
  grim -o "$output" "$work/shot.png" 2>/dev/null || return 1
  near=$(distance "$work/shot.png" "$reference")
  far=$(distance "$work/shot.png" "$other")
  below "$near" 0.02 && below "$near" "$far"
}

# The show's settings: no music, no flag, one effect, a long pause after picture 1.
write_show_settings() {
  write_settings $'"ShowFlag"=dword:00000000\n"WaitBetweenFrames"=dword:0000003c\n"TransEffects"="000000001"'"${1:+$'\n'$1}"
}

case $case_name in
  show_picture_covers_output)
    # The show covers the output, full screen with no frame, draws picture 1 on it as an
    # independent rendering has it, and ends at a key: exit code 0, media removed.
    write_show_settings
    reference_picture scaled 1280x1024 "$work/expected.png"
    reference_picture natural 1280x1024 "$work/unscaled.png"
    start_saver /s
    wait_for "$appear_seconds" covers_output Halverin HEADLESS-1 ||
      fail "the show does not cover the output: $(views); log: $(cat "$work/saver.log")"
    wait_for "$appear_seconds" shows_reference HEADLESS-1 "$work/expected.png" "$work/unscaled.png" ||
      fail "picture 1 is not on the output (distance $near, to the unscaled one $far)"
    expect_running 0.2
    wtype a
    expect_ended
    wait_for "$appear_seconds" no_view_named Halverin || fail "the show's window stays: $(views)"
    ;;
  pictures_in_device_pixels)
    # An output at scale 2 (2048 x 1536 pixels, 1024 x 768 logical): a picture at its natural
    # size takes 1024 x 768 of the output's pixels, a quarter of it, not all of it.
    write_show_settings '"StretchImagesToFit"=dword:00000000'
    reference_picture natural 2048x1536 "$work/expected.png"
    reference_picture scaled 2048x1536 "$work/logical.png"
    start_saver /s
    wait_for "$appear_seconds" covers_output Halverin HEADLESS-1 ||
      fail "the show does not cover the output: $(views)"
    wait_for "$appear_seconds" shows_reference HEADLESS-1 "$work/expected.png" "$work/logical.png" ||
      fail "the picture is not drawn in device pixels (distance $near, to the logical one $far)"
    wtype -k Escape
    expect_ended
    ;;
  two_outputs_covered)
    # The slideshow on the first output, the second covered black; a key where the user is
    # (on the second output) ends the show.
    write_show_settings
    reference_picture scaled 1280x1024 "$work/expected.png"
    reference_picture natural 1280x1024 "$work/unscaled.png"
    start_saver /s
    wait_for "$appear_seconds" covers_output Halverin HEADLESS-1 ||
      fail "the show does not cover the first output: $(views)"
    second_covered_black() {
      views | grep -q "|$(output_rect HEADLESS-2)|1|HEADLESS-2\$" || return 1
      grim -o HEADLESS-2 "$work/second.png" 2>/dev/null &&
        [ "$(convert "$work/second.png" -format '%[fx:maxima]' info:)" = 0 ]
    }
    wait_for "$appear_seconds" second_covered_black ||
      fail "the second output is not covered black: $(views)"
    wait_for "$appear_seconds" shows_reference HEADLESS-1 "$work/expected.png" "$work/unscaled.png" ||
      fail "picture 1 is not on the first output (distance $near)"
    swaymsg focus output HEADLESS-2 >/dev/null
    wait_for "$appear_seconds" focused "" HEADLESS-2 || fail "the second output never has the focus"
    expect_running 0.2
    wtype a
    expect_ended
    ;;
  music_as_set)
    # Music on: the songs reach ALSA's default device (a file here); the right arrow skips a
    # song and the show goes on; a key ends it.
    unset PULSE_SERVER PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR ALSA_CONFIG_PATH
    sound=$work/sound.raw
    printf 'pcm.!default {\n  type file\n  slave.pcm "null"\n  file "%s"\n  format "raw"\n}\n' \
      "$sound" >"$HOME/.asoundrc"
    write_show_settings '"PlayMusic"=dword:00000001'
    start_saver /s
    wait_for "$appear_seconds" covers_output Halverin HEADLESS-1 || fail "no show: $(views)"
    music_heard() { [ "$(stat -c %s "$sound" 2>/dev/null || echo 0)" -gt 65536 ]; }
    wait_for "$appear_seconds" music_heard || fail "no music reached ALSA's default device"
    wtype -k Right
    expect_running 1
    wtype q
    expect_ended
    ;;
  sigterm_ends)
    # Started with -root, as an idle manager may start it, and beside an X display (XWayland's
    # variables; none answers here), the show runs full screen on the compositor, and SIGTERM
    # ends it in order.
    write_show_settings
    DISPLAY=:1999 start_saver -root
    wait_for "$appear_seconds" covers_output Halverin HEADLESS-1 ||
      fail "the show does not cover the output: $(views); log: $(cat "$work/saver.log")"
    wait_for "$appear_seconds" test -e "$media_dir/l3jvbfr9a1.jpg" || fail "media not unpacked"
    kill -TERM "$saver_pid"
    expect_ended
    ;;
  preview_and_password)
    # Window ids name X windows, out of reach: /p, and a daemon's -window-id or -root with
    # XSCREENSAVER_WINDOW (no X display named), end at once, silently. The password dialog of
    # /a opens with no owner and stores the password; the show then never asks for it (a
    # client cannot hold the keyboard): a key ends it.
    write_show_settings
    for run in "/p 12345" "-window-id 0x400005" "-root"; do
      XSCREENSAVER_WINDOW=0x400005 start_saver $run
      expect_ended
    done
    start_saver /a 12345
    wait_for "$appear_seconds" view_named "Change Password" >/dev/null ||
      fail "no password dialog: $(views); log: $(cat "$work/saver.log")"
    wtype 's3cret pass'; wtype -k Tab
    wtype 's3cret pass'; wtype -k Tab -k space -k Return
    expect_ended
    grep -q '"ScreenSaveUsePassword"=dword:00000001' "$reg" || fail "protection not switched on: $(cat "$reg")"
    grep -q '"ScreenSave_Data"="\$y\$' "$reg" || fail "no password hash stored"
    start_saver /s
    wait_for "$appear_seconds" covers_output Halverin HEADLESS-1 || fail "no show: $(views)"
    wait_for "$appear_seconds" test -e "$media_dir/l3jvbfr9a1.jpg" || fail "media not unpacked"
    wtype a
    ended_or_asked() { saver_gone || view_named "Screen Saver Password" >/dev/null; }
    wait_for "$appear_seconds" ended_or_asked || fail "the key does not end the show"
    saver_gone || fail "the show asks for its password"
    expect_ended
    ;;
  setup_opens_and_saves)
    # The setup dialog opens as a window of its own, its Test covers the output and ends at
    # a key with the dialog still there, and OK saves (the corrected pause among the values).
    write_show_settings '"WaitBetweenFrames"=dword:00000000'
    start_saver /c
    wait_for "$appear_seconds" view_named "Halverin Setup" >/dev/null ||
      fail "no setup dialog: $(views); log: $(cat "$work/saver.log")"
    view_named "Halverin Setup" | grep -q '|0|' || fail "the setup dialog is full screen: $(views)"
    wtype -M alt t -m alt
    wait_for "$appear_seconds" covers_output Halverin HEADLESS-1 || fail "the Test show does not cover the output: $(views)"
    expect_running 0.2
    wtype q
    wait_for "$appear_seconds" no_view_named Halverin || fail "the Test show stays: $(views)"
    expect_running 0.2
    view_named "Halverin Setup" >/dev/null || fail "the setup dialog went with the Test show"
    wait_for "$appear_seconds" focused "Halverin Setup" || fail "the setup dialog does not get the keys back"
    wtype -k Return
    expect_ended
    grep -q '"WaitBetweenFrames"=dword:00000002' "$reg" || fail "the settings were not saved: $(cat "$reg")"
    ;;
  subscribe_opens_panel_runs)
    # The subscription window opens, its panel shows picture 1 and then picture 2 (each, as
    # ImageMagick reads it, in the window's top-left 160 x 313), and SIGTERM ends it in order.
    for n in 1 2; do
      convert "$source_dir/resources/subscribe/JPG/IMAGE$n.jpg" -crop 160x313+0+0 +repage "$work/picture$n.png"
    done
    title='Want to Know When More Screensavers are Available? Then...'
    "$subscribe" >"$work/subscribe.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_for "$appear_seconds" view_named "$title" >/dev/null ||
      fail "no subscription window: $(views); log: $(cat "$work/subscribe.log")"
    # Shots of the panel are taken back to back from now on and compared as they come: a
    # picture stands still for three seconds, which a shot and a comparison in turn (a query
    # of the compositor, grim, ImageMagick) could miss on a loaded machine.
    set -- $(view_named "$title" | cut -d'|' -f2)
    mkdir "$work/shots"
    ( i=0; while :; do grim -g "$1,$2 160x313" "$work/shots/$(printf %08d $i).png" 2>/dev/null; i=$((i + 1)); done ) &
    pids+=("$!")
    # Whether one of the shots not yet looked at shows picture $n (each is looked at once; the
    # newest may still be written).
    panel_shows() {
      local shot
      for shot in $(ls "$work/shots" | head -n -1); do
        differ=$({ compare -metric AE "$work/shots/$shot" "$work/picture$n.png" null: 2>&1 || true; } |
                 awk '{ if ($1 ~ /^[0-9]+$/) print $1; else print 999999 }')
        rm -f "$work/shots/$shot"
        [ "$differ" -eq 0 ] && return 0
      done
      return 1
    }
    differ="no shot"
    for n in 1 2; do
      wait_for 180 panel_shows || fail "the panel never shows picture $n ($differ pixels differ)"
    done
    kill -TERM "$pid"
    wait_for "$appear_seconds" eval "! kill -0 $pid 2>/dev/null" || fail "subscribe is still running"
    code=0; wait "$pid" || code=$?
    [ "$code" -eq 0 ] || fail "subscribe's exit code $code"
    [ -z "$(ls -d "$media_dir"/subscribe-* 2>/dev/null)" ] || fail "pictures left behind"
    [ ! -s "$work/subscribe.log" ] || fail "subscribe printed: $(head -n5 "$work/subscribe.log")"
    ;;
  platform_choice)
    # QT_QPA_PLATFORM=xcb still asks for X11 (here: an X display that does not answer); a
    # compositor that does not answer is said in one line, as a missing X display is.
    for run in "xcb DISPLAY :1999" "wayland-socket WAYLAND_DISPLAY $work/no-compositor"; do
      set -- $run
      code=0
      if [ "$1" = xcb ]; then
        QT_QPA_PLATFORM=xcb DISPLAY=:1999 "$saver" /s >"$work/out.log" 2>"$work/err.log" || code=$?
      else
        WAYLAND_DISPLAY=$3 "$saver" /s >"$work/out.log" 2>"$work/err.log" || code=$?
      fi
      [ "$code" -eq 1 ] || fail "$run: exit code $code; $(cat "$work/err.log")"
      [ "$(wc -l < "$work/err.log")" -eq 1 ] && grep -q "$2" "$work/err.log" ||
        fail "$run: not one line naming $2: $(cat "$work/err.log")"
      [ ! -s "$work/out.log" ] || fail "$run: printed on standard output"
    done
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
