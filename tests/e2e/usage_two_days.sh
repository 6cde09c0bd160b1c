#!/usr/bin/env bash
# Usage by the hour under a faked clock: traffic counted just before and just
# after midnight lands in two hours of two days in the usage record; the
# usage window opens from the popup menu. The window the program shows is
# compared pixel for pixel with the window the usage-view tool builds from
# the files the program kept, shown on the same display at the program's time:
# that window's period chart holds two bars with exactly the bytes sent, its
# words and the tray tip give the same projected fee, which is the projection
# rule's (the period's rate, computed here in the same double arithmetic),
# and its CSV export lists both hours.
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
# The program's clock runs from its start; the window holds the view of the
# second it opened (or last followed the count, every 5 s while counting),
# known here to within a few seconds. Every text the window shows stays the
# same from midnight to 82 s past it (the projection at the last 7 days' rate
# then loses a unit), so that is close enough.
opened=$(($(date +%s) - started))
((opened - 40 < 75)) || fail "the window opened too late for a certain projection: 23:59:20 + $opened s"
view_time=$(date -d "@$(($(date -d '2026-12-14 23:59:20' +%s) + opened))" '+%Y-%m-%d %H:%M:%S')
wait_until 10 'win=$(x xdotool search --onlyvisible --name "^사용량 보기\$" | head -n1); [ -n "$win" ]' ||
    fail "the usage window did not open from the menu"
shown="$OUT_DIR/usage-window.png"
settled_window_shot "$win" "$shown"
log "usage window $win at $view_time: $shown"
close_with_keys "$win" Escape

kill -TERM "$PROGRAM_PID"
wait "$PROGRAM_PID" || fail "SIGTERM gave status $?, not a clean exit"
[ "$(cat "$USAGE")" = "$(printf 'gavelstrand-usage 1\n2026-12-14 23\t%s\t0\t%s\t0\t%s\n2026-12-15 00\t%s\t0\t%s\t0\t%s' \
    "$bytes_a" "$count_a" "$bytes_a" "$bytes_b" "$count_b" "$bytes_b")" ] ||
    fail "usage record after the exit: $(cat "$USAGE")"
grep -qx "units=$units" "$STATE_DIR/state" || fail "state: $(cat "$STATE_DIR/state")"

# The window the program showed, built from what it kept, at the same time
# and shown on the same display (platform, fonts, resolution): it must be the
# same image.
csv="$E2E_TMP/usage.csv"
(exec_app_env "$USAGE_VIEW" "$view_time" "$csv" show) >"$E2E_TMP/view.out" 2>"$E2E_TMP/view.err" &
view_pid=$!
E2E_PIDS+=("$view_pid")
wait_until 30 "grep -q '^window ' '$E2E_TMP/view.out'" ||
    fail "the usage view did not show its window: $(cat "$E2E_TMP/view.err")"
expected_win=$(awk '/^window / {print $2}' "$E2E_TMP/view.out")
expected="$OUT_DIR/usage-window-expected.png"
settled_window_shot "$expected_win" "$expected"
ae=$(compare -metric AE "$expected" "$shown" "$OUT_DIR/usage-window-diff.png" 2>&1)
[ "$ae" = 0 ] ||
    fail "the program's usage window differs from the expected one in $ae pixels: $shown, $expected, $OUT_DIR/usage-window-diff.png"
log "the program's usage window is the expected one pixel for pixel"
close_with_keys "$expected_win" Escape
wait "$view_pid" || fail "usage view: status $?: $(cat "$E2E_TMP/view.err")"
view=$(cat "$E2E_TMP/view.out")
log "usage view: $view"
# December 1 to 31: nothing before the 14th, the days to come empty.
zeros=$(printf ' 0%.0s' $(seq 13))
later=$(printf ' 0%.0s' $(seq 16))
grep -qx "down$zeros $bytes_a $bytes_b$later" <<<"$view" ||
    fail "the period chart does not hold the two days' bars"
grep -qx "up$zeros 0 0$later" <<<"$view" || fail "upload bars"

# 14 days and 30 s of a 31-day period, as the projection computes it.
projected=$(python3 -c "import math; u = $units; print(math.floor(u + u / 1209630 * 1468770))")
grep -q "^summary .*지금까지 $(python3 -c "print(f'{$units:,}')")원. 이대로 쓰면 기간 끝에 예상 $(python3 -c "print(f'{$projected:,}')")원," <<<"$view" ||
    fail "the window's words do not project ${projected}"
grep -qx "tip Gavelstrand ${units}원, 예상 ${projected}원" <<<"$view" ||
    fail "the tip does not project ${projected}"

# Each hour's won is its share of the period's fee (one won a unit) by its
# charged bytes, to the nearest won.
won_a=$(python3 -c "print(($units * $bytes_a * 2 + $bytes_a + $bytes_b) // (2 * ($bytes_a + $bytes_b)))")
won_b=$(python3 -c "print(($units * $bytes_b * 2 + $bytes_a + $bytes_b) // (2 * ($bytes_a + $bytes_b)))")
[ "$(cat "$csv")" = "$(printf '\xEF\xBB\xBF시작,길이(시간),받은 바이트,보낸 바이트,받은 데이터그램,보낸 데이터그램,요금 바이트,요금(원)\n2026-12-14 23:00,1,%s,0,%s,0,%s,%s\n2026-12-15 00:00,1,%s,0,%s,0,%s,%s' \
    "$bytes_a" "$count_a" "$bytes_a" "$won_a" "$bytes_b" "$count_b" "$bytes_b" "$won_b")" ] ||
    fail "CSV export: $(cat "$csv")"

log "PASS"
