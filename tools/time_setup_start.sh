#!/usr/bin/env bash
# Measures the time from the start of `saver /c` to its setup dialog being mapped on the X
# server, over several runs on a warm cache; prints each run and the median in milliseconds.
# Usage: tests/e2e/run_with_xvfb.sh --depth 24 tools/time_setup_start.sh build/saver [RUNS]
set -euo pipefail

saver=$(realpath "$1")
runs=${2:-10}
export DISPLAY=$HALVERIN_E2E_DISPLAY
unset QT_QPA_PLATFORM
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

times=()
for run in $(seq 0 "$runs"); do
  start=$(date +%s%N)
  "$saver" /c >/dev/null 2>&1 &
  pid=$!
  # Polled as fast as the X round trip allows; a run without a window within 15 s fails.
  until xdotool search --onlyvisible --name '^Halverin Setup$' >/dev/null 2>&1; do
    [ $(( $(date +%s%N) - start )) -lt 15000000000 ] || { kill "$pid"; echo "no dialog" >&2; exit 1; }
  done
  shown=$(date +%s%N)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  ms=$(( (shown - start) / 1000000 ))
  # The first run warms the cache and is not counted.
  if [ "$run" -gt 0 ]; then
    times+=("$ms")
    echo "run $run: $ms ms"
  fi
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
echo "median from start to the dialog shown: $median ms"
