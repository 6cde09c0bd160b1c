#!/usr/bin/env bash
# Traffic by application as `gavelstrand --usage --json` reports it, over IPv4
# and IPv6. In the program's namespace: a receiver on a port of its own and a
# sender (both the traffic sender's executable), and a sender under another
# executable's name, all long-lived. Asked while the program runs, and again
# after it has ended, each application's bytes are exactly its own; a sender
# that ends before the program reads the capture and a flood of more distinct
# flows than the kernel's table holds go to "기타"; the rows add up to the
# period's totals, which are what the kernel counted on the link.
#
#   usage_by_app.sh <program> <expected-strip tool> <sender> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
E2E_DEADLINE_S=110
E2E_IPV6=1
source "$(dirname "$0")/e2e_common.sh"

e2e_require python3
[ -n "$SENDER" ] || skip "needs the compiled traffic sender"
e2e_begin
e2e_make_network
e2e_start_xvfb

# The sender under two more names: one long-lived, one that floods.
mkdir -p "$E2E_TMP/bin"
OTHER="$E2E_TMP/bin/gavel_other_sender"
FLOODER="$E2E_TMP/bin/gavel_flooder"
cp "$SENDER" "$OTHER"
cp "$SENDER" "$FLOODER"
SENDER_NAME=$(basename "$SENDER")

# The program's side runs as a user's processes do: without capabilities (the
# program, which gives up its own, may look into no process that holds more).
NO_CAPS=(setpriv --bounding-set=-all --inh-caps=-all --ambient-caps=-all --)

# A process that stays: started in the program's namespace, its first line
# awaited.
start_staying() {
    local out="$E2E_TMP/staying.$RANDOM"
    in_app "${NO_CAPS[@]}" "$@" >"$out" 2>&1 &
    E2E_PIDS+=($!)
    wait_until 10 "[ -s '$out' ]" || fail "$* did not start"
    grep -qE '^(ready|sent)' "$out" || fail "$*: $(cat "$out")"
}

# IP bytes and packets the kernel counted on the program's link: "rx tx"
# (frames less their Ethernet header; only IP crosses the link).
link_ip_bytes() {
    ip -n "$NS_APP" -j -s link show dev "$VETH_APP" | python3 -c '
import json, sys
s = json.load(sys.stdin)[0]["stats64"]
print(s["rx"]["bytes"] - 14 * s["rx"]["packets"], s["tx"]["bytes"] - 14 * s["tx"]["packets"])'
}

# The link's counts once they stay the same for a second: the peer's answers
# to the flood (ICMP "port unreachable", a few at most) have all come.
settled_link_ip_bytes() {
    local before after _
    before=$(link_ip_bytes)
    for _ in $(seq 30); do
        sleep 1
        after=$(link_ip_bytes)
        [ "$after" = "$before" ] && break
        before=$after
    done
    [ "$after" = "$before" ] || fail "the link did not settle"
    echo "$after"
}

usage_json() {
    local out=$1 status
    app_env timeout 30 "$PROGRAM" --usage --json >"$out" 2>"$out.err"
    status=$?
    [ "$status" -eq 0 ] || fail "--usage --json ended with $status: $(cat "$out.err")"
    log "--usage --json: $(cat "$out")"
}

# check <json file> <rx bytes> <tx bytes> <python checks of the rows>: the
# totals against the link, the rows adding up to them, then the checks
# (rows: application -> [down, up]).
check() {
    python3 - "$1" "$2" "$3" "$4" <<'EOF' || fail "the report of $1 is wrong"
import json, sys
report = json.load(open(sys.argv[1]))
rx, tx = int(sys.argv[2]), int(sys.argv[3])
keys = ["period_start", "period_end", "bytes_down", "bytes_up", "units", "fee",
        "projected_fee", "apps", "days"]
assert list(report) == keys, list(report)
assert (report["bytes_down"], report["bytes_up"]) == (rx, tx), \
    ("totals", report["bytes_down"], report["bytes_up"], "link", rx, tx)
rows = {a["name"]: [a["bytes_down"], a["bytes_up"]] for a in report["apps"]}
assert len(rows) == len(report["apps"]), report["apps"]
assert sum(r[0] for r in rows.values()) == rx and sum(r[1] for r in rows.values()) == tx, rows
assert sum(d["bytes_down"] for d in report["days"]) == rx, report["days"]
assert sum(d["bytes_up"] for d in report["days"]) == tx, report["days"]
exec(sys.argv[4])
print("rows", rows, file=sys.stderr)
EOF
}

: >"$E2E_TMP/peer-sink"
in_peer "$SENDER" sink "$SINK_PORT" >"$E2E_TMP/peer-sink" 2>&1 &
E2E_PIDS+=($!)
wait_until 10 "grep -q ready '$E2E_TMP/peer-sink'" || fail "the peer's sink did not start"

e2e_start_program
wait_capture_bound
read -r rx0 tx0 < <(link_ip_bytes)
point_at "$(strip_window)"
x xdotool click --repeat 2 --delay 100 1
expect_strip running 0 by-app-started

# The long-lived three: the receiver on port 7007, the sender over IPv6, the
# other sender over IPv4. Sizes are IP datagram sizes.
start_staying "$SENDER" sink 7007
start_staying "$SENDER" udp-stay "$PEER_ADDR6" "$SINK_PORT" 300 100
start_staying "$OTHER" udp-stay "$PEER_ADDR" "$SINK_PORT" 500 200
in_peer "$SENDER" udp "$APP_ADDR" 7007 400 150 >/dev/null || fail "the peer could not send"
in_peer "$SENDER" udp "$APP_ADDR6" 7007 400 150 >/dev/null || fail "the peer could not send"
read -r rx1 tx1 < <(link_ip_bytes)

# Asked while it runs, the program writes its records first.
usage_json "$E2E_TMP/running.json"
check "$E2E_TMP/running.json" $((rx1 - rx0)) $((tx1 - tx0)) "
assert rows == {'$SENDER_NAME': [2 * 150 * 400, 100 * 300],
                'gavel_other_sender': [0, 200 * 500]}, rows"

# While the program is stopped: a sender that ends at once, and a flood of
# 6,000 flows (the table holds 4,096 at most), each one datagram of 100 bytes.
kill -STOP "$PROGRAM_PID"
in_app "${NO_CAPS[@]}" "$SENDER" udp "$PEER_ADDR" "$SINK_PORT" 200 50 >/dev/null || fail "the brief sender failed"
start_staying "$FLOODER" udp-flows "$PEER_ADDR" 20000 100 6000 stay
kill -CONT "$PROGRAM_PID"
read -r rx2 tx2 < <(settled_link_ip_bytes)

# Ended while every long-lived process still runs: its last read names them.
kill -TERM "$PROGRAM_PID"
wait "$PROGRAM_PID"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with $status: $(tail -5 "$E2E_TMP/program.log")"
usage_json "$E2E_TMP/ended.json"
check "$E2E_TMP/ended.json" $((rx2 - rx0)) $((tx2 - tx0)) "
flooded = rows.get('gavel_flooder', [0, 0])[1]
rest = rows['기타']
assert rows['$SENDER_NAME'] == [2 * 150 * 400, 100 * 300], rows
assert rows['gavel_other_sender'] == [0, 200 * 500], rows
assert set(rows) <= {'$SENDER_NAME', 'gavel_other_sender', 'gavel_flooder', '기타'}, rows
# The brief sender and the flows the table could not hold: with the rest (as
# is what the peer answered the flood with, traffic of no socket).
assert rest[1] == 50 * 200 + 6000 * 100 - flooded, rows
assert flooded % 100 == 0 and flooded <= 4096 * 100, rows
assert rest[1] >= 50 * 200 + (6000 - 4096) * 100, rows"

log "PASS"
