#!/usr/bin/env bash
# A StatusNotifierItem watcher that owns its name on the session bus but never
# answers delays nothing: the strip appears and answers the user at once, the
# program says on stderr that it goes on without a tray icon, and it ends
# cleanly. (Qt's own calls to such a watcher wait 25 s each.)
#
#   tray_silent_watcher.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
source "$(dirname "$0")/e2e_common.sh"
HOST="$(dirname "$0")/sni_host.py"
PY=/usr/bin/python3

e2e_require dbus-daemon
if ! "$PY" -c 'import dbus' 2>/dev/null; then
    skip "missing $PY with python3-dbus for the silent watcher"
fi
e2e_begin
e2e_make_network
e2e_start_xvfb

BUS_SOCKET="$E2E_TMP/bus"
dbus-daemon --session --nofork --address="unix:path=$BUS_SOCKET" >"$E2E_TMP/dbus.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 10 "[ -S '$BUS_SOCKET' ]" || fail "dbus-daemon did not start: $(cat "$E2E_TMP/dbus.log")"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$BUS_SOCKET"

"$PY" "$HOST" silent-watcher >"$E2E_TMP/watcher.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 10 "grep -q ready '$E2E_TMP/watcher.log'" ||
    fail "the silent watcher did not start: $(cat "$E2E_TMP/watcher.log")"

mkdir -m 700 "$E2E_TMP/runtime" "$E2E_TMP/home"
(exec_app_env env DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" "$PROGRAM") \
    >"$E2E_TMP/program.log" 2>&1 &
PROGRAM_PID=$!
E2E_PIDS+=("$PROGRAM_PID")
# Far below the 25 s one blocking call to the watcher would take.
wait_until 10 "strip_window >/dev/null" ||
    fail "the strip did not appear within 10 s: $(cat "$E2E_TMP/program.log")"
log "program pid $PROGRAM_PID, strip window $(strip_window)"

# The event loop runs: a double click starts the measurement.
point_at "$(strip_window)"
x xdotool click --repeat 2 --delay 100 1
expect_strip running 0 silent-watcher-started
wait_until 5 "grep -q 'StatusNotifierWatcher) does not answer' '$E2E_TMP/program.log'" ||
    fail "no word of the silent watcher on stderr: $(cat "$E2E_TMP/program.log")"

kill -TERM "$PROGRAM_PID"
wait "$PROGRAM_PID"
status=$?
[ "$status" -eq 0 ] || fail "SIGTERM gave status $status: $(cat "$E2E_TMP/program.log")"
log "PASS"
