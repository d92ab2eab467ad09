#!/usr/bin/env bash
# ./run.sh [switch]   e.g. ./run.sh /s (the show), ./run.sh (the setup dialog), ./run.sh /a 0
# Installs what the programs need and builds the two programs only (no tests).
set -euo pipefail
cd "$(dirname "$0")"
scripts/packages.sh run
scripts/build.sh run
if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no X display (DISPLAY is not set); start the saver inside an X session." >&2
  exit 1
fi
exec build/saver "$@"
