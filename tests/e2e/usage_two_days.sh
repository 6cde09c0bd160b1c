#!/usr/bin/env bash
# Usage by the hour under a faked clock: traffic counted just before and just
# after midnight lands in two hours of two days in the usage record; the
# usage window opens from the popup menu; built from the files the program
# kept, the window's period chart holds two bars with exactly those bytes,
# its words and the tray tip give the same projected fee, which is the
# projection rule's (the period's rate, computed here in the same double
# arithmetic), and its CSV export lists both hours.
#
#   usage_two_days.sh <program> <expected-strip tool> <sender or ""> <out dir> <usage-view tool>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4 USAGE_VIEW=$5
source "$(dirname "$0")/e2e_common.sh"

e2e_require_libfaketime
e2e_require python3
[ -x "$USAGE_VIEW" ] || skip "usage-view tool not built: $USAGE_VIEW"
e2e_begin
e2e_make_network
e2e_start_sink
e2e_start_xvfb

e2e_write_kept_files 1 2026-12-01 0
USAGE="$STATE_DIR/usage.tsv"

# The program's clock starts 40 s before midnight.
started=$(date +%s)
e2e_start_program_at "2026-12-14 23:59:20"
wait_capture_bound

payload=1400
count_a=1000 count_b=2000
e2e_send_udp "$count_a" "$payload"
fee_a=$(expected_fee $count_a $payload)
expect_strip running "$fee_a" usage-before-midnight
(($(date +%s) - started < 38)) || fail "the first traffic was not counted well before midnight"

bytes_a=$((count_a * (payload + 28)))
bytes_b=$((count_b * (payload + 28)))
units=$(((bytes_a + bytes_b) / 4096))
# The hour before midnight reaches the file when it ends, while running: then
# the program's clock is past midnight.
row_a=$(printf '2026-12-14 23\t%s\t0\t%s\t0\t%s' "$bytes_a" "$count_a" "$bytes_a")
wait_until 40 "grep -qx '$row_a' '$USAGE' 2>/dev/null" ||
    fail "the ended hour is not in the usage record: $(cat "$USAGE" 2>&1)"
log "the hour before midnight was appended when it ended"
e2e_send_udp "$count_b" "$payload"
expect_strip running "$units" usage-after-midnight

# The window from the popup menu: from the bottom, 종료하기, 설정하기, 사용량 보기.
open_menu_on "$(strip_window)" >/dev/null
x xdotool key --delay 100 Up Up Up Return
wait_until 10 'win=$(x xdotool search --onlyvisible --name "^사용량 보기\$" | head -n1); [ -n "$win" ]' ||
    fail "the usage window did not open from the menu"
screenshot "$win" "$OUT_DIR/usage-window.png"
log "usage window $win: $OUT_DIR/usage-window.png"
x xdotool windowfocus --sync "$win" || fail "cannot focus the usage window"
close_with_keys "$win" Escape

kill -TERM "$PROGRAM_PID"
wait "$PROGRAM_PID" || fail "SIGTERM gave status $?, not a clean exit"
[ "$(cat "$USAGE")" = "$(printf 'gavelstrand-usage 1\n2026-12-14 23\t%s\t0\t%s\t0\t%s\n2026-12-15 00\t%s\t0\t%s\t0\t%s' \
    "$bytes_a" "$count_a" "$bytes_a" "$bytes_b" "$count_b" "$bytes_b")" ] ||
    fail "usage record after the exit: $(cat "$USAGE")"
grep -qx "units=$units" "$STATE_DIR/state" || fail "state: $(cat "$STATE_DIR/state")"

# The window the program shows, built from what it kept, half a minute after
# midnight.
csv="$E2E_TMP/usage.csv"
view=$(env XDG_CONFIG_HOME="$E2E_TMP/config" XDG_STATE_HOME="$E2E_TMP/state" \
    QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$E2E_LSAN_SUPPRESSIONS:print_suppressions=0" \
    "$USAGE_VIEW" "2026-12-15 00:00:30" "$csv" 2>&1) || fail "usage view: $view"
log "usage view: $view"
mb() { python3 -c "print('%.6f' % ($1 / 1048576))"; }
# December 1 to 15: nothing before the 14th.
zeros=$(printf ' %s' $(for _ in $(seq 13); do echo 0.000000; done))
grep -qx "down$zeros $(mb "$bytes_a") $(mb "$bytes_b")" <<<"$view" ||
    fail "the period chart does not hold the two days' bars"
grep -qx "up$zeros 0.000000 0.000000" <<<"$view" || fail "upload bars"

# 14 days and 30 s of a 31-day period, as the projection computes it.
projected=$(python3 -c "import math; u = $units; print(math.floor(u + u / 1209630 * 1468770))")
grep -q "^summary .*지금까지 ${units}원. 이대로 쓰면 기간 끝에 예상 ${projected}원," <<<"$view" ||
    fail "the window's words do not project ${projected}"
grep -qx "tip Gavelstrand ${units}원, 예상 ${projected}원" <<<"$view" ||
    fail "the tip does not project ${projected}"

[ "$(cat "$csv")" = "$(printf '시작,시간,받은 바이트,보낸 바이트,받은 데이터그램,보낸 데이터그램,요금 바이트\n2026-12-14 23:00,1,%s,0,%s,0,%s\n2026-12-15 00:00,1,%s,0,%s,0,%s' \
    "$bytes_a" "$count_a" "$bytes_a" "$bytes_b" "$count_b" "$bytes_b")" ] ||
    fail "CSV export: $(cat "$csv")"

log "PASS"
