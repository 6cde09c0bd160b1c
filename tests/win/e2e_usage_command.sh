#!/usr/bin/env bash
# End to end under wine: `gavelstrand.exe --usage [--json]`, the GUI program
# writing to the standard output it was given, read from a file and from a
# pipe.
# 1. A copy running that has counted traffic not yet in usage.tsv (written at
#    the end of an hour or at a command, not at the 10-second saves): asked
#    first, it writes its records, and the report holds exactly the IP bytes
#    the kernel counted on the link, under "이 컴퓨터" (the interface counters).
# 2. That copy stopped (SIGSTOP): the report says on stderr that it did not
#    answer and reports the files as they are.
# 3. No copy running: the kept files (settings, a stopped measurement, the
#    usage by the hour and by application, with rows before the period that
#    must not count) give exactly the figures worked out here, and the files
#    are left as they were. (Last: in a fresh prefix whose first programs
#    were these short runs, wine then refused the meter's strip window,
#    "invalid window handle"; the meter runs first here.)
#   e2e_usage_command.sh WINE_RUN PROGRAM READER STATE_FIXTURE
# Needs root (namespaces), ip, Xvfb and xdotool; skipped (77) without them.
source "$(dirname "$0")/wine_e2e_common.sh"
need_root
need_tools python3
make_namespaces
make_link
start_display
make_wine_prefix

day() { date -d "$1 days" +%F; }
today=$(day 0)
mib=1048576

# The report of the program's files: $1 json or table, $2 file or pipe. Its
# standard output goes to $workdir/out, its standard error to $workdir/err;
# the exit status is the program's.
report() {
    local args=(--usage)
    [ "$1" = json ] && args+=(--json)
    if [ "$2" = pipe ]; then
        set -o pipefail
        in_app timeout 120 "$run" "$program" "${args[@]}" </dev/null 2>"$workdir/err" |
            cat >"$workdir/out"
        local status=$?
        set +o pipefail
        return $status
    fi
    in_app timeout 120 "$run" "$program" "${args[@]}" </dev/null >"$workdir/out" 2>"$workdir/err"
}
# The JSON report, by file and by pipe, is exactly $1 plus a line end.
reports_exactly() {
    local how
    for how in file pipe; do
        report json "$how" || fail "--usage --json to a $how: status $? $(cat "$workdir/err")"
        printf '%s\n' "$1" | cmp -s - "$workdir/out" ||
            fail "--usage --json to a $how said: $(cat "$workdir/out")
expected: $1
stderr: $(cat "$workdir/err")"
        log "--usage --json to a $how: as expected"
    done
}

log "1. a copy running with counts not yet kept"
cat >"$data/state" <<STATE || fail "cannot place the state file"
gavelstrand-state 1
run_state=1
units=0
carry=0
period_start=$today
last_period_fee=0
alert_nearly=0
alert_used=0
alert_multiple=0
end
STATE
# Under load wine may not have its desktop ready in time for the first
# window of the prefix: the meter then says it could not make its strip and
# ends, and is started again (this run is about the report, not about wine).
refused="start: the strip window could not be made"
strip_or_refusal() {
    logged "$refused" 1 || x search --onlyvisible --name '^Gavelstrand$' >/dev/null 2>&1
}
for attempt in 1 2 3; do
    start_program
    await strip_or_refusal || fail "neither a strip window nor a refusal"
    logged "$refused" 1 || break
    log "attempt $attempt: $(grep -F "$refused" "$data/gavelstrand.log")"
    await process_gone "$program_pid" || fail "the meter did not end after its refusal"
    rm -f "$data/gavelstrand.log"
done
before=$(kernel_ip_bytes)
await_counting 1
await_alert_boxes
strip_window >/dev/null
send_datagrams 100 1000
sent=$(($(kernel_ip_bytes) - before))
# 100 x (20 + 8 + 1000) IP bytes, all sent from the program's side.
[ "$sent" -eq 102800 ] || fail "the kernel counted $sent IP bytes on the link, not 102800"
# 102,800 bytes are 25 whole units of 4,096 bytes at 1원.
expected='{"period_start":"'$today'","period_end":null,"bytes_down":0,"bytes_up":102800,'
expected+='"units":25,"fee":25,"projected_fee":null,'
expected+='"apps":[{"name":"이 컴퓨터","bytes_down":0,"bytes_up":102800,"fee":25}],'
expected+='"days":[{"date":"'$today'","bytes_down":0,"bytes_up":102800,"fee":25}]}'
reports_exactly "$expected"
grep -q 'did not answer' "$workdir/err" && fail "the running copy was said not to answer"
process_gone "$program_pid" && fail "the running copy ended"

log "2. the running copy stopped: said, and the files as they are"
pids=$(program_pids)
[ -n "$pids" ] || fail "no process of the running copy"
# shellcheck disable=SC2086
kill -STOP $pids
report json file
status=$?
# shellcheck disable=SC2086
kill -CONT $pids
[ "$status" = 0 ] || fail "--usage --json with a copy not answering: status $status"
grep -q 'gavelstrand: the running copy did not answer' "$workdir/err" ||
    fail "not said that the copy did not answer: $(cat "$workdir/err")"
printf '%s\n' "$expected" | cmp -s - "$workdir/out" ||
    fail "--usage --json with a copy not answering said: $(cat "$workdir/out")"
log "said: $(cat "$workdir/err")"
log "3. no copy running: the kept files"
# The copy ended (killed: nothing of it answers or holds the marker).
# shellcheck disable=SC2086
kill -KILL $pids
for pid in $pids; do
    await process_gone "$pid" || fail "the running copy did not end"
done
rm -f "$data/usage.tsv" "$data/apps.tsv" "$data/gavelstrand.log"
d2=$(day -2) d1=$(day -1) old=$(day -5)
cat >"$data/state" <<STATE || fail "cannot place the state file"
gavelstrand-state 1
run_state=3
units=1792
carry=0
period_start=$d2
last_period_fee=0
alert_nearly=0
alert_used=0
alert_multiple=0
end
STATE
# Charged bytes of 4, 2 and 1 MiB: 1,024, 512 and 256 units at 1원, the count.
{
    printf 'gavelstrand-usage 1\n'
    printf '%s 10\t%d\t%d\t40\t30\t%d\n' "$old" $((9 * mib)) $((9 * mib)) $((9 * mib))
    printf '%s 10\t%d\t%d\t40\t30\t%d\n' "$d2" $((3 * mib)) $((1 * mib)) $((4 * mib))
    printf '%s 20\t%d\t%d\t50\t90\t%d\n' "$d1" $((1 * mib)) $((1 * mib)) $((2 * mib))
    printf '%s 00\t%d\t%d\t20\t10\t%d\n' "$today" $((mib / 2)) $((mib / 2)) $((1 * mib))
} >"$data/usage.tsv" || fail "cannot place the usage record"
# 7 MiB charged in the period: 4/7, 2/7 and 1/7 of 1,792원.
{
    printf 'gavelstrand-apps 1\n'
    printf '%s\told.exe\t%d\t0\t5\t0\t%d\n' "$old" $((9 * mib)) $((9 * mib))
    printf '%s\t기타\t%d\t0\t40\t0\t%d\n' "$d2" $((4 * mib)) $((4 * mib))
    printf '%s\tfirefox.exe\t%d\t%d\t50\t90\t%d\n' "$d1" $((1 * mib)) $((1 * mib)) $((2 * mib))
    printf '%s\t이 컴퓨터\t%d\t%d\t20\t10\t%d\n' "$today" $((mib / 2)) $((mib / 2)) $((1 * mib))
} >"$data/apps.tsv" || fail "cannot place the usage by application"
files_before=$(cd "$data" && ls -l --time-style=+%s.%N . && md5sum state usage.tsv apps.tsv)

expected='{"period_start":"'$d2'","period_end":null,"bytes_down":4718592,"bytes_up":2621440,'
expected+='"units":1792,"fee":1792,"projected_fee":null,"apps":['
expected+='{"name":"기타","bytes_down":4194304,"bytes_up":0,"fee":1024},'
expected+='{"name":"firefox.exe","bytes_down":1048576,"bytes_up":1048576,"fee":512},'
expected+='{"name":"이 컴퓨터","bytes_down":524288,"bytes_up":524288,"fee":256}],"days":['
expected+='{"date":"'$d2'","bytes_down":3145728,"bytes_up":1048576,"fee":1024},'
expected+='{"date":"'$d1'","bytes_down":1048576,"bytes_up":1048576,"fee":512},'
expected+='{"date":"'$today'","bytes_down":524288,"bytes_up":524288,"fee":256}]}'
reports_exactly "$expected"
grep -q 'gavelstrand:' "$workdir/err" && fail "said without a running copy: $(cat "$workdir/err")"

report table pipe || fail "--usage: status $? $(cat "$workdir/err")"
grep -qx "기간: $d2 ~ (수동)" "$workdir/out" || fail "--usage said: $(cat "$workdir/out")"
grep -qx '요금: 1,792원' "$workdir/out" || fail "--usage said: $(cat "$workdir/out")"
grep -q '^firefox\.exe  *1,048,576  *1,048,576  *약 512원$' "$workdir/out" ||
    fail "--usage said: $(cat "$workdir/out")"
log "--usage: the table"

files_after=$(cd "$data" && ls -l --time-style=+%s.%N . && md5sum state usage.tsv apps.tsv)
[ "$files_before" = "$files_after" ] ||
    fail "the report changed the files: before [$files_before] after [$files_after]"

echo "1 passed, 0 failed"
