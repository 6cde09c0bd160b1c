#!/usr/bin/env bash
# How long the program takes to end on SIGTERM. Starts it as a child of this
# script (so its end is seen the moment it happens: an orphan lingers until
# whatever adopted it reaps it) on a private Xvfb with private XDG folders,
# waits until its capture is open, sends SIGTERM and takes the time until
# `wait` returns. The program runs as given: as root, or as an ordinary user
# with file capabilities (RUN_AS=<user>, through setpriv).
#
#   bench/sigterm-exit.sh <gavelstrand> [<rounds>]
#
# Figures, not a test: nothing fails on a number.
set -euo pipefail

PROGRAM=$(realpath "$1") ROUNDS=${2:-5}
WORK=$(mktemp -d)
chmod 755 "$WORK"
XPID=
cleanup() {
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$WORK/display" >/dev/null 2>&1 &
XPID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY_NAME=:$(cat "$WORK/display")

runner=()
if [ -n "${RUN_AS:-}" ]; then
    runner=(setpriv --reuid="$RUN_AS" --regid="$(id -g "$RUN_AS")" --clear-groups --inh-caps=-all)
fi

now() { date +%s.%N; }
echo "program: $PROGRAM${RUN_AS:+ (as $RUN_AS)}"
for round in $(seq "$ROUNDS"); do
    dir="$WORK/$round"
    mkdir -p "$dir/config" "$dir/state" "$dir/runtime"
    chmod 700 "$dir/runtime"
    [ -n "${RUN_AS:-}" ] && chown -R "$RUN_AS" "$dir"
    env DISPLAY="$DISPLAY_NAME" XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state" \
        XDG_RUNTIME_DIR="$dir/runtime" HOME="$dir" ASAN_OPTIONS=detect_leaks=0 \
        "${runner[@]}" "$PROGRAM" >"$dir/log" 2>&1 &
    pid=$!
    for _ in $(seq 600); do
        grep -qs "measuring interface\|waiting for a network interface" "$dir/log" && break
        sleep 0.1
    done
    sleep 1 # the start-up's own work is over
    start=$(now)
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    end=$(now)
    printf 'round %d: ended %.3f s after SIGTERM (status %d)\n' "$round" \
        "$(echo "$end - $start" | bc)" "$status"
done
