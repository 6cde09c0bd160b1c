#!/usr/bin/env bash
# A StatusNotifierItem watcher that owns its name on the session bus but never
# answers delays nothing: the strip appears and answers the user at once, the
# program says on stderr that it goes on without a tray icon, and it ends
# cleanly. (Qt's own calls to such a watcher wait 25 s each.)
#
#   tray_silent_watcher.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
source "$(dirname "$0")/e2e_common.sh"
PY=/usr/bin/python3

e2e_require dbus-daemon
if ! "$PY" -c 'import dbus' 2>/dev/null; then
    skip "missing $PY with python3-dbus for the silent watcher"
fi
e2e_begin
e2e_make_network
e2e_start_xvfb

e2e_start_bus_with_watcher silent-watcher
# Far below the 25 s one blocking call to the watcher would take.
e2e_start_program_on_bus 10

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
