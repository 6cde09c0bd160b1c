#!/usr/bin/env bash
# The billing day under a faked clock: with "매월 1일" kept in the settings and a
# running measurement kept from earlier, the period closes at local midnight
# of the 1st (history line, strip back to 0, still running); traffic counted
# afterwards is closed at the next start when the program was not running
# over the next 1st.
#
#   billing_day_closes.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
source "$(dirname "$0")/e2e_common.sh"

e2e_require_libfaketime

e2e_require
e2e_begin
e2e_make_network
e2e_start_sink
e2e_start_xvfb

e2e_write_kept_files 1 2026-11-14

# The program alone sees the faked wall clock, starting at <time> and running
# on; its timers keep the real monotonic clock.
start_at() {
    PROGRAM_WRAPPER=(env LD_PRELOAD="$LIBFAKETIME" FAKETIME="@$1" FAKETIME_DONT_FAKE_MONOTONIC=1
        ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0)
    e2e_start_program
}

end_program() {
    kill -TERM "$PROGRAM_PID"
    wait "$PROGRAM_PID" || fail "SIGTERM gave status $?, not a clean exit"
    wait_until 5 "[ -z \"\$(strip_window)\" ]" || fail "the strip is still there"
}

start_at "2026-11-30 23:59:48"
expect_strip running 500 billing-before-midnight
[ ! -e "$HISTORY" ] || fail "a period closed before midnight: $(cat "$HISTORY")"

wait_until 25 "strip_matches running 0 '$OUT_DIR/billing-after-midnight.png'" ||
    fail "the strip did not go back to 0 after midnight: $LAST_AE pixels differ"
log "the period closed at midnight"
[ "$(cat "$HISTORY")" = "$(printf 'gavelstrand-history 1\n2026-11-14\t2026-11-30\t500\t2048000\t500')" ] ||
    fail "history after midnight: $(cat "$HISTORY")"
grep -q '^period_start=2026-12-01$' "$STATE_DIR/state" || fail "state: $(cat "$STATE_DIR/state")"

count=2000 payload=1400
fee=$(expected_fee $count $payload)
e2e_send_udp "$count" "$payload"
expect_strip running "$fee" billing-counted-in-december
end_program

# Not running over the 1st of January: the December period closes at start.
start_at "2027-01-03 12:00:00"
expect_strip running 0 billing-closed-at-start
units=$((count * (payload + 28) / 4096))
bytes=$((count * (payload + 28)))
[ "$(tail -n1 "$HISTORY")" = "$(printf '2026-12-01\t2026-12-31\t%s\t%s\t%s' "$units" "$bytes" "$fee")" ] ||
    fail "history after the restart: $(cat "$HISTORY")"
[ "$(wc -l <"$HISTORY")" -eq 3 ] || fail "history has other lines: $(cat "$HISTORY")"
grep -q '^period_start=2027-01-01$' "$STATE_DIR/state" || fail "state: $(cat "$STATE_DIR/state")"

log "PASS"
