#!/usr/bin/env bash
# Runs a command against a private Xvfb server and stops the server afterwards.
# Usage: run_with_xvfb.sh [--depth BITS] [--size WxH] COMMAND [ARGS...]
# The server's screen is 1024x768 (or the given size) with the given depth (8 by default: a
# palette display).
# The command finds the display in HALVERIN_E2E_DISPLAY and the depth in HALVERIN_E2E_DEPTH.
# The command runs with a single-instance lock place of its own (private_lock_place.sh), so
# that runs side by side never meet at the user's one lock.
set -euo pipefail

if [ -z "${HALVERIN_E2E_PRIVATE_LOCK:-}" ]; then
  export HALVERIN_E2E_PRIVATE_LOCK=1
  exec "$(dirname "$0")/private_lock_place.sh" "$0" "$@"
fi

depth=8
size=1024x768
while [ $# -gt 1 ]; do
  case $1 in
    --depth) depth=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--depth BITS] COMMAND [ARGS...]" >&2; exit 2; }

workdir=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$workdir"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the given descriptor when it is
# ready to accept clients.
Xvfb -displayfd 3 -screen 0 "${size}x$depth" -nolisten tcp -noreset \
  3>"$workdir/display" 2>"$workdir/xvfb.log" &
xvfb_pid=$!

for _ in $(seq 1 100); do
  if [ -s "$workdir/display" ] && grep -q '^[0-9][0-9]*$' "$workdir/display"; then
    break
  fi
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "Xvfb failed to start:" >&2
    cat "$workdir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
number=$(head -n1 "$workdir/display" | tr -dc 0-9)
[ -n "$number" ] || { echo "Xvfb did not report a display" >&2; cat "$workdir/xvfb.log" >&2; exit 1; }

export HALVERIN_E2E_DISPLAY=":$number"
# The command draws on this server alone, whatever session the caller runs in: a compositor
# named there would be chosen before any X display.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
export HALVERIN_E2E_DEPTH="$depth"
export QT_QPA_PLATFORM=offscreen
"$@"
