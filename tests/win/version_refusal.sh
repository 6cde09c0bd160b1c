#!/bin/sh
# The real program on a Windows older than it supports (wine told to say
# Vista for it) refuses to run with its message, and runs on the version wine
# says by default.
#   version_refusal.sh WINE_RUN PROGRAM
set -u
run="$1"
program="$2"
key='HKCU\Software\Wine\AppDefaults\gavelstrand.exe'

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
local_app_data=$("$run" cmd /c echo "%LOCALAPPDATA%" 2>/dev/null | tr -d '\r')
log=$("$run" winepath -u "$local_app_data\\Gavelstrand\\gavelstrand.log" 2>/dev/null)
[ -n "$log" ] || fail "no LOCALAPPDATA"
rm -f "$log"
"$run" reg add "$key" /v Version /d vista /f >/dev/null 2>&1 || fail "cannot set the version"
# Waits (30 s at most) until the log holds pattern.
wait_for_log() {
    tries=0
    until grep -q "$1" "$log" 2>/dev/null; do
        tries=$((tries + 1))
        [ $tries -lt 60 ] || fail "$2: $(cat "$log" 2>/dev/null)"
        sleep 0.5
    done
}
cleanup() {
    [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null
    "$run" reg delete "$key" /f >/dev/null 2>&1
}
trap cleanup EXIT

# The refusal is a message box: it waits for a click, so the program is
# ended once the message is in the log.
"$run" "$program" </dev/null >/dev/null 2>&1 &
pid=$!
wait_for_log "윈도우 7 이상에서만 사용하실 수 있습니다." "no refusal on Vista"
grep -q "capture:" "$log" && fail "it counted on Vista"
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=""
"$run" reg delete "$key" /f >/dev/null 2>&1

# On what wine says by default (Windows 10) it starts counting.
rm -f "$log"
"$run" "$program" </dev/null >/dev/null 2>&1 &
pid=$!
wait_for_log "capture:" "did not start on the default version"
grep -q "box:" "$log" && fail "refused the default version"
echo "1 passed, 0 failed"
