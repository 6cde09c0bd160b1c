#!/usr/bin/env bash
# Measures the program's capture against tcpdump on the same traffic, sent
# through a veth pair between two network namespaces made (and removed) here.
# Needs root. Usage: bench/capture-bench.sh [build-dir]   (default: build)
set -euo pipefail

BUILD=$(cd "${1:-$(dirname "$0")/../build}" && pwd)
BENCH=$BUILD/bench/gavel_capture_bench
SEND=$BUILD/bench/gavel_traffic_sender
[[ $(id -u) == 0 ]] || { echo "run as root (namespaces, tcpdump)" >&2; exit 1; }
[[ -x $BENCH && -x $SEND ]] || { echo "build gavel_capture_bench and gavel_traffic_sender in $BUILD first" >&2; exit 1; }

A=gvbenchA$$ B=gvbenchB$$ VA=gvbA$$ VB=gvbB$$
WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill -CONT "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    ip netns del "$A" 2>/dev/null || true
    ip netns del "$B" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

ip netns add "$A"; ip netns add "$B"
ip link add "$VA" address 02:00:00:00:00:01 netns "$A" type veth peer name "$VB" address 02:00:00:00:00:02 netns "$B"
for n in "$A" "$B"; do
    ip netns exec "$n" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
    ip -n "$n" link set lo up
done
ip -n "$A" addr add 10.199.0.1/24 dev "$VA"; ip -n "$B" addr add 10.199.0.2/24 dev "$VB"
ip -n "$A" link set "$VA" up; ip -n "$B" link set "$VB" up
ip -n "$A" neigh replace 10.199.0.2 lladdr 02:00:00:00:00:02 dev "$VA" nud permanent
ip -n "$B" neigh replace 10.199.0.1 lladdr 02:00:00:00:00:01 dev "$VB" nud permanent
ip netns exec "$A" "$SEND" sink 9 >/dev/null & PIDS+=($!)

cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }
field() { tr ' ' '\n' <<<"$1" | awk -F= -v k="$2" '$1 == k {print $2}'; }

# Starts the program and tcpdump on the capture side; sets BPID, TPID, OUT, ERR.
start_both() {
    OUT=$WORK/bench.out; ERR=$WORK/tcpdump.err
    ip netns exec "$A" "$BENCH" >"$OUT" 2>&1 & BPID=$!; PIDS+=($BPID)
    ip netns exec "$A" tcpdump -i "$VA" -w /dev/null 2>"$ERR" & TPID=$!; PIDS+=($TPID)
    for _ in $(seq 50); do grep -q ready "$OUT" && grep -q listening "$ERR" && break; sleep 0.1; done
    # ip netns exec execs the program itself, so these are the measured processes.
    sleep 0.2
}

snapshot() { # prints the program's newest snapshot line
    local n; n=$(grep -c datagrams= "$OUT" || true)
    kill -USR1 "$BPID"
    for _ in $(seq 50); do [[ $(grep -c datagrams= "$OUT" || true) -gt $n ]] && break; sleep 0.05; done
    grep datagrams= "$OUT" | tail -1
}

stop_both() {
    kill -INT "$TPID"; wait "$TPID" 2>/dev/null || true
    kill -INT "$BPID"; wait "$BPID" 2>/dev/null || true
}

printf '%-28s %9s %11s | %9s %11s %6s %8s | %9s %6s %8s | %6s %7s\n' \
    case sent sent-bytes counted counted-bytes drops ns/dgram tcpdump drops ns/dgram ratio "%core"

run_case() { # name ip-size count rate(0 = full) stop-ms
    local name=$1 size=$2 count=$3 rate=$4 stop=$5
    start_both
    local before; before=$(snapshot)
    local b0 t0 w0; b0=$(cpu_ns "$BPID"); t0=$(cpu_ns "$TPID")
    local args=(udp 10.199.0.1 9 "$size" "$count"); [[ $rate != 0 ]] && args+=("$rate")
    ip netns exec "$B" "$SEND" "${args[@]}" >"$WORK/sent" & local spid=$!
    if [[ $stop != 0 ]]; then
        sleep 0.1; kill -STOP "$BPID"; sleep "$(awk -v m="$stop" 'BEGIN{print m/1000}')"; kill -CONT "$BPID"
    fi
    wait $spid
    sleep 0.5 # past the ring's block timeout
    local after; after=$(snapshot)
    local b1 t1; b1=$(cpu_ns "$BPID"); t1=$(cpu_ns "$TPID")
    stop_both
    read -r _ sent bytes secs _ <"$WORK/sent"
    local dg=$(( $(field "$after" datagrams) - $(field "$before" datagrams) ))
    local db=$(( $(field "$after" bytes) - $(field "$before" bytes) ))
    local drops=$(( $(field "$after" drops) - $(field "$before" drops) ))
    local tcap tdrop; tcap=$(awk '/packets captured/ {print $1}' "$ERR"); tdrop=$(awk '/dropped by kernel/ {print $1}' "$ERR")
    local bns=$(( (b1 - b0) / sent )) tns=$(( (t1 - t0) / sent ))
    local core; core=$(awk -v c=$((b1 - b0)) -v s="$secs" 'BEGIN{printf "%.2f", 100 * c / 1e9 / s}')
    local ratio; ratio=$(awk -v a=$bns -v b=$tns 'BEGIN{ if (b > 0) printf "%.2f", a / b; else print "-" }')
    printf '%-28s %9d %11d | %9d %11d %6d %8d | %9s %6s %8d | %6s %7s\n' \
        "$name" "$sent" "$bytes" "$dg" "$db" "$drops" "$bns" "$tcap" "$tdrop" "$tns" "$ratio" "$core"
}

run_case "28 B, full rate" 28 400000 0 0
run_case "1500 B, full rate" 1500 200000 0 0
run_case "28 B, 10,000/s" 28 30000 10000 0
run_case "1500 B, 10,000/s" 1500 30000 10000 0
run_case "28 B, full, SIGSTOP 500 ms" 28 400000 0 500

# Wake-ups with no traffic, and how long a lone datagram waits in the ring.
start_both
before=$(snapshot); sleep 3; after=$(snapshot)
echo "wake-ups in 3 s without traffic: $(( $(field "$after" wakeups) - $(field "$before" wakeups) ))"
worst=0
for _ in 1 2 3 4 5; do
    snapshot >/dev/null
    ip netns exec "$B" "$SEND" udp 10.199.0.1 9 28 1 >"$WORK/sent"
    sleep 0.4
    line=$(snapshot)
    read -r _ _ _ _ first <"$WORK/sent"
    lat=$(( ($(field "$line" first_ns) - first) / 1000000 ))
    (( lat > worst )) && worst=$lat
done
stop_both
echo "delay of a lone datagram until it is counted: at most $worst ms (5 tries)"
