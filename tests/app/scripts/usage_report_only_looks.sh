#!/bin/bash
# `gavelstrand --usage` only looks: settings and a measurement it cannot use
# are said on stderr and left where they are, for the meter to move aside and
# say in a box at its next start.
set -u
. "$(dirname "$0")/report.sh"
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME/gavelstrand" "$XDG_STATE_HOME/gavelstrand" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'not settings\n' >"$XDG_CONFIG_HOME/gavelstrand/settings.ini"
printf 'not a measurement\n' >"$XDG_STATE_HOME/gavelstrand/state"
before=$(cd "$work" && find config state -type f | sort)

"$program" --usage --json >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 0 ] || fail "status $status: $(cat "$work/err")"
grep -q 'the settings could not be used' "$work/err" || fail "settings not said: $(cat "$work/err")"
grep -q 'the measurement could not be used' "$work/err" ||
    fail "measurement not said: $(cat "$work/err")"
python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/out" ||
    fail "no JSON object: $(cat "$work/out")"
after=$(cd "$work" && find config state -type f | sort)
[ "$before" = "$after" ] || fail "files changed: before [$before] after [$after]"
grep -qx 'not settings' "$XDG_CONFIG_HOME/gavelstrand/settings.ini" || fail "settings.ini changed"
grep -qx 'not a measurement' "$XDG_STATE_HOME/gavelstrand/state" || fail "state changed"
echo "PASS: the report left both files in place"
