#!/usr/bin/env bash
# End-to-end checks of the single-instance lock (run inside run_with_xvfb.sh, which gives the
# run a lock place of its own): one user has one lock wherever the environment points, in the
# runtime folder or, without one, in the home; and a preview with no window to draw into frees
# it at once.
# Usage: lock_e2e.sh SAVER_BINARY CASE
set -euo pipefail

saver=$1
case_name=$2
if [ "$case_name" = one_lock_in_the_home ] && [ -z "${LOCK_E2E_NO_RUNTIME_FOLDER:-}" ]; then
  # Again, in a namespace where the user has no runtime folder.
  export LOCK_E2E_NO_RUNTIME_FOLDER=1
  exec "$(dirname "$0")/private_lock_place.sh" --no-runtime-folder "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
unset XSCREENSAVER_WINDOW
write_settings ""

starts=0
# Starts the saver in the background in environment $1 (see below) with the remaining
# arguments; sets saver_pid.
start_in() {
  local variant=$1
  shift
  starts=$((starts + 1))
  environment_of "$variant"
  env "${environment[@]}" "$saver" "$@" >"$work/saver-$starts.log" 2>&1 &
  saver_pid=$!
  pids+=("$saver_pid")
}

# Waits (15 s) until the process has ended; checks exit code 0.
expect_exit() {
  local pid=$1 code=0
  wait_for 15 eval "! kill -0 $pid 2>/dev/null" || fail "process $pid is still running: $2"
  wait "$pid" || code=$?
  [ "$code" -eq 0 ] || fail "process $pid: exit code $code"
}

show_visible() { window_visible Halverin; }
setup_visible() { window_visible 'Halverin Setup'; }

# One user's processes as they may differ: with and without a runtime folder, with state
# folders and homes of their own. None of them may move the lock.
mkdir -p "$work/runA" "$work/runB" "$work/stateA" "$work/stateB" "$work/homeB"
chmod 700 "$work/runA" "$work/runB" "$work/stateA" "$work/stateB" "$work/homeB"
environment_of() {
  case $1 in
    runtimeA) environment=(XDG_RUNTIME_DIR="$work/runA") ;;
    none) environment=(-u XDG_RUNTIME_DIR -u XDG_STATE_HOME) ;;
    stateA) environment=(-u XDG_RUNTIME_DIR XDG_STATE_HOME="$work/stateA") ;;
    stateB-homeB) environment=(-u XDG_RUNTIME_DIR XDG_STATE_HOME="$work/stateB" HOME="$work/homeB") ;;
    all-B) environment=(XDG_RUNTIME_DIR="$work/runB" XDG_STATE_HOME="$work/stateB" HOME="$work/homeB") ;;
    *) fail "no environment $1" ;;
  esac
}

# The lock file where the user id leads: the runtime folder, else the password entry's home.
uid=$(id -u)
if [ -d "/run/user/$uid" ]; then
  lock_file=/run/user/$uid/QVSaverSemaphore
else
  lock_file=$(getent passwd "$uid" | cut -d: -f6)/.local/state/halverin/QVSaverSemaphore
fi
lock_held() { [ -f "$lock_file" ] && ! flock -n "$lock_file" true; }

# Pairs "MODE:ENVIRONMENT MODE:ENVIRONMENT": the first copy runs; the second, started in the
# other environment, gives way at once and the first runs on.
one_lock_whatever_the_environment() {
  local pair first second first_pid
  for pair in "s:runtimeA s:none" "s:none s:runtimeA" "s:stateA s:stateB-homeB" \
              "s:stateB-homeB s:all-B" "s:all-B s:stateA" "c:none s:all-B" "s:runtimeA c:stateA"; do
    first=${pair% *}
    second=${pair#* }
    start_in "${first#*:}" "/${first%%:*}"
    first_pid=$saver_pid
    if [ "${first%%:*}" = s ]; then
      wait_for 15 show_visible || fail "no show ($pair)"
    else
      wait_for 15 setup_visible || fail "no setup dialog ($pair)"
    fi
    start_in "${second#*:}" "/${second%%:*}"
    expect_exit "$saver_pid" "two copies at once ($pair)"
    lock_held || fail "the lock is not held in $lock_file ($pair)"
    kill -0 "$first_pid" 2>/dev/null || fail "the first copy ended ($pair)"
    kill -TERM "$first_pid"
    expect_exit "$first_pid" "the first copy did not end ($pair)"
    wait_for 15 eval '! lock_held' || fail "the lock outlives its holder ($pair)"
  done
  local stray
  stray=$(find "$work" -name QVSaverSemaphore)
  [ -z "$stray" ] || fail "lock files where the environment points: $stray"
}

case $case_name in
  one_lock_with_runtime_folder)
    [ -d "/run/user/$uid" ] || echo "note: no /run/user here, the lock lies in the home"
    one_lock_whatever_the_environment
    ;;
  one_lock_in_the_home)
    [ ! -e "/run/user/$uid" ] || fail "the runtime folder is there"
    one_lock_whatever_the_environment
    ;;
  preview_of_missing_window)
    # A window id that names no window (of a client that cannot exist, and of a window that
    # existed and is gone): the preview ends within moments and leaves the lock free.
    xmessage -title gone -geometry 200x100 "host" >/dev/null 2>&1 &
    host_pid=$!
    pids+=("$host_pid")
    wait_for 15 eval 'destroyed=$(xdotool search --name "^gone\$" 2>/dev/null | head -n1); [ -n "$destroyed" ]' ||
      fail "no host window"
    kill "$host_pid"
    wait_for 15 eval "! xwininfo -id $destroyed >/dev/null 2>&1" || fail "the host window stays"
    for id in $((0x7fe01234)) "$destroyed"; do
      started=$(date +%s%N)
      start_in none /p "$id"
      expect_exit "$saver_pid" "a preview of window $id still runs"
      echo "the preview of window $id ended after $(( ($(date +%s%N) - started) / 1000000 )) ms"
      start_in runtimeA /s
      wait_for 15 show_visible || fail "the show after the preview of window $id gave way"
      kill -TERM "$saver_pid"
      expect_exit "$saver_pid" "the show did not end"
      wait_for 15 eval '! show_visible' || fail "the show window stays"
    done
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
