#!/usr/bin/env bash
# The README's install recipe configures a build folder with the tests and benchmarks off, and
# the folder's cache keeps that. scripts/configure, as ./test runs it on the same folder, must
# turn them on again, so that the README's commands work in any order.
#
#   configure_turns_tests_on.sh SOURCE_DIR
set -euo pipefail
source=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

cmake -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF -DVANTOREL_BENCH=OFF >/dev/null
"$source/scripts/configure" "$dir"

status=0
for option in VANTOREL_TESTS VANTOREL_BENCH; do
    grep -qx "$option:BOOL=ON" "$dir/CMakeCache.txt" || { echo "$option is still off"; status=1; }
done
# Listed into a file first: grep -q leaves at the first match, and with pipefail the listing it
# stops reading would fail the pipe.
ninja -C "$dir" -t targets all > "$dir/targets"
grep -q '^osc_tests:' "$dir/targets" || { echo "no test executables to build"; status=1; }
exit "$status"
