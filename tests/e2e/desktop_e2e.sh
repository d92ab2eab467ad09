#!/usr/bin/env bash
# End-to-end checks of Halverin as the desktop meets it: the installed tree, the installed
# hack under a real XScreenSaver daemon, and the Debian package.
# Usage: desktop_e2e.sh BUILD_DIR SOURCE_DIR CASE
#   install_tree        cmake --install into a DESTDIR (two prefixes) and check what lands there
#   xscreensaver_daemon the daemon runs the installed hack (inside run_with_xvfb.sh)
#   add_to_xscreensaver halverin --add-to-xscreensaver on a missing, a default and a changed
#                       ~/.xscreensaver; the daemon runs Halverin from the list (run_with_xvfb.sh)
#   debian_package      cpack builds the .deb; its name, dependencies, contents and copyright;
#                       lintian
set -euo pipefail

build=$1
source=$2
case_name=$3

work=$(mktemp -d)
chmod 755 "$work" # the daemon test's throwaway user must reach the installed hack
cleanup_steps=()
cleanup() {
  local step
  for step in "${cleanup_steps[@]}"; do eval "$step" || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Ends what is left of the throwaway user's processes (all started by this test), then
# removes the user.
remove_user() {
  local pid
  for _ in $(seq 1 50); do
    [ -z "$(ps -u "$1" -o pid= 2> /dev/null)" ] && break
    for pid in $(ps -u "$1" -o pid= 2> /dev/null); do kill "$pid" 2> /dev/null || true; done
    sleep 0.1
  done
  userdel "$1"
}

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }

# Installs the build into DESTDIR=$1 under prefix $2.
install_into() {
  DESTDIR=$1 cmake --install "$build" --prefix "$2" > "$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.log")"
}

# Polls a command until it succeeds or the deadline (seconds) passes.
wait_for() {
  local deadline=$1
  shift
  local end=$((SECONDS + deadline))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

# The daemon's user: XScreenSaver refuses to run hacks as root, so as root a throwaway user
# runs it (and everything the daemon's user does), else the caller. Sets home, run, user,
# user_env and as_user; the user's settings play no music (no sound device here) and pause
# long enough to look.
make_daemon_user() {
  home=$work/home
  run=$work/run
  mkdir -p "$home/.config/halverin" "$run"
  if [ "$(id -u)" -eq 0 ]; then
    user=halverin-e2e-$$
    for _ in $(seq 1 20); do # /etc/passwd may be locked by another useradd for a moment
      useradd --system --no-create-home --home-dir "$home" --shell /usr/sbin/nologin "$user" \
        2> "$work/useradd.err" && break
      sleep 0.5
    done
    id "$user" > /dev/null 2>&1 || fail "cannot create a user: $(cat "$work/useradd.err")"
    cleanup_steps+=("remove_user '$user'")
    as_user_prefix=(runuser -u "$user" --)
  else
    user=$(id -un)
    as_user_prefix=()
  fi
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quorvane\\Halverin - QV]\n"PlayMusic"=dword:00000000\n"WaitBetweenFrames"=dword:00000004\n' \
    > "$home/.config/halverin/user.reg"
  chown -R "$user" "$home" "$run"
  chmod 700 "$run"
  user_env=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$run" DISPLAY="$DISPLAY")
  # A daemon still running goes before its user.
  cleanup_steps=(stop_daemon "${cleanup_steps[@]}")
}

as_user() { "${as_user_prefix[@]}" "$@"; }
daemon_command() { as_user "${user_env[@]}" xscreensaver-command "$@" > /dev/null 2>&1; }

# Starts the daemon on the user's ~/.xscreensaver and waits until it answers.
daemon_pid=""
start_daemon() {
  # Not through as_user: the daemon's own process (or runuser's) is the one to end.
  "${as_user_prefix[@]}" "${user_env[@]}" xscreensaver -no-splash -verbose > "$work/daemon.log" 2>&1 &
  daemon_pid=$!
  wait_for 15 daemon_command -time || fail "the daemon does not answer: $(cat "$work/daemon.log")"
}

# Ends the daemon (runuser ends it with itself; the hack and xscreensaver-gfx end with the
# daemon) and waits until the display has none.
stop_daemon() {
  [ -n "$daemon_pid" ] || return 0
  kill "$daemon_pid" 2> /dev/null || true
  wait "$daemon_pid" 2> /dev/null || true
  daemon_pid=""
  wait_for 15 eval '! daemon_command -time'
}

# The user's processes that run the program $1.
program_pids() { ps -u "$user" -o pid=,args= | awk -v h="$1" 'index($0, h) { print $1 }'; }

case $case_name in
  install_tree)
    root=$work/root
    install_into "$root" /usr
    usr=$root/usr
    for f in bin/halverin bin/halverin-subscribe libexec/xscreensaver/halverin \
             share/xscreensaver/config/halverin.xml share/applications/screensavers/halverin.desktop \
             share/applications/halverin-setup.desktop share/applications/halverin-subscribe.desktop \
             share/icons/hicolor/32x32/apps/halverin.png share/man/man1/halverin.1.gz \
             share/man/man1/halverin-subscribe.1.gz share/doc/halverin/README.md \
             share/doc/halverin/CREDITS.md share/doc/halverin/copyright \
             share/doc/halverin/changelog.Debian.gz; do
      [ -e "$usr/$f" ] || fail "$f is not installed"
    done
    [ -L "$usr/libexec/xscreensaver/halverin" ] || fail "the hack is not a link"
    case $(readlink "$usr/libexec/xscreensaver/halverin") in
      /*) fail "the hack links to an absolute path, which breaks in a DESTDIR" ;;
    esac

    # The programs run without a display: --version, -h and --help print and exit 0, from
    # bin/ and through the hack's link.
    version=$(sed -n 's/^project(Halverin VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
    [ -n "$version" ] || fail "no version in CMakeLists.txt"
    for program in "$usr/bin/halverin" "$usr/libexec/xscreensaver/halverin"; do
      out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || fail "$program --version failed"
      [ "$out" = "halverin $version" ] || fail "$program --version printed '$out'"
      for option in -h --help; do
        out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$option") || fail "$program $option failed"
        grep -q '^Usage: halverin ' <<<"$out" || fail "$program $option printed no usage: $out"
        grep -q -- '--version' <<<"$out" || fail "$program $option does not list --version"
        grep -q -- '--add-to-xscreensaver' <<<"$out" || fail "$program $option does not list --add-to-xscreensaver"
      done
    done
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/halverin-subscribe" --version) ||
      fail "halverin-subscribe --version failed"
    [ "$out" = "halverin-subscribe $version" ] || fail "halverin-subscribe --version printed '$out'"
    # Output that cannot be written is an error, not a silent success.
    if [ -w /dev/full ] && env -u DISPLAY "$usr/bin/halverin" --version > /dev/full 2> /dev/null; then
      fail "--version into a full device reports success"
    fi
    # Every library of both programs resolves.
    for program in halverin halverin-subscribe; do
      ldd "$usr/bin/$program" > "$work/ldd.txt" || fail "ldd $program failed"
      ! grep -q 'not found' "$work/ldd.txt" || fail "$program misses libraries: $(grep 'not found' "$work/ldd.txt")"
    done

    # Desktop files validate and say what the daemons and menus need.
    for f in "$usr"/share/applications/*.desktop "$usr"/share/applications/screensavers/*.desktop; do
      desktop-file-validate "$f" > "$work/validate.txt" 2>&1 || fail "$f: $(cat "$work/validate.txt")"
      ! grep -q 'error:' "$work/validate.txt" || fail "$f: $(cat "$work/validate.txt")"
    done
    key() { sed -n "s/^$2=//p" "$1"; }
    saver_entry=$usr/share/applications/screensavers/halverin.desktop
    [ "$(key "$saver_entry" Exec)" = "halverin -root" ] || fail "screen-saver entry runs '$(key "$saver_entry" Exec)'"
    setup_entry=$usr/share/applications/halverin-setup.desktop
    [ "$(key "$setup_entry" Name)" = "Halverin Setup" ] || fail "setup entry named '$(key "$setup_entry" Name)'"
    [ "$(key "$setup_entry" Exec)" = "halverin /c" ] || fail "setup entry runs '$(key "$setup_entry" Exec)'"
    [ "$(key "$setup_entry" Categories)" = "Settings;DesktopSettings;" ] || fail "setup entry categories"
    [ "$(key "$usr/share/applications/halverin-subscribe.desktop" Exec)" = halverin-subscribe ] ||
      fail "subscription entry runs something else"

    # The hack's description parses and names the hack with -root.
    xml=$usr/share/xscreensaver/config/halverin.xml
    xmllint --noout "$xml" || fail "halverin.xml does not parse"
    [ "$(xmllint --xpath 'string(/screensaver/@name)' "$xml")" = halverin ] || fail "the XML names another hack"
    [ "$(xmllint --xpath 'string(/screensaver/command/@arg)' "$xml")" = -root ] || fail "the XML's command lacks -root"
    xmllint --xpath 'string(/screensaver/_description)' "$xml" | grep -q 'halverin /c' ||
      fail "the description does not point to halverin /c"
    # The settings tool shows the description's last paragraph as one centred, unwrapped credit
    # line, as wide as it is: one short line, the description in the paragraphs above.
    description=$(xmllint --xpath 'string(/screensaver/_description)' "$xml" | sed 's/^[[:space:]]*$//')
    paragraphs=$(awk 'BEGIN { RS = "" } END { print NR }' <<<"$description")
    credit=$(awk 'BEGIN { RS = "" } { last = $0 } END { print last }' <<<"$description")
    [ "$paragraphs" -ge 2 ] || fail "the description is one paragraph"
    [ "$(wc -l <<<"$credit")" -eq 1 ] && [ "${#credit}" -le 60 ] ||
      fail "the last paragraph is no short credit line: $credit"
    grep -q '^Written by ' <<<"$credit" || fail "the credit line does not say who wrote it: $credit"

    # Icons: the 32 x 32 artwork and at least one larger size, all square PNGs of their size.
    sizes=0
    for icon in "$usr"/share/icons/hicolor/*/apps/halverin.png; do
      dir=$(basename "$(dirname "$(dirname "$icon")")")
      [ "$(identify -format '%m %wx%h' "$icon")" = "PNG $dir" ] || fail "$icon is not a $dir PNG"
      sizes=$((sizes + 1))
    done
    [ "$sizes" -ge 2 ] || fail "only $sizes icon size(s)"
    cmp -s "$usr/share/icons/hicolor/32x32/apps/halverin.png" "$source/resources/saver/ART/ICON.png" ||
      fail "the 32 x 32 icon is not the saver's own"

    # The manual pages, compressed, render without warnings and name the switches, files and
    # exit status.
    man_words() {
      case $1 in
        halverin) echo 'halverin - |/c|-root|XSCREENSAVER_WINDOW|user.reg|EXIT STATUS|--add-to-xscreensaver' ;;
        halverin-subscribe) echo 'halverin-subscribe - |--help|--version|XDG_RUNTIME_DIR|EXIT STATUS' ;;
      esac
    }
    for page in halverin halverin-subscribe; do
      file=$usr/share/man/man1/$page.1.gz
      gzip -t "$file" 2> /dev/null || fail "$page.1.gz is not compressed"
      man_text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2> "$work/man.err") ||
        fail "man -l $page failed: $(cat "$work/man.err")"
      [ ! -s "$work/man.err" ] || fail "man warnings for $page: $(cat "$work/man.err")"
      IFS='|' read -r -a words <<<"$(man_words "$page")|Halverin $version"
      for word in "${words[@]}"; do
        grep -qF -- "$word" <<<"$man_text" || fail "the manual page of $page lacks '$word'"
      done
    done
    cmp -s "$usr/share/doc/halverin/CREDITS.md" "$source/resources/CREDITS.md" ||
      fail "the installed CREDITS.md is not the project's"

    # Any other prefix: the hack's link still reaches the program.
    install_into "$work/other" /opt/halverin
    out=$(env -u DISPLAY "$work/other/opt/halverin/libexec/xscreensaver/halverin" --version) ||
      fail "the hack under /opt/halverin does not run"
    [ "$out" = "halverin $version" ] || fail "the hack under /opt/halverin printed '$out'"
    ;;

  xscreensaver_daemon)
    export DISPLAY=$HALVERIN_E2E_DISPLAY
    unset QT_QPA_PLATFORM
    root=$work/root
    install_into "$root" /usr
    hack=$root/usr/libexec/xscreensaver/halverin
    make_daemon_user
    # The daemon: the installed hack as its only one, no locking, no fading.
    cat > "$home/.xscreensaver" <<EOF
timeout: 0:30:00
lock: False
fade: False
unfade: False
splash: False
dpmsEnabled: False
mode: one
selected: 0
programs: "Halverin" $hack -root \\n
EOF
    chown "$user" "$home/.xscreensaver"
    start_daemon

    # The photographs at thumbnail size, to recognise one on the screen.
    photos=()
    for i in $(seq 1 20); do photos+=("$source/resources/saver/JPG/IMAGE$i.jpg"); done
    convert "${photos[@]}" -resize '32x24!' "$work/photos.miff"
    # The smallest RMS distance (0..1) between the screen and a photograph.
    photo_distance() {
      import -window root "$work/screen.png" 2> /dev/null || { echo 1; return; }
      convert "$work/photos.miff" null: \( "$work/screen.png" -resize '32x24!' \) \
        -compose difference -layers composite -evaluate pow 2 -format '%[fx:sqrt(mean)]\n' info: |
        sort -g | head -n 1
    }
    photo_on_screen() {
      last_distance=$(photo_distance)
      awk -v d="$last_distance" 'BEGIN { exit !(d < 0.03) }'
    }
    hack_pids() { program_pids "$hack"; }
    hack_running() { [ -n "$(hack_pids)" ]; }
    media_files() { find "$run" -type f \( -name '*.jpg' -o -name '*.bmp' -o -name '*.mid' \) 2> /dev/null; }

    ! photo_on_screen || fail "a photograph is on the screen before the daemon blanks it ($last_distance)"
    echo "before: distance $last_distance"
    daemon_command -activate || fail "xscreensaver-command -activate failed"
    wait_for 15 hack_running || fail "the daemon did not start the hack: $(cat "$work/daemon.log")"
    started=$SECONDS
    wait_for 60 photo_on_screen ||
      fail "no photograph fills the screen (distance $last_distance; hack running: $(hack_pids);" \
           "media: $(media_files | wc -l) files): $(tail -n 20 "$work/daemon.log")"
    echo "a photograph fills the screen after $((SECONDS - started)) s (distance $last_distance)"
    [ -n "$(media_files)" ] || fail "the show's media are not in $run"

    daemon_command -deactivate || fail "xscreensaver-command -deactivate failed"
    wait_for 15 eval '! hack_running' || fail "the hack still runs after deactivation"
    wait_for 15 eval '[ -z "$(media_files)" ]' || fail "temporary media left behind: $(media_files)"
    ! photo_on_screen || fail "the photograph stays on the screen after deactivation"
    kill -0 "$daemon_pid" 2> /dev/null || fail "the daemon ended: $(cat "$work/daemon.log")"
    ;;

  add_to_xscreensaver)
    export DISPLAY=$HALVERIN_E2E_DISPLAY
    unset QT_QPA_PLATFORM
    root=$work/root
    install_into "$root" /usr
    halverin=$root/usr/bin/halverin
    make_daemon_user
    prefs=$home/.xscreensaver
    defaults=/etc/X11/app-defaults/XScreenSaver
    [ -r "$defaults" ] || fail "$defaults is missing: the daemon's defaults are part of this test"
    # The defaults' list: its lines from "*programs:" to the first that does not go on.
    default_list() { sed -n '/^\*programs:/,/[^\\]$/p' "$defaults"; }
    default_count=$(default_list | grep -c '\\n')
    [ "$default_count" -gt 0 ] || fail "no list of programs in $defaults"

    # Runs the command as the daemon's user, expecting exit status $1 and one line on one
    # stream (standard output for 0, standard error else), nothing on the other. It answers at
    # once: a program that took the option for a show would run until the deadline.
    add_to_daemon() {
      local status=0 said=$work/add.out other=$work/add.err
      timeout 60 "${as_user_prefix[@]}" "${user_env[@]}" "$halverin" --add-to-xscreensaver \
        > "$work/add.out" 2> "$work/add.err" || status=$?
      [ "$status" -eq "$1" ] || fail "exit status $status, not $1: $(cat "$work/add.out" "$work/add.err")"
      [ "$1" -eq 0 ] || { said=$work/add.err; other=$work/add.out; }
      [ "$(wc -l < "$said")" -eq 1 ] || fail "not one line: $(cat "$said")"
      [ ! -s "$other" ] || fail "output on the other stream: $(cat "$other")"
    }
    # Halverin's place in the list, counted as the daemon counts its hacks: the lines with a
    # "\n" escape after "programs:", up to the one that runs the installed program.
    halverin_index() {
      awk -v h="$halverin -root" '/^programs:/ { p = 1; next }
        p && /\\n/ { n++; if (index($0, h)) { print n; exit } }
        p && !/\\$/ { exit }' "$prefs"
    }
    # The daemon reads the file and runs Halverin as entry $1 of its list.
    daemon_runs_halverin() {
      local index
      index=$(halverin_index)
      [ "$index" = "$1" ] || fail "Halverin is entry '$index' of the list, not $1"
      start_daemon
      daemon_command -select "$index" || fail "xscreensaver-command -select $index failed"
      wait_for 30 eval '[ -n "$(program_pids "$halverin")" ]' ||
        fail "the daemon does not run Halverin as entry $index: $(tail -n 5 "$work/daemon.log")"
      daemon_command -deactivate || fail "xscreensaver-command -deactivate failed"
      wait_for 15 eval '[ -z "$(program_pids "$halverin")" ]' || fail "Halverin runs on after deactivation"
      stop_daemon || fail "the daemon does not end"
    }
    # Another run finds Halverin there and leaves the file as it is.
    second_run_changes_nothing() {
      cp -p "$prefs" "$work/before"
      add_to_daemon 0
      grep -q "already lists Halverin" "$work/add.out" || fail "second run: $(cat "$work/add.out")"
      cmp -s "$prefs" "$work/before" || fail "the second run changed the file"
    }

    # No file: made from the daemon's defaults, Halverin last.
    add_to_daemon 0
    grep -q "^Created $prefs " "$work/add.out" || fail "no file made: $(cat "$work/add.out")"
    [ "$(stat -c %U "$prefs")" = "$user" ] || fail "the file belongs to $(stat -c %U "$prefs")"
    daemon_runs_halverin $((default_count + 1))
    second_run_changes_nothing

    # The file as the settings tool writes it with the defaults: one line more, Halverin's,
    # after the last entry; every other byte as it was.
    {
      printf '# XScreenSaver Preferences File\n# Written by xscreensaver-settings\n\n'
      printf 'timeout:\t0:30:00\nlock:\t\tFalse\nfade:\t\tFalse\nunfade:\t\tFalse\nsplash:\t\tFalse\n'
      printf 'mode:\t\trandom\nselected:\t-1\n\n'
      default_list | sed '1s/^\*//; $s/$/\\/'
      printf '\n\npointerHysteresis:  10\n'
    } > "$prefs"
    chown "$user" "$prefs"
    cp -p "$prefs" "$work/original"
    add_to_daemon 0
    grep -q "^Added Halverin to the programs of $prefs" "$work/add.out" || fail "$(cat "$work/add.out")"
    diff "$work/original" "$prefs" > "$work/diff" || true
    [ "$(grep -c '^[<>]' "$work/diff")" -eq 1 ] && grep -F "$halverin -root" "$work/diff" | grep -q '^> ' ||
      fail "more changed than one line added: $(cat "$work/diff")"
    daemon_runs_halverin $((default_count + 1))
    second_run_changes_nothing

    # A list of the user's own, its last line ending it: that line goes on with a backslash,
    # Halverin follows; the rest and the file's mode stay.
    cat > "$prefs" <<'EOF'
# My own choice
timeout: 0:30:00
lock: False
fade: False
splash: False
mode: one
selected: 1
programs:                                                                 \
  "Maze"                maze -root                                      \n\
- GL:                   superquadrics -root                             \n\
                        qix -root                                       \n
textMode: literal
EOF
    chown "$user" "$prefs"
    chmod 640 "$prefs"
    cp -p "$prefs" "$work/original"
    add_to_daemon 0
    grep -q "^Added Halverin to the programs of $prefs" "$work/add.out" || fail "$(cat "$work/add.out")"
    grep -vF "$halverin -root" "$prefs" > "$work/without"
    sed 's/^\( *qix -root *\\n\)$/\1\\/' "$work/original" | cmp -s - "$work/without" ||
      fail "more changed than the list's end: $(diff "$work/original" "$prefs")"
    [ "$(stat -c %a "$prefs")" = 640 ] || fail "the file's mode is now $(stat -c %a "$prefs")"
    daemon_runs_halverin 4
    second_run_changes_nothing

    # A file the user cannot write, and a home that takes no new file: one line on standard
    # error, exit status 1, nothing changed and nothing left behind.
    printf 'programs: maze -root \\n\n' > "$prefs"
    chown "$user" "$prefs"
    chmod 444 "$prefs"
    cp -p "$prefs" "$work/original"
    add_to_daemon 1
    grep -qF "$prefs" "$work/add.err" || fail "the message does not name the file: $(cat "$work/add.err")"
    cmp -s "$prefs" "$work/original" || fail "a file the user cannot write was changed"
    rm "$prefs"
    chmod 555 "$home"
    add_to_daemon 1
    chmod 755 "$home"
    [ -z "$(find "$home" -maxdepth 1 -name '.xscreensaver*')" ] ||
      fail "left in the home: $(find "$home" -maxdepth 1 -name '.xscreensaver*')"
    ;;

  debian_package)
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log" 2>&1 ||
      fail "cpack failed: $(cat "$work/cpack.log")"
    version=$(sed -n 's/^project(Halverin VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
    # The project's version and the package's own revision.
    debs=("$work/package/halverin_${version}-"*"_$(dpkg --print-architecture).deb")
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] ||
      fail "no one halverin_${version}-REVISION_ARCH.deb: $(ls "$work/package")"
    deb=${debs[0]}
    dpkg-deb --info "$deb" > "$work/info.txt" || fail "dpkg-deb --info failed"
    depends=$(sed -n 's/^ Depends: //p' "$work/info.txt")
    # Libraries found by dpkg-shlibdeps in the programs, and the data they open at run time.
    for package in libqt6core6 libqt6gui6 libqt6widgets6 libturbojpeg0 libfluidsynth3 libcrypt1 \
                   libxcb1 timgm6mb-soundfont fonts-liberation2; do
      grep -Eq "(^|[ ,|])$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
    done
    # The browser for the web links and the sign-up.
    grep -Eq "^ Recommends: (.*[ ,])?xdg-utils( |,|$)" "$work/info.txt" || fail "xdg-utils is not recommended"
    # The description fits 80 columns.
    long=$(dpkg-deb -f "$deb" Description | awk 'length > 80')
    [ -z "$long" ] || fail "description lines wider than 80 columns: $long"
    dpkg-deb --contents "$deb" > "$work/contents.txt"
    doc=./usr/share/doc/halverin
    for f in ./usr/bin/halverin ./usr/bin/halverin-subscribe ./usr/libexec/xscreensaver/halverin \
             ./usr/share/xscreensaver/config/halverin.xml ./usr/share/applications/screensavers/halverin.desktop \
             ./usr/share/man/man1/halverin.1.gz ./usr/share/man/man1/halverin-subscribe.1.gz \
             $doc/copyright $doc/changelog.Debian.gz $doc/CREDITS.md; do
      grep -q " $f\( \|$\)" "$work/contents.txt" || fail "the package lacks $f"
    done
    # The package's programs are stripped: no debugging sections.
    dpkg-deb -x "$deb" "$work/unpacked"
    ! readelf -S "$work/unpacked/usr/bin/halverin" | grep -q '\.debug_' || fail "halverin is not stripped"
    # The changelog's latest entry is this package's version.
    logged=$(zcat "$work/unpacked/$doc/changelog.Debian.gz" | sed -n '1s/^halverin (\([^)]*\)).*/\1/p')
    [ "$logged" = "$(dpkg-deb -f "$deb" Version)" ] ||
      fail "the changelog is for '$logged', the package is $(dpkg-deb -f "$deb" Version)"
    # The copyright names every photograph's author, licence and source, the songs' and the
    # flag's sources and the program's licence, as the credits have them.
    python3 "$source/tests/e2e/copyright_check.py" "$work/unpacked/$doc/copyright" \
      "$source/resources/CREDITS.md" > "$work/copyright.txt" || fail "copyright: $(cat "$work/copyright.txt")"
    # Debian's package checker finds no error, and no warning but those the README's packaging
    # section explains.
    lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb" \
      > "$work/lintian.txt" 2>&1 || fail "lintian: $(cat "$work/lintian.txt")"
    cat "$work/lintian.txt"
    ;;

  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
