#!/usr/bin/env bash
# The count survives the end of the program: traffic is counted, SIGTERM ends
# the program, the next start shows the same fee running and counts on; the
# same after SIGKILL once 10 seconds have passed since the last traffic; a
# running meter without traffic writes nothing; a unit fee changed in the
# settings dialog is still in force after a restart.
#
#   restart_keeps_count.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
E2E_DEADLINE_S=110
source "$(dirname "$0")/e2e_common.sh"

e2e_require
e2e_begin
e2e_make_network
e2e_start_sink
e2e_start_xvfb
e2e_start_program

STATE_FILE="$E2E_TMP/state/gavelstrand/state"

# Ends the program with a signal and waits until it has gone (and is reaped).
end_program() {
    local signal=$1 status
    kill "-$signal" "$PROGRAM_PID"
    wait "$PROGRAM_PID"
    status=$?
    log "program ended by SIG$signal with status $status"
    [ "$signal" != TERM ] || [ "$status" -eq 0 ] || fail "SIGTERM gave status $status, not a clean exit"
    wait_until 5 "[ -z \"\$(strip_window)\" ]" || fail "the strip is still there"
}

start_by_double_click() {
    point_at "$(strip_window)"
    x xdotool click --repeat 2 --delay 100 1
}

start_by_double_click
expect_strip running 0 restart-started

count=2000 payload=1400
fee1=$(expected_fee $count $payload)
e2e_send_udp "$count" "$payload"
expect_strip running "$fee1" restart-counted

end_program TERM
grep -q '^run_state=1$' "$STATE_FILE" || fail "the state file does not say running: $(cat "$STATE_FILE")"
e2e_start_program
expect_strip running "$fee1" restart-after-sigterm

# Counting goes on from the kept count.
e2e_send_udp "$count" "$payload"
last_traffic=$(date +%s)
fee2=$(expected_fee $((2 * count)) $payload)
expect_strip running "$fee2" restart-counts-on

# Once the count of the last traffic is on disk (at most 10 s later), a meter
# running without traffic writes nothing for longer than the save interval.
units_line="^units=$((2 * count * (payload + 28) / 4096))\$"
wait_until 12 "grep -q '$units_line' '$STATE_FILE'" ||
    fail "the count is not on disk $(($(date +%s) - last_traffic)) s after the traffic: $(cat "$STATE_FILE")"
written=$(stat -c '%i %Y' "$STATE_FILE")
# Absence of a write can only be seen by waiting past the save interval.
sleep 11
[ "$(stat -c '%i %Y' "$STATE_FILE")" = "$written" ] || fail "the idle meter rewrote its state file"
log "no write while idle for 11 s"

# SIGKILL more than 10 s after the last traffic loses nothing.
end_program KILL
e2e_start_program
expect_strip running "$fee2" restart-after-sigkill

# The unit fee set to 2 stops and resets the measurement, and survives a restart.
dialog=$(open_settings_from_menu_on "$(strip_window)") || exit 1
x xdotool key --delay 100 Tab Tab Tab ctrl+a
x xdotool type --delay 100 2
close_with_keys "$dialog" Return
expect_strip stopped 0 restart-fee-changed
end_program TERM
e2e_start_program
expect_strip stopped 0 restart-stopped-kept
start_by_double_click
expect_strip running 0 restart-started-again
e2e_send_udp "$count" "$payload"
expect_strip running "$(expected_fee $count $payload 2)" restart-new-fee-kept

log "PASS"
