#!/usr/bin/env bash
# Runs a command with this user's single-instance lock place made fresh for it alone. The saver
# finds its lock by the user id (the runtime folder /run/user/UID, else a folder in the home of
# the user's password entry), never by the environment, so test runs side by side, or a show the
# user runs meanwhile, would all meet at one lock. The command therefore runs in a mount
# namespace of its own, in which an empty tmpfs covers /run/user and an empty private folder
# covers HOME/.local/state/halverin.
# Usage: private_lock_place.sh [--no-runtime-folder] COMMAND [ARGS...]
#   --no-runtime-folder: /run/user/UID does not exist inside, so the lock goes to the home.
#   Without it, /run/user/UID exists inside (mode 0700) where the system has a /run/user.
# Where no mount namespace can be had, the command runs as it is, after a warning.
set -euo pipefail

inside=no
if [ "${1:-}" = --inside ]; then inside=yes; shift; fi
runtime_folder=yes
if [ "${1:-}" = --no-runtime-folder ]; then runtime_folder=no; shift; fi
[ $# -gt 0 ] || { echo "usage: $0 [--no-runtime-folder] COMMAND [ARGS...]" >&2; exit 2; }
options=()
[ "$runtime_folder" = yes ] || options+=(--no-runtime-folder)

if [ "$inside" = no ]; then
  if [ "$(id -u)" -eq 0 ]; then
    namespace=(unshare --mount)
  else
    namespace=(unshare --user --map-current-user --mount)
  fi
  if "${namespace[@]}" true 2>/dev/null; then
    exec "${namespace[@]}" -- "$0" --inside "${options[@]}" "$@"
  fi
  echo "private_lock_place.sh: no mount namespace to be had; the command shares the user's" \
       "own lock (run such tests one at a time)" >&2
  exec "$@"
fi

uid=$(id -u)
home=$(getent passwd "$uid" | cut -d: -f6 || true)
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT

if [ -d /run/user ]; then
  mount -t tmpfs -o mode=0755,size=1m halverin-e2e-locks /run/user
  if [ "$runtime_folder" = yes ]; then mkdir -m 0700 "/run/user/$uid"; fi
elif [ "$runtime_folder" = yes ]; then
  echo "private_lock_place.sh: this system has no /run/user; the lock goes to the home" >&2
fi

# The saver makes this folder (mode 0700) where it is missing; here it is made first, so that
# there is something to cover.
if [ -n "$home" ] && (umask 077 && mkdir -p "$home/.local/state/halverin") 2>/dev/null; then
  mkdir -m 0700 "$fresh/lock-folder"
  mount --bind "$fresh/lock-folder" "$home/.local/state/halverin"
fi

# Without a runtime folder the show's temporary folder is ${TMPDIR:-/tmp}/halverin-UID, one
# per user like the lock: runs side by side would delete each other's media there. A private
# TMPDIR keeps them apart (the toolkit's fallback runtime folder goes there too).
# Like /tmp it is open to every user (sticky): a test may run a program as another user.
if [ -z "${TMPDIR:-}" ]; then
  chmod 0755 "$fresh"
  mkdir -m 1777 "$fresh/tmp"
  export TMPDIR=$fresh/tmp
fi

code=0
"$@" || code=$?
exit "$code"
