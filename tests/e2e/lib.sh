# Shared by the end-to-end scripts (sourced after they have set case_name): the X display of
# run_with_xvfb.sh, a private user, clean-up, failure and polling.

export DISPLAY=$HALVERIN_E2E_DISPLAY
unset QT_QPA_PLATFORM

# Processes to kill when the script ends (saver_pid too, while it is set).
work=$(mktemp -d)
pids=()
saver_pid=""
cleanup() {
  local p
  for p in "${pids[@]}" $saver_pid; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A private user: settings, temporary folders and music folder of its own.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }

# Where process $1 stands, every thread, for the message of a check that finds it still running
# (empty where gdb is not installed).
stacks_of() {
  command -v gdb >/dev/null || return 0
  echo "; its threads:"
  gdb -p "$1" -batch -ex "thread apply all bt" 2>/dev/null | grep -E '^(Thread|#)' | head -n 80
}

# True while a window titled exactly $1 is shown.
window_visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# Checks wait by polling with generous deadlines, never by sleeping first: a loaded machine
# only makes them take longer. Runs the command every 0.1 s until it succeeds (0) or the
# seconds have passed (1).
wait_for() {
  local seconds=$1; shift
  local deadline=$(( $(date +%s%N) + seconds * 1000000000 ))
  until "$@"; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# A nested X server on the Xvfb display; DISPLAY then names it. Sets xephyr_pid.
start_xephyr() {
  command -v Xephyr >/dev/null || fail "Xephyr is not installed (scripts/packages.sh test)"
  Xephyr -displayfd 3 "$@" -nolisten tcp -noreset 3>"$work/xephyr.display" 2>"$work/xephyr.log" &
  xephyr_pid=$!
  pids+=("$xephyr_pid")
  wait_for 15 grep -q '^[0-9][0-9]*$' "$work/xephyr.display" || fail "Xephyr did not start: $(cat "$work/xephyr.log")"
  export DISPLAY=":$(head -n1 "$work/xephyr.display")"
}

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
