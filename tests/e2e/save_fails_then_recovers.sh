#!/usr/bin/env bash
# The state folder becomes read-only while the meter counts (for the program
# alone, by a read-only bind mount in its mount namespace): one message box
# and one line on stderr say so, not one per tick; the file on disk stays as
# it was; once the folder is writable again the count is saved within the
# longest retry pause, and stderr says so.
#
#   save_fails_then_recovers.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
E2E_DEADLINE_S=110
source "$(dirname "$0")/e2e_common.sh"

command -v nsenter >/dev/null || skip "nsenter is not installed"
e2e_require
e2e_begin
e2e_make_network
e2e_start_sink
e2e_start_xvfb

e2e_write_kept_files 0 2026-12-01
e2e_start_program
expect_strip running 500 save-before
STATE="$STATE_DIR/state"
LOG="$E2E_TMP/program.log"
before=$(cat "$STATE")

in_program_mounts() { nsenter -t "$PROGRAM_PID" -m "$@"; }
in_program_mounts mount --bind "$STATE_DIR" "$STATE_DIR" || fail "cannot bind the state folder"
in_program_mounts mount -o remount,bind,ro "$STATE_DIR" || fail "cannot make the state folder read-only"
log "the state folder is read-only for the program"

failures() { grep -c '계측 상태를 저장할 수 없습니다' "$LOG"; }
windows_before=$(program_windows)

# Traffic for more than 20 seconds of ticks: every tick has a new count.
count=300 payload=1400 sent=0
for _ in $(seq 8); do
    e2e_send_udp "$count" "$payload"
    sent=$((sent + count))
    sleep 2.5
done
fee=$((500 + $(expected_fee $sent $payload)))
expect_strip running "$fee" save-failing
[ "$(failures)" -eq 1 ] || fail "$(failures) failure lines on stderr, not one: $(cat "$LOG")"
boxes=$(new_windows "$windows_before" "$(program_windows)" | grep -vx "$(strip_window)" | wc -l)
[ "$boxes" -eq 1 ] || fail "$boxes message boxes, not one"
[ "$(cat "$STATE")" = "$before" ] || fail "the state file changed: $(cat "$STATE")"
log "one box, one stderr line, the file as it was"

in_program_mounts mount -o remount,bind,rw "$STATE_DIR" || fail "cannot make the folder writable again"
log "the state folder is writable again"
wait_until 35 "grep -q '^units=$fee\$' '$STATE'" || fail "the count was not saved: $(cat "$STATE")"
grep -q 'gavelstrand: the measurement is saved again' "$LOG" || fail "stderr did not say so: $(cat "$LOG")"
[ "$(failures)" -eq 1 ] || fail "more failure lines: $(cat "$LOG")"
program_alive || fail "the program ended"
log "PASS"
