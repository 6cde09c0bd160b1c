#!/usr/bin/env bash
# history.tsv is read-only (for the program alone, a read-only bind mount in
# its mount namespace) across a billing day: the closed period waits in the
# state, one box and one stderr line say so, the history stays as it was; it
# still waits after a restart while read-only; once the file is writable the
# period's line appears within a minute, without a restart, exactly once; and
# the history plus the count hold every byte the link's own counter saw.
#
#   history_waits_until_writable.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
E2E_DEADLINE_S=115
source "$(dirname "$0")/e2e_common.sh"

command -v nsenter >/dev/null || skip "nsenter is not installed"
command -v unshare >/dev/null || skip "unshare is not installed"
e2e_require_libfaketime
e2e_require
e2e_begin
e2e_make_network
e2e_start_sink
e2e_start_xvfb

# 500 units of 4096 bytes kept from earlier, counted since 2026-11-14.
e2e_write_kept_files 1 2026-11-14
KEPT_BYTES=$((500 * 4096))
printf 'gavelstrand-history 1\n' >"$HISTORY"
chmod 600 "$HISTORY"
HISTORY_BEFORE=$(cat "$HISTORY")
LOG="$E2E_TMP/program.log"
CLOCK="$E2E_TMP/faketime"
set_clock() { printf '@%s\n' "$1" >"$CLOCK"; }

# Every start sees history.tsv read-only from its first moment; the program's
# wall clock comes from the clock file, its timers keep the real monotonic one.
start_read_only_at() {
    set_clock "$1"
    PROGRAM_WRAPPER=(unshare -m --propagation private sh -c
        'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"'
        sh "$HISTORY"
        env LD_PRELOAD="$LIBFAKETIME" FAKETIME_TIMESTAMP_FILE="$CLOCK" FAKETIME_NO_CACHE=1
        FAKETIME_DONT_FAKE_MONOTONIC=1 ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0)
    e2e_start_program
    wait_capture_bound
}
end_program() {
    kill -TERM "$PROGRAM_PID"
    wait "$PROGRAM_PID" || fail "SIGTERM gave status $?, not a clean exit"
}
failures() { grep -c '마감된 기간을 기록할 수 없습니다' "$LOG"; }
state_has() { grep -q "^$1\$" "$STATE_DIR/state"; }
# What the link delivered to the program's side: IP datagrams are the frames
# less their 14-byte Ethernet headers (nothing but the driver's datagrams
# crosses this link).
link_ip_bytes() {
    local bytes packets
    bytes=$(in_app cat "/sys/class/net/$VETH_APP/statistics/rx_bytes")
    packets=$(in_app cat "/sys/class/net/$VETH_APP/statistics/rx_packets")
    echo $((bytes - 14 * packets))
}

start_read_only_at "2026-11-30 23:59:40"
expect_strip running 500 history-ro-before-midnight
e2e_send_udp 300 1400
before_midnight=$(link_ip_bytes)
log "before midnight the link delivered $before_midnight bytes"

# Midnight: the period closes into the state, not into the read-only file.
wait_until 40 "state_has 'period_start=2026-12-01'" || fail "no period closed: $(cat "$STATE_DIR/state")"
line=$(printf '2026-11-14\t2026-11-30\t%s\t%s\t%s' $(((KEPT_BYTES + before_midnight) / 4096)) \
    $((KEPT_BYTES + before_midnight)) $(((KEPT_BYTES + before_midnight) / 4096)))
state_has "pending=$line" || fail "the closed period is not pending: $(cat "$STATE_DIR/state")"
[ "$(cat "$HISTORY")" = "$HISTORY_BEFORE" ] || fail "the read-only history changed: $(cat "$HISTORY")"
wait_until 5 "[ \"\$(failures)\" -eq 1 ]" || fail "$(failures) failure lines, not one: $(cat "$LOG")"
log "the period waits in the state: $line"
e2e_send_udp 200 1000

# A restart while still read-only: the period still waits, said once again.
end_program
state_has "pending=$line" || fail "the pending period was lost at the exit: $(cat "$STATE_DIR/state")"
: >"$LOG"
start_read_only_at "2026-12-01 00:02:00"
e2e_send_udp 100 600
sleep 6 # a retry or two
state_has "pending=$line" || fail "the pending period was lost at the restart: $(cat "$STATE_DIR/state")"
[ "$(cat "$HISTORY")" = "$HISTORY_BEFORE" ] || fail "the read-only history changed: $(cat "$HISTORY")"
[ "$(failures)" -eq 1 ] || fail "$(failures) failure lines after the restart, not one: $(cat "$LOG")"
log "after a restart the period still waits"

# Writable again, without a restart: the line appears within a minute, once.
nsenter -t "$PROGRAM_PID" -m mount -o remount,bind,rw "$HISTORY" ||
    fail "cannot make the history writable again"
log "history.tsv is writable again"
wait_until 60 "grep -qxF '$line' '$HISTORY'" || fail "the line did not appear: $(cat "$HISTORY")"
wait_until 15 "! grep -q '^pending=' '$STATE_DIR/state'" ||
    fail "the state still holds it: $(cat "$STATE_DIR/state")"
e2e_send_udp 100 800
end_program

[ "$(cat "$HISTORY")" = "$(printf '%s\n%s' "$HISTORY_BEFORE" "$line")" ] ||
    fail "history is not its first line and the period once: $(cat "$HISTORY")"
units=$(sed -n 's/^units=//p' "$STATE_DIR/state")
carry=$(sed -n 's/^carry=//p' "$STATE_DIR/state")
history_bytes=$(awk -F'\t' 'NF == 5 {sum += $4} END {print sum + 0}' "$HISTORY")
counted=$((history_bytes + units * 4096 + carry))
expected=$((KEPT_BYTES + $(link_ip_bytes)))
[ "$counted" -eq "$expected" ] ||
    fail "history $history_bytes + count $units x 4096 + $carry = $counted, the link says $expected"
log "history $history_bytes B + count $((units * 4096 + carry)) B = $expected B, as the link counted"
log "PASS"
