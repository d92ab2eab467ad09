#!/usr/bin/env bash
# Runs a command against a private headless sway (a real Wayland compositor) and stops the
# compositor afterwards.
# Usage: run_with_sway.sh [--size WxH] [--scale N] [--outputs 1|2] COMMAND [ARGS...]
# The first output (HEADLESS-1) is 1280x1024 (or the given size) at scale 1 (or the given
# one); a second output (HEADLESS-2, 1024x768 at scale 1) stands to its right when asked for.
# The command finds the compositor's socket (an absolute path) in HALVERIN_E2E_WAYLAND_DISPLAY
# and sway's command socket in HALVERIN_E2E_SWAYSOCK.
# sway refuses to run as root: run as root, the compositor runs as the unprivileged system
# user halverin-e2e (made here when missing); the command itself runs as the caller, whom the
# compositor's socket admits. Run unprivileged, everything runs as the caller.
# The command runs with a single-instance lock place of its own (private_lock_place.sh), so
# that runs side by side never meet at the user's one lock.
set -euo pipefail

if [ -z "${HALVERIN_E2E_PRIVATE_LOCK:-}" ]; then
  export HALVERIN_E2E_PRIVATE_LOCK=1
  exec "$(dirname "$0")/private_lock_place.sh" "$0" "$@"
fi

size=1280x1024
scale=1
outputs=1
while [ $# -gt 1 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    --outputs) outputs=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--size WxH] [--scale N] [--outputs 1|2] COMMAND [ARGS...]" >&2; exit 2; }
for tool in sway swaymsg grim wtype; do
  command -v "$tool" >/dev/null ||
    { echo "$tool is not installed (scripts/packages.sh test)" >&2; exit 1; }
done

compositor_user=$(id -un)
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  compositor_user=halverin-e2e
  # Tests side by side may all find the user missing: one makes it, under a lock.
  (
    flock 9
    id "$compositor_user" >/dev/null 2>&1 ||
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
        "$compositor_user"
  ) 9>/run/lock/halverin-e2e-user.lock
  run_as=(setpriv --reuid="$compositor_user" --regid="$compositor_user" --clear-groups)
fi

# The work folder holds the compositor's configuration and its own runtime folder, both
# reached by the compositor's user.
workdir=$(mktemp -d)
chmod 755 "$workdir"
sway_pid=""
keyboard_pid=""
cleanup() {
  if [ -n "$keyboard_pid" ]; then kill "$keyboard_pid" 2>/dev/null || true; fi
  if [ -n "$sway_pid" ]; then
    kill "$sway_pid" 2>/dev/null || true
    wait "$sway_pid" 2>/dev/null || true
  fi
  rm -rf "$workdir"
}
trap cleanup EXIT

runtime=$workdir/runtime
mkdir -m 700 "$runtime"
chown "$compositor_user" "$runtime"
width=${size%x*}
cat >"$workdir/config" <<CONFIG
xwayland disable
output HEADLESS-1 resolution $size position 0 0 scale $scale
output HEADLESS-2 resolution 1024x768 position $(( width / scale )) 0 scale 1
CONFIG
chmod 644 "$workdir/config"

"${run_as[@]}" env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway --config "$workdir/config" >"$workdir/sway.log" 2>&1 &
sway_pid=$!

# The compositor is ready once both its sockets answer.
socket_of() { find "$runtime" -maxdepth 1 -type s -name "$1" | head -n1; }
ready() {
  kill -0 "$sway_pid" 2>/dev/null || { echo "sway failed to start:" >&2; cat "$workdir/sway.log" >&2; exit 1; }
  wayland=$(socket_of 'wayland-[0-9]*')
  ipc=$(socket_of 'sway-ipc.*.sock')
  [ -n "$wayland" ] && [ -n "$ipc" ] && swaymsg -s "$ipc" -t get_version >/dev/null 2>&1
}
active_outputs() { swaymsg -s "$ipc" -t get_outputs -r | grep -c '"active": true' || true; }
wait_until() {
  local deadline=$(( $(date +%s) + 30 ))
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
wait_until ready || { echo "sway did not come up: $(cat "$workdir/sway.log")" >&2; exit 1; }
if [ "$outputs" -ge 2 ]; then
  swaymsg -s "$ipc" create_output >/dev/null
  two_outputs() { [ "$(active_outputs)" -ge 2 ]; }
  wait_until two_outputs || { echo "no second output: $(swaymsg -s "$ipc" -t get_outputs)" >&2; exit 1; }
fi

# A keyboard plugged in for the whole run (wtype's virtual keyboard, typing nothing): the seat
# offers a keyboard to the programs from the start, and a key sent later by a wtype of its own
# reaches a program that has long been listening.
WAYLAND_DISPLAY=$wayland wtype -s 3600000 &
keyboard_pid=$!
has_keyboard() { swaymsg -s "$ipc" -t get_seats -r | grep -q '"type": "keyboard"'; }
wait_until has_keyboard || { echo "no keyboard on the seat: $(swaymsg -s "$ipc" -t get_seats)" >&2; exit 1; }

export HALVERIN_E2E_WAYLAND_DISPLAY=$wayland
export HALVERIN_E2E_SWAYSOCK=$ipc
"$@"
