#!/usr/bin/env bash
# Configures (once) and builds the project into build/ ($HALVERIN_BUILD_DIR if set).
# Usage: scripts/build.sh [run] [-- NINJA_ARGUMENTS...]
#   run   only the two programs (saver, subscribe), as ./run.sh needs them; a folder first
#         configured this way builds without the tests, which then need none of their libraries
#   (no argument) everything, tests, benchmarks and artwork tools included, as ./test.sh needs
# Arguments after -- go to ninja (-t commands: the build's commands, none of them run).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${HALVERIN_BUILD_DIR:-build}
mode=all
if [ "${1:-}" = run ]; then
  mode=run
  shift
fi
[ "${1:-}" != -- ] || shift

extra=()
[ "${CI:-}" = true ] && extra+=(-DHALVERIN_WERROR=ON)
testing=$(sed -n 's/^BUILD_TESTING:BOOL=//p' "$build/CMakeCache.txt" 2> /dev/null || true)
if [ ! -f "$build/build.ninja" ] || { [ $mode = all ] && [ "$testing" != ON ]; }; then
  [ $mode = run ] && testing=OFF || testing=ON
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=$testing \
    "${extra[@]}" > /dev/null
fi
targets=()
[ $mode = run ] && targets=(--target saver subscribe)
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}" -- "$@"
