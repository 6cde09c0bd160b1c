#!/usr/bin/env bash
# The wall clock jumps a year ahead while the meter runs (a wrong date set by
# hand, a bad clock at boot) and is put right again: the jump closes the one
# period that held the count, the period start that the jump left in the
# future comes back, but not onto the days already closed, and the next
# billing day closes a period as it should. Then the clock steps back across
# that billing midnight by 30 s and by a month: nothing closes twice, and the
# next billing day closes one period with the bytes counted meanwhile.
#
#   clock_jump_keeps_closing.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
source "$(dirname "$0")/e2e_common.sh"

e2e_require_libfaketime

e2e_require
e2e_begin
e2e_make_network
e2e_start_sink
e2e_start_xvfb

e2e_write_kept_files 15 2026-11-15
CLOCK="$E2E_TMP/faketime"

# The program's wall clock comes from a file it reads at every call; its
# timers keep the real monotonic clock.
set_clock() { printf '@%s\n' "$1" >"$CLOCK"; }
set_clock "2026-12-14 10:00:00"
PROGRAM_WRAPPER=(env LD_PRELOAD="$LIBFAKETIME" FAKETIME_TIMESTAMP_FILE="$CLOCK" FAKETIME_NO_CACHE=1
    FAKETIME_DONT_FAKE_MONOTONIC=1 ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0)
e2e_start_program
expect_strip running 500 jump-before

state_has() { grep -q "^$1\$" "$STATE_DIR/state"; }
history_is() { [ "$(cat "$HISTORY" 2>/dev/null)" = "$(printf "$1")" ]; }

# A year ahead: the period that held the 500 units closes, only that one.
set_clock "2027-12-14 10:00:00"
wait_until 10 "history_is 'gavelstrand-history 1\n2026-11-15\t2026-12-14\t500\t2048000\t500'" ||
    fail "history after the jump: $(cat "$HISTORY" 2>/dev/null)"
wait_until 10 "state_has period_start=2027-11-15" || fail "state: $(cat "$STATE_DIR/state")"
expect_strip running 0 jump-ahead
log "the jump closed one period"

# Put right: the start left in the future comes back, but not onto the days
# that closed (up to 2026-12-14).
set_clock "2026-12-14 10:05:00"
wait_until 10 "state_has period_start=2026-12-15" ||
    fail "the period start: $(cat "$STATE_DIR/state")"
log "the period start came back to 2026-12-15"

# The 15th of December closes nothing twice; the 15th of January closes the
# period that began after the closed days.
set_clock "2026-12-15 00:00:05"
sleep 3
[ "$(wc -l <"$HISTORY")" -eq 2 ] || fail "a period closed twice: $(cat "$HISTORY")"
set_clock "2027-01-15 00:00:05"
wait_until 10 "[ \"\$(wc -l <\"$HISTORY\")\" -eq 3 ]" || fail "no period closed: $(cat "$HISTORY")"
history_is 'gavelstrand-history 1\n2026-11-15\t2026-12-14\t500\t2048000\t500\n2026-12-15\t2027-01-14\t0\t0\t0' ||
    fail "history after the billing day: $(cat "$HISTORY")"
wait_until 10 "state_has period_start=2027-01-15" || fail "state: $(cat "$STATE_DIR/state")"
wait_capture_bound

# 30 s back across that midnight, and through it again: nothing closes.
set_clock "2027-01-14 23:59:45"
sleep 2
state_has period_start=2027-01-15 || fail "the start moved back: $(cat "$STATE_DIR/state")"
count=300 payload=1400
e2e_send_udp "$count" "$payload"
sleep 16
[ "$(wc -l <"$HISTORY")" -eq 3 ] || fail "30 s back closed a period again: $(cat "$HISTORY")"
# A month back: nothing closes, the start stays.
set_clock "2026-12-15 00:00:10"
e2e_send_udp "$count" "$payload"
sleep 3
[ "$(wc -l <"$HISTORY")" -eq 3 ] || fail "a month back closed a period: $(cat "$HISTORY")"
state_has period_start=2027-01-15 || fail "the start moved back: $(cat "$STATE_DIR/state")"
log "30 s and a month back closed nothing"

# The next billing day closes one period with all of it.
set_clock "2027-02-15 00:00:05"
wait_until 10 "[ \"\$(wc -l <\"$HISTORY\")\" -eq 4 ]" || fail "no period closed: $(cat "$HISTORY")"
bytes=$((2 * count * (payload + 28)))
units=$((bytes / 4096))
[ "$(tail -n1 "$HISTORY")" = "$(printf '2027-01-15\t2027-02-14\t%s\t%s\t%s' $units $bytes $units)" ] ||
    fail "the period's line: $(cat "$HISTORY")"
program_alive || fail "the program ended"
log "PASS"
