#!/usr/bin/env bash
# Compares, on the same traffic in one run, no capture, the program's capture
# on each backend (in-kernel counter, receive ring) and tcpdump -w /dev/null.
# The traffic goes through a veth pair between two network namespaces made
# (and removed) here. Needs root (namespaces, tcpdump, setcap), but the
# program's own captures run as installed: a copy with the package's file
# capabilities (cap_net_raw,cap_bpf) started as an ordinary user (uid 65534),
# in a folder only root can change. The machine may be shared and its speed
# drifts: every capture is measured against a run without one just before it.
# The kernel program's own run time per packet comes from the kernel's BPF
# statistics (kernel.bpf_stats_enabled, switched on only for those runs).
# Usage: bench/capture-bench.sh [build-dir]   (default: build)
set -euo pipefail

BUILD=$(cd "${1:-$(dirname "$0")/../build}" && pwd)
BENCH=$BUILD/bench/gavel_capture_bench
SEND=$BUILD/bench/gavel_traffic_sender
# With the tests configured, the sender is built among them.
[[ -x $SEND ]] || SEND=$BUILD/tests/capture/gavel_traffic_sender
RUNS=${RUNS:-7}
# The captures compared (kernel-noflows: the in-kernel counter without its
# flow table); the last tables need kernel, ring and tcpdump.
CAPTURES=${CAPTURES:-floor kernel kernel-noflows ring tcpdump}
[[ $(id -u) == 0 ]] || { echo "run as root (namespaces, tcpdump)" >&2; exit 1; }
[[ -x $BENCH && -x $SEND ]] || { echo "build gavel_capture_bench and gavel_traffic_sender in $BUILD first" >&2; exit 1; }

A=gvbenchA$$ B=gvbenchB$$ VA=gvbA$$ VB=gvbB$$
WORK=$(mktemp -d)
PIDS=()
STATS_BEFORE=$(cat /proc/sys/kernel/bpf_stats_enabled)
cleanup() {
    for p in "${PIDS[@]}"; do kill -CONT "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    ip netns del "$A" 2>/dev/null || true
    ip netns del "$B" 2>/dev/null || true
    sysctl -qw kernel.bpf_stats_enabled="$STATS_BEFORE"
    rm -rf "$WORK"
}
trap cleanup EXIT

# The program as installed: its own copy with the package's file capabilities
# in a folder only root can change, run as nobody with nothing inherited.
chmod 755 "$WORK"
cp "$BENCH" "$WORK/gavel_capture_bench"
setcap cap_net_raw,cap_bpf+ep "$WORK/gavel_capture_bench"
AS_USER=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --)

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
sleep 0.5

cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }
field() { tr ' ' '\n' <<<"$1" | awk -F= -v k="$2" '$1 == k {print $2}'; }
switches() { awk '/ctxt_switches/ {s += $2} END {print s}' "/proc/$1/status"; }

# Kernel memory the capture holds: the ring mapped from its socket, and the
# locked memory of its BPF maps and programs.
pinned_kb() {
    local pid=$1 ring bpf
    ring=$(awk '/^[0-9a-f]+-[0-9a-f]+ .*socket:/ {s = 1; next} /^[0-9a-f]+-[0-9a-f]+ / {s = 0} s && /^Rss:/ {t += $2} END {print t * 1024}' "/proc/$pid/smaps")
    bpf=$(cat /proc/"$pid"/fdinfo/* 2>/dev/null | awk '/^memlock:/ {t += $2} END {print t + 0}')
    awk -v b=$((ring + bpf)) 'BEGIN {printf "%.1f", b / 1024}'
}
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

# The sender runs on one core and every capture on the other, so the receive
# work each send sets off (the softirq, done in the sender's own context or by
# that core's ksoftirqd) is charged where it is measured, run after run.
SEND_CPU=$(( $(nproc) > 1 ? 1 : 0 ))
KSOFTIRQD=$(pgrep -x "ksoftirqd/$SEND_CPU" || true)
ksoftirqd_ns() { if [[ -n $KSOFTIRQD ]]; then cpu_ns "$KSOFTIRQD"; else echo 0; fi; }

# Which end the capture watches: down = the receiver's interface (A), up = the
# sender's (B), where outgoing packets are copied to every tap.
SIDE=down
side_ns() { [[ $SIDE == down ]] && echo "$A" || echo "$B"; }
side_if() { [[ $SIDE == down ]] && echo "$VA" || echo "$VB"; }

# start_capture none|floor|kernel|ring|tcpdump: sets CPID (0 for none) and OUT.
start_capture() {
    CAP=$1; CPID=0; OUT=$WORK/$CAP.out
    : >"$OUT"
    case $CAP in
    none) return ;;
    tcpdump) ip netns exec "$(side_ns)" taskset -c 0 tcpdump -i "$(side_if)" -w /dev/null 2>"$OUT" & CPID=$! ;;
    *) ip netns exec "$(side_ns)" taskset -c 0 "${AS_USER[@]}" "$WORK/gavel_capture_bench" "$CAP" >"$OUT" 2>&1 & CPID=$! ;;
    esac
    PIDS+=("$CPID")
    for _ in $(seq 100); do grep -qE "^ready|listening" "$OUT" && break; sleep 0.05; done
    # The in-kernel counter must count what is measured as the kernel's.
    if [[ $CAP == kernel* ]] && ! grep -q "^ready backend=kernel" "$OUT"; then
        echo "the in-kernel counter did not load as uid 65534:" >&2; cat "$OUT" >&2; exit 1
    fi
    PROGRAM=$(sed -n 's/^ready backend=kernel program=//p' "$OUT")
    sleep 0.3
}

# The kernel's run time and run count of the program: "ns count".
program_stats() {
    "$BENCH" program-stats "$PROGRAM" | tr ' =' '\n\n' | awk 'NR == 2 || NR == 4' | paste -sd' '
}

snapshot() { # the program's newest snapshot line
    local n; n=$(grep -c datagrams= "$OUT" || true)
    kill -USR1 "$CPID"
    for _ in $(seq 100); do [[ $(grep -c datagrams= "$OUT" || true) -gt $n ]] && break; sleep 0.05; done
    grep datagrams= "$OUT" | tail -1
}

stop_capture() {
    [[ $CPID == 0 ]] && return
    kill -INT "$CPID"; wait "$CPID" 2>/dev/null || true
}

# send size count rate: sets SENT and SENDER_NS from the sender's own report.
send() {
    local args=(udp 10.199.0.1 9 "$1" "$2"); [[ $3 != 0 ]] && args+=("$3")
    ip netns exec "$B" taskset -c "$SEND_CPU" "$SEND" "${args[@]}" >"$WORK/sent"
    read -r _ SENT _ _ _ SENDER_NS <"$WORK/sent"
}

# One measured run: prints "cost-ns-per-datagram counted-ok".
measure() { # capture size count
    start_capture "$1"
    local before="" c0=0 c1=0
    [[ $1 == kernel* || $1 == ring ]] && before=$(snapshot)
    [[ $CPID != 0 ]] && c0=$(cpu_ns "$CPID")
    local k0; k0=$(ksoftirqd_ns)
    send "$2" "$3" 0
    sleep 0.3
    [[ $CPID != 0 ]] && c1=$(cpu_ns "$CPID")
    local k1; k1=$(ksoftirqd_ns)
    local ok=-
    if [[ -n $before ]]; then
        local after; after=$(snapshot)
        [[ $(( $(field "$after" datagrams) - $(field "$before" datagrams) )) == "$SENT" &&
           $(( $(field "$after" bytes) - $(field "$before" bytes) )) == $((SENT * $2)) ]] && ok=exact || ok=short
    fi
    stop_capture
    if [[ $1 == tcpdump ]]; then
        local dropped; dropped=$(awk '/dropped by kernel/ {print $1}' "$OUT")
        [[ $dropped == 0 ]] && ok=complete || ok="dropped:$dropped"
    fi
    echo $(( (SENDER_NS + k1 - k0 + c1 - c0) / SENT )) "$ok"
}

start_capture kernel
echo "Backend that counted, the program started as uid 65534 with" \
    "$(getcap "$WORK/gavel_capture_bench" | awk '{print $NF}'):" \
    "$(sed -n 's/^ready backend=\([a-z]*\).*/\1/p' "$OUT")" \
    "(areas mapped from its socket: $(grep -c 'socket:' "/proc/$CPID/maps" || true);" \
    "refusal lines: $(grep -c 'cannot be loaded' "$OUT" || true))"
stop_capture
echo
echo "CPU per datagram: the sender's CPU, its core's ksoftirqd (together the kernel's"
echo "work on the veth, including any copy into a capture buffer) and the capturing"
echo "process's CPU. Each capture's run follows a run with no capture on the same"
echo "traffic; extra = the median over $RUNS such pairs of the difference (the machine's"
echo "speed drifts between minutes, hardly between neighbouring runs). floor = a packet"
echo "socket whose filter keeps nothing: the kernel's own price for any tap."
echo "down = captured where the datagrams arrive, up = where they leave."
echo "Counts: exact = every datagram and byte; complete = tcpdump lost none."
echo "prog ns = the kernel program's own run time per packet it ran on, from the"
echo "kernel's BPF statistics in one more run with them switched on (they add two"
echo "clock reads per packet, which on a virtual machine can cost more than the"
echo "program); test ns = the same program, loaded by the copy as uid 65534, run a"
echo "million times on one received datagram of that size (BPF_PROG_TEST_RUN)."
echo "nofl+ = the in-kernel counter loaded without its flow table; flows = kernel+"
echo "less nofl+, the flow table's price per datagram in this run."
printf '%-16s %7s | %6s | %7s %6s %6s %7s %6s | %6s %6s | %7s %6s %6s | %8s %8s\n' \
    traffic "none ns" floor+ kernel+ "x tcpd" count "prog ns" "test ns" nofl+ flows ring+ "x tcpd" count tcpdump+ count
median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n | awk '{v[NR] = $1} END {print (NR ? v[int((NR + 1) / 2)] : "-")}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b != "-" && b > 0) printf "%.2f", a / b; else print "-" }'; }
for size in 28 1500; do
    count=$(( size == 28 ? 200000 : 100000 ))
    for SIDE in down up; do
        declare -A extra=() note=()
        nones=""
        for _ in $(seq "$RUNS"); do
            for cap in $CAPTURES; do
                read -r base _ < <(measure none "$size" "$count")
                read -r ns ok < <(measure "$cap" "$size" "$count")
                nones+=" $base"
                extra[$cap]="${extra[$cap]:-} $((ns - base))"
                [[ ${note[$cap]:-exact} != exact && ${note[$cap]:-} != complete ]] || note[$cap]=$ok
                [[ $ok == exact || $ok == complete || $ok == - ]] || note[$cap]=$ok
            done
        done
        f=$(median "${extra[floor]:-}") k=$(median "${extra[kernel]:-}")
        n=$(median "${extra[kernel-noflows]:-}")
        r=$(median "${extra[ring]:-}") t=$(median "${extra[tcpdump]:-}")
        flowcost=-; [[ $k != - && $n != - ]] && flowcost=$((k - n))
        sysctl -qw kernel.bpf_stats_enabled=1
        start_capture kernel
        read -r t0 n0 < <(program_stats)
        send "$size" "$count" 0
        sleep 0.3
        read -r t1 n1 < <(program_stats)
        stop_capture
        sysctl -qw kernel.bpf_stats_enabled="$STATS_BEFORE"
        prog=$(awk -v t=$((t1 - t0)) -v n=$((n1 - n0)) 'BEGIN { if (n > 0) printf "%.1f", t / n; else print "-" }')
        testns=$("${AS_USER[@]}" "$WORK/gavel_capture_bench" program-run "$size" | sed -n 's/^program_ns=\([0-9]*\).*/\1/p')
        printf '%-16s %7s | %6s | %7s %6s %6s %7s %6s | %6s %6s | %7s %6s %6s | %8s %8s\n' "$size B $SIDE" \
            "$(median "$nones")" "$f" "$k" "$(ratio "$k" "$t")" "${note[kernel]:--}" "$prog" "${testns:--}" \
            "$n" "$flowcost" "$r" "$(ratio "$r" "$t")" "${note[ring]:--}" "$t" "${note[tcpdump]:--}"
        unset extra note
    done
done
SIDE=down

echo
echo "The program's own time per packet with the flow table and without it (loaded with"
echo "the flow table left out), BPF_PROG_TEST_RUN, a million runs on one received UDP"
echo "datagram, the best of five, paired: each size run $RUNS times alternately; median ns."
echo "1 flow: every datagram of one flow; 2, 8 and 16 flows: the datagrams take turns among"
echo "that many flows (their source ports differ), so no run of one flow flatters it; with"
echo "16, two flows share each of the 8 slots: every datagram hands a run over (the worst case)."
echo "As root (with CAP_PERFMON: no speculation barriers) and as uid 65534 with"
echo "cap_net_raw,cap_bpf (as installed). Pinned: the kernel's memlock of each map."
printf '%-8s %-8s %9s %9s %9s %9s %9s %7s %7s %7s %7s\n' size user "no flows" "1 flow" "2 flows" "8 flows" "16 flows" "+ns 1" "+ns 2" "+ns 8" "+ns 16"
program_ns() { "$@" | sed -n 's/^program_ns=\([0-9]*\).*/\1/p'; }
for size in 28 1500; do
    for who in root user; do
        runner=(); [[ $who == user ]] && runner=("${AS_USER[@]}")
        without="" one="" two="" eight="" sixteen=""
        for _ in $(seq "$RUNS"); do
            without+=" $(program_ns "${runner[@]}" "$WORK/gavel_capture_bench" program-run "$size" no-flows)"
            one+=" $(program_ns "${runner[@]}" "$WORK/gavel_capture_bench" program-run "$size")"
            two+=" $(program_ns "${runner[@]}" "$WORK/gavel_capture_bench" program-run "$size" 2)"
            eight+=" $(program_ns "${runner[@]}" "$WORK/gavel_capture_bench" program-run "$size" 8)"
            sixteen+=" $(program_ns "${runner[@]}" "$WORK/gavel_capture_bench" program-run "$size" 16)"
        done
        a=$(median "$without") b=$(median "$one") c=$(median "$two") d=$(median "$eight")
        e=$(median "$sixteen")
        printf '%-8s %-8s %9d %9d %9d %9d %9d %7d %7d %7d %7d\n' "$size B" "$who" "$a" "$b" "$c" \
            "$d" "$e" $((b - a)) $((c - a)) $((d - a)) $((e - a))
    done
done
"${AS_USER[@]}" "$WORK/gavel_capture_bench" program-run 28 |
    awk '{for (i = 2; i <= NF; ++i) {split($i, f, "="); v[f[1]] = f[2]}}
         END {printf "flow table: %d flows, %.1f kB pinned with its slots; totals: %.1f kB pinned (on %d possible CPUs)\n",
              v["flows"], v["flows_pinned"] / 1024, v["counters_pinned"] / 1024, '"$(nproc --all)"'}'

[[ " $CAPTURES " == *" kernel "*" ring "*" tcpdump "* ]] || exit 0

echo
echo "Kernel memory pinned, resident size, wake-ups in 3 s idle and in 1 s of 10,000 datagrams/s:"
printf '%-8s %10s %9s %11s %14s %14s\n' capture "pinned kB" "RSS kB" "idle wakes" "traffic wakes" "notifications"
for cap in kernel ring tcpdump; do
    start_capture "$cap"
    pinned=$(pinned_kb "$CPID") rss=$(rss_kb "$CPID")
    s0=$(switches "$CPID"); sleep 3; s1=$(switches "$CPID")
    n0=0; n1=0
    [[ $cap != tcpdump ]] && n0=$(field "$(snapshot)" wakeups)
    s2=$(switches "$CPID")
    send 28 10000 10000
    s3=$(switches "$CPID")
    [[ $cap != tcpdump ]] && n1=$(field "$(snapshot)" wakeups)
    stop_capture
    printf '%-8s %10s %9d %11d %14d %14s\n' "$cap" "$pinned" "$rss" $((s1 - s0)) $((s3 - s2)) \
        "$([[ $cap == tcpdump ]] && echo - || echo $((n1 - n0)))"
done

echo
echo "A 3 s SIGSTOP of the program during a full-rate flood of 1500-byte datagrams:"
printf '%-8s %9s %9s %9s %12s %12s\n' capture sent counted lost "units sent" "units count"
for cap in kernel ring; do
    start_capture "$cap"
    before=$(snapshot)
    ip netns exec "$B" "$SEND" udp 10.199.0.1 9 1500 2000000 >"$WORK/sent" & spid=$!
    sleep 0.2; kill -STOP "$CPID"; sleep 3; kill -CONT "$CPID"
    wait $spid
    sleep 0.5
    after=$(snapshot)
    stop_capture
    read -r _ sent bytes _ <"$WORK/sent"
    dg=$(( $(field "$after" datagrams) - $(field "$before" datagrams) ))
    db=$(( $(field "$after" bytes) - $(field "$before" bytes) ))
    printf '%-8s %9d %9d %9d %12d %12d\n' "$cap" "$sent" "$dg" $((sent - dg)) $((bytes / 4096)) $((db / 4096))
done
