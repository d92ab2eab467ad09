#!/usr/bin/env bash
# What the build builds, told by ninja's list of the build's commands in a throwaway build
# folder (nothing is compiled).
# Usage: build_e2e.sh SOURCE_DIR CASE
#   without_tests        BUILD_TESTING off: configured without googletest, Google Benchmark and
#                        libyuv, and the default target links the two programs only
#   run_builds_programs  the run command's build links the two programs only, the test
#                        command's build everything (the tests among it)
set -euo pipefail

source=$1
case_name=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }

# The executables the build command's commands (ninja -t commands) link, one per line, sorted:
# the output (-o) of each command that does not compile (-c).
linked() { "$@" | grep -v ' -c ' | grep -o ' -o [^ ]*' | sed 's/^ -o //' | sort -u; }

# The test libraries' traces in a configured folder's cache.
test_libraries_in_cache() { grep -E '^(GTest|GTEST|benchmark|LIBYUV)[A-Za-z_]*[:=]' "$build/CMakeCache.txt"; }

case $case_name in
  without_tests)
    # Finding googletest or Google Benchmark at all fails the configuration.
    cmake -S "$source" -B "$build" -G Ninja -DBUILD_TESTING=OFF \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
      > "$work/configure.log" 2>&1 || fail "configuration failed: $(tail -n 20 "$work/configure.log")"
    ! test_libraries_in_cache > "$work/found.txt" || fail "a test library was looked for: $(cat "$work/found.txt")"
    programs=$(linked ninja -C "$build" -t commands)
    [ "$programs" = "$(printf 'saver\nsubscribe')" ] || fail "the build links: $programs"
    ;;

  run_builds_programs)
    export HALVERIN_BUILD_DIR=$build
    programs=$(linked "$source/scripts/build.sh" run -- -t commands)
    [ "$programs" = "$(printf 'saver\nsubscribe')" ] || fail "./run.sh's build links: $programs"
    ! test_libraries_in_cache > "$work/found.txt" ||
      fail "./run.sh's build looked for a test library: $(cat "$work/found.txt")"
    # The test command's build, in the same folder: everything, the tests among it.
    everything=$(linked "$source/scripts/build.sh" -- -t commands)
    for program in saver subscribe unit_tests e2e_tests; do
      grep -qx "$program" <<<"$everything" || fail "./test.sh's build does not link $program: $everything"
    done
    ;;

  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
