#!/usr/bin/env bash
# The budget's brake against a fake NetworkManager on a private bus (given to
# the program as its system bus), under a faked clock:
#  - traffic inside the free hours is recorded in the usage record but not
#    charged, and never brakes, however much it is;
#  - the fee reaching the budget deactivates the measured interface's active
#    connection exactly once (none before, none after), and a box says so;
#  - "다시 연결" in that box activates the same connection on the same device
#    and lifts the brake for the rest of the period (kept in the state);
#  - a NetworkManager that never answers delays nothing: the strip goes on
#    counting, and the program says it could not cut the connection.
# `gavelstrand --usage --json`, run in the program's world (its folders, clock
# and buses), agrees: asked while the program runs in the free hours, the day
# has their bytes and the units and fee have not moved; asked after it ended,
# the fee is the one the strip showed and the totals are the bytes sent.
#
#   brake_at_budget.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
E2E_TAG="g27$$"
E2E_DEADLINE_S=210
source "$(dirname "$0")/e2e_common.sh"

e2e_require_libfaketime
e2e_require python3 dbus-daemon
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || skip "python3-dbus and python3-gi are needed"
e2e_begin
e2e_make_network
e2e_start_sink
e2e_start_xvfb

NM_PREFIX=/org/freedesktop/NetworkManager
BUDGET=600

# Settings of the kept files with free hours 1-3 and the brake at 600 won;
# a running measurement of 500 units (1 won each) in December.
write_files() {
    e2e_write_kept_files 1 2026-12-01
    sed -i "s/^unit_size=4096$/unit_size=4096\nat_budget=true\nbudget=$BUDGET\nfree_hours=1-3/" \
        "$CONFIG_DIR/settings.ini"
}

# The private bus; the program finds it as its system bus.
SYSTEM_BUS="$E2E_TMP/system_bus"
dbus-daemon --session --nofork --address="unix:path=$SYSTEM_BUS" >"$E2E_TMP/dbus.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 10 "[ -S '$SYSTEM_BUS' ]" || fail "dbus-daemon did not start: $(cat "$E2E_TMP/dbus.log")"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$SYSTEM_BUS"

# The fake in <mode> ("answer" or "silent"); NM_LOG holds its lines.
start_fake() {
    NM_LOG="$E2E_TMP/nm-$1.log"
    DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" \
        /usr/bin/python3 "$(dirname "$0")/nm_fake.py" "$1" "$VETH_APP" >"$NM_LOG" 2>&1 &
    FAKE_PID=$!
    E2E_PIDS+=("$FAKE_PID")
    wait_until 10 "grep -q '^ready' '$NM_LOG'" || fail "the fake did not start: $(cat "$NM_LOG")"
}

start_at() {
    PROGRAM_WRAPPER=(env LD_PRELOAD="$LIBFAKETIME" FAKETIME="@$1" FAKETIME_DONT_FAKE_MONOTONIC=1
        DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS"
        ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0)
    e2e_start_program
    wait_capture_bound
}

end_program() {
    kill -TERM "$PROGRAM_PID"
    wait "$PROGRAM_PID" || fail "SIGTERM gave status $?, not a clean exit"
    wait_until 10 "[ -z \"\$(strip_window)\" ]" || fail "the strip is still there"
}

deactivations() { grep -c '^deactivate ' "$NM_LOG"; }

# `gavelstrand --usage --json` into <file>, as the program is run: the same
# folders and the same faked clock (a running copy is asked first to write
# its records).
usage_json() {
    local out=$1 status
    app_env timeout 30 "${PROGRAM_WRAPPER[@]}" "$PROGRAM" --usage --json >"$out" 2>"$out.err"
    status=$?
    [ "$status" -eq 0 ] || fail "--usage --json ended with $status: $(cat "$out.err")"
    ! grep -q 'did not answer' "$out.err" || fail "--usage --json: $(cat "$out.err")"
    log "--usage --json: $(cat "$out")"
}

# check_usage <json file> <python checks>: the report's keys and its days
# adding up to its totals, then the checks (report: the object; days: its
# rows by date).
check_usage() {
    python3 - "$1" "$2" <<'EOF' || fail "the report of $1 is wrong"
import json, sys
report = json.load(open(sys.argv[1]))
keys = ["period_start", "period_end", "bytes_down", "bytes_up", "units", "fee",
        "projected_fee", "apps", "days"]
assert list(report) == keys, list(report)
assert (report["period_start"], report["period_end"]) == ("2026-12-01", "2026-12-31"), report
days = {d["date"]: d for d in report["days"]}
assert len(days) == len(report["days"]), report["days"]
assert sum(d["bytes_down"] for d in report["days"]) == report["bytes_down"], report
assert sum(d["bytes_up"] for d in report["days"]) == report["bytes_up"], report
exec(sys.argv[2])
EOF
}

payload=1400
bytes_of() { echo $(($1 * (payload + 28))); }

write_files
start_fake answer
USAGE="$STATE_DIR/usage.tsv"

# 1. Free hours: far more than the budget, recorded and not charged.
start_at "2026-12-10 01:30:00"
expect_strip running 500 brake-before-free-traffic
usage_json "$E2E_TMP/free-before.json"
check_usage "$E2E_TMP/free-before.json" "
assert (report['units'], report['fee']) == (500, 500), report"
free_count=2000
free_bytes=$(bytes_of $free_count)
e2e_send_udp "$free_count" "$payload"
expect_strip running 500 brake-free-traffic-not-charged
# Asked while the program runs: the free hours' bytes are in the day, and
# neither the units nor the fee (the period's or the day's) moved.
usage_json "$E2E_TMP/free-after.json"
check_usage "$E2E_TMP/free-after.json" "
before = json.load(open('$E2E_TMP/free-before.json'))
before_day = {d['date']: d for d in before['days']}['2026-12-10']
day = days['2026-12-10']
assert day['bytes_down'] == before_day['bytes_down'] + $free_bytes, (day, before_day)
assert day['bytes_up'] == before_day['bytes_up'], (day, before_day)
assert day['fee'] == before_day['fee'], (day, before_day)
assert (report['units'], report['fee']) == (before['units'], before['fee']), (report, before)"
end_program
grep -qx "$(printf '2026-12-10 01\t%s\t0\t%s\t0\t0' "$free_bytes" "$free_count")" "$USAGE" ||
    fail "the free hour is not recorded as uncharged: $(cat "$USAGE" 2>&1)"
grep -qx 'units=500' "$STATE_DIR/state" || fail "state after the free hours: $(cat "$STATE_DIR/state")"
[ "$(deactivations)" = 0 ] || fail "the free hours braked: $(cat "$NM_LOG")"
log "free hours: $free_bytes bytes recorded, nothing charged, no brake"

# 2. Charged hours: just below the budget, then past it.
start_at "2026-12-10 04:00:00"
below=200
e2e_send_udp "$below" "$payload"
fee_below=$((500 + $(bytes_of $below) / 4096))
((fee_below < BUDGET)) || fail "the test's traffic is not below the budget"
expect_strip running "$fee_below" brake-below-budget
[ "$(deactivations)" = 0 ] || fail "braked below the budget: $(cat "$NM_LOG")"

past=100
e2e_send_udp "$past" "$payload"
fee_past=$((500 + $(bytes_of $((below + past))) / 4096))
((fee_past >= BUDGET)) || fail "the test's traffic does not reach the budget"
wait_until 30 "[ \"\$(deactivations)\" = 1 ]" || fail "no deactivation at the budget: $(cat "$NM_LOG")"
grep -qx "deactivate $NM_PREFIX/ActiveConnection/3" "$NM_LOG" ||
    fail "another connection was deactivated: $(cat "$NM_LOG")"
# The program's first box takes a while to build on a loaded machine: the
# strip is read once it stands.
wait_until 30 '[ -n "$(windows_named gavelstrand)" ]' || fail "no box about the brake"
box=$(windows_named gavelstrand | head -n1)
expect_strip running "$fee_past" brake-past-budget
grep -q "^gavelstrand: 이번 기간 요금 ${fee_past}원이 예산 ${BUDGET}원에 닿아 $VETH_APP (test wired)의 연결을 끊었습니다." \
    "$E2E_TMP/program.log" || fail "stderr does not say what the brake did: $(cat "$E2E_TMP/program.log")"
grep -qx 'brake_applied=1' "$STATE_DIR/state" || fail "state: $(cat "$STATE_DIR/state")"
log "the brake cut the connection once, box $box"

# Counting goes on under the box; no second cut.
more=100
e2e_send_udp "$more" "$payload"
fee_more=$((500 + $(bytes_of $((below + past + more))) / 4096))
expect_strip running "$fee_more" brake-counts-on
[ "$(deactivations)" = 1 ] || fail "braked twice: $(cat "$NM_LOG")"

# "다시 연결": the button after OK.
x xdotool windowfocus --sync "$box" || fail "cannot focus the box"
close_with_keys "$box" Tab space
wait_until 20 "grep -qx 'activate $NM_PREFIX/Settings/5 $NM_PREFIX/Devices/7 /' '$NM_LOG'" ||
    fail "the connection was not activated again: $(cat "$NM_LOG")"
wait_until 10 "grep -qx 'brake_lifted=1' '$STATE_DIR/state'" ||
    fail "the lifted brake is not kept: $(cat "$STATE_DIR/state")"
e2e_send_udp "$more" "$payload"
fee_after=$((500 + $(bytes_of $((below + past + 2 * more))) / 4096))
expect_strip running "$fee_after" brake-lifted-counts-on
[ "$(deactivations)" = 1 ] || fail "braked after the reconnection: $(cat "$NM_LOG")"
[ "$(grep -c '^activate ' "$NM_LOG")" = 1 ] || fail "activated more than once: $(cat "$NM_LOG")"
log "다시 연결 activated the connection; no brake for the rest of the period"
end_program
# Asked once the program has ended: the fee the strip showed; the totals are
# the bytes sent, all on this day; the day added the charged hours' units alone.
usage_json "$E2E_TMP/ended.json"
check_usage "$E2E_TMP/ended.json" "
sent = $(bytes_of $((free_count + below + past + 2 * more)))
charged_units = $(bytes_of $((below + past + 2 * more))) // 4096
assert report['fee'] == $fee_after, (report['fee'], $fee_after)
assert (report['bytes_down'], report['bytes_up']) == (sent, 0), (report, sent)
assert (days['2026-12-10']['bytes_down'], days['2026-12-10']['bytes_up']) == (sent, 0), days
assert days['2026-12-10']['fee'] == charged_units, (days['2026-12-10'], charged_units)"
log "--usage --json: fee $fee_after as the strip showed, the bytes sent, the free hours uncharged"
kill "$FAKE_PID"
wait "$FAKE_PID" 2>/dev/null

# 3. A NetworkManager that never answers: nothing waits for it.
write_files
rm -f "$USAGE" "$HISTORY"
start_fake silent
start_at "2026-12-10 04:00:00"
e2e_send_udp $((below + past)) "$payload"
expect_strip running "$fee_past" brake-silent-past-budget
wait_until 20 "grep -qx 'call GetDeviceByIpIface $VETH_APP' '$NM_LOG'" ||
    fail "the brake did not ask the silent fake: $(cat "$NM_LOG")"
e2e_send_udp "$more" "$payload"
expect_strip running "$fee_more" brake-silent-counts-on
wait_until 60 "grep -q '^gavelstrand: 이번 기간 요금 ${fee_past}원이 예산 ${BUDGET}원에 닿았지만 연결을 끊지 못했습니다: NetworkManager가 답하지 않습니다.' '$E2E_TMP/program.log'" ||
    fail "no message about the silent NetworkManager: $(cat "$E2E_TMP/program.log")"
wait_until 30 '[ -n "$(windows_named gavelstrand)" ]' || fail "no box about the silent NetworkManager"
program_alive || fail "the program ended"
e2e_send_udp "$more" "$payload"
expect_strip running "$fee_after" brake-silent-after-timeout
log "PASS"
