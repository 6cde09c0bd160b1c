#!/usr/bin/env bash
# The wall clock jumps a year ahead while the meter runs (a wrong date set by
# hand, a bad clock at boot) and is put right again: the jump closes the one
# period that held the count, the period start that the jump left in the
# future moves back to the present period, and the next billing day closes a
# period as it should.
#
#   clock_jump_keeps_closing.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
source "$(dirname "$0")/e2e_common.sh"

e2e_require_libfaketime

e2e_require
e2e_begin
e2e_make_network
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

# Put right: the start left in the future comes back to the present period.
set_clock "2026-12-14 10:05:00"
wait_until 10 "state_has period_start=2026-11-15" ||
    fail "the period start stayed in the future: $(cat "$STATE_DIR/state")"
log "the period start came back to 2026-11-15"

# The next billing day closes the period again.
set_clock "2026-12-15 00:00:05"
wait_until 10 "[ \"\$(wc -l <\"$HISTORY\")\" -eq 3 ]" || fail "no period closed: $(cat "$HISTORY")"
history_is 'gavelstrand-history 1\n2026-11-15\t2026-12-14\t500\t2048000\t500\n2026-11-15\t2026-12-14\t0\t0\t0' ||
    fail "history after the billing day: $(cat "$HISTORY")"
wait_until 10 "state_has period_start=2026-12-15" || fail "state: $(cat "$STATE_DIR/state")"
program_alive || fail "the program ended"
log "PASS"
