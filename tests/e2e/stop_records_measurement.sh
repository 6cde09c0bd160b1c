#!/usr/bin/env bash
# "계측 종료하기" from the popup menu after counting: the strip goes back to a
# stopped 0 as before, and the ended measurement (its first day to today, its
# units, bytes and fee) is a line of history.tsv; the usage window's "지난 기간"
# chart (built by the usage-view tool from the files the program kept, as the
# program builds it) holds it. Ending it again with nothing counted adds
# nothing.
#
#   stop_records_measurement.sh <program> <expected-strip tool> <sender or ""> <out dir> <usage-view tool>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4 USAGE_VIEW=$5
source "$(dirname "$0")/e2e_common.sh"

[ -x "$USAGE_VIEW" ] || skip "usage-view tool not built: $USAGE_VIEW"
e2e_require
e2e_begin
e2e_make_network
e2e_start_sink
e2e_start_xvfb

# A running measurement of 500 units since four days ago, no billing day; the
# real clock (a popup menu does not open under a faked one).
first_day=$(date -d '-4 days' +%F)
e2e_write_kept_files 0 "$first_day"
e2e_start_program
wait_capture_bound
count=300 payload=1400
e2e_send_udp "$count" "$payload"
bytes=$((500 * 4096 + count * (payload + 28)))
units=$((bytes / 4096))
expect_strip running "$units" stop-before

# From the bottom of the menu: 종료하기, 설정하기, 사용량 보기, 업데이트 속도,
# 계측 종료하기.
open_menu_on "$(strip_window)" >/dev/null
x xdotool key --delay 100 Up Up Up Up Up Return
expect_strip stopped 0 stop-after
today=$(date +%F)
line=$(printf '%s\t%s\t%s\t%s\t%s' "$first_day" "$today" "$units" "$bytes" "$units")
wait_until 5 "[ \"\$(cat '$HISTORY' 2>/dev/null)\" = \"\$(printf 'gavelstrand-history 1\n%s' '$line')\" ]" ||
    fail "history after 계측 종료하기: $(cat "$HISTORY" 2>&1)"
grep -qx 'run_state=3' "$STATE_DIR/state" || fail "state: $(cat "$STATE_DIR/state")"
log "the ended measurement is in the history: $line"

# Ended again with nothing counted: nothing more.
open_menu_on "$(strip_window)" >/dev/null
x xdotool key --delay 100 Up Up Up Up Up Return
sleep 1
[ "$(wc -l <"$HISTORY")" -eq 2 ] || fail "a second line: $(cat "$HISTORY")"
kill -TERM "$PROGRAM_PID"
wait "$PROGRAM_PID" || fail "SIGTERM gave status $?, not a clean exit"

(exec_app_env "$USAGE_VIEW" "$(date '+%F %T')" "$E2E_TMP/usage.csv") >"$E2E_TMP/view.out" 2>"$E2E_TMP/view.err" ||
    fail "usage view: $(cat "$E2E_TMP/view.err")"
mb=$(python3 -c "print(f'{$bytes / 1048576:.1f}')")
label="$(date -d "$first_day" +%-m/%-d)~$(date -d "$today" +%-m/%-d)"
grep -qx "closed $label $mb MiB $units" "$E2E_TMP/view.out" ||
    fail "the 지난 기간 chart does not hold it: $(grep '^closed' "$E2E_TMP/view.out")"
log "지난 기간: $(grep '^closed' "$E2E_TMP/view.out")"
log "PASS"
