#!/usr/bin/env bash
# ./run ends with the demonstration's status, also on the virtual display it starts where there
# is none: scripts/run-demo passes on what the demonstration ended with (a bad option or
# recording, no display) rather than 0.
#
#   run_demo_ends_with_its_status.sh SOURCE_DIR DEMO
set -euo pipefail
source=$1
demo=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

status=0
expect() {
    local expected=$1 actual=0
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$dir" "$source/scripts/run-demo" "$demo" 0 "$dir/shots" "$@" >"$dir/out" 2>&1 || actual=$?
    if [ "$actual" -ne "$expected" ]; then
        echo "run-demo with '$*' ended with $actual, not $expected:"
        cat "$dir/out"
        status=1
    fi
}

expect 2 --replay "$dir/missing.csv"
expect 2 --record "$dir/no/such/folder/head.csv"
expect 2 --frimware "0.60 (2022-05-01)"
expect 1                                    # no display to open its window on
exit "$status"
