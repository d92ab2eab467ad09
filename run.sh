#!/usr/bin/env bash
# ./run.sh [switch]   e.g. ./run.sh /s (the show), ./run.sh (the setup dialog), ./run.sh /a 0
set -euo pipefail
cd "$(dirname "$0")"
scripts/packages.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no X display (DISPLAY is not set); start the saver inside an X session." >&2
  exit 1
fi
exec build/saver "$@"
