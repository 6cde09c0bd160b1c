#!/usr/bin/env bash
# End to end under wine: the real gavelstrand.exe, started in a network
# namespace before the interface it will measure exists, follows the
# connection: when the link appears it counts on it, and 100 UDP datagrams of
# 1,000 bytes are counted exactly (the kernel's counters of the same run say
# how many IP bytes crossed); the link taken away and brought back is
# followed again and counted exactly again. At the end of the session the
# usage record (usage.tsv) holds both bursts, byte for byte and packet for
# packet.
#   e2e_follows_link.sh WINE_RUN PROGRAM STATE_FIXTURE
# Needs root (namespaces), ip and python3; skipped (77) without them.
set -u
run="$1"
program="$2"
fixture="$3"

tag="gf$$"
ns_app="${tag}app"
ns_peer="${tag}peer"
app_addr=10.199.79.1
peer_addr=10.199.79.2
deadline=$((SECONDS + 200))

log() { printf '[%s] %s\n' "$(date +%T)" "$*" >&2; }
fail() {
    log "FAIL: $*"
    [ -n "${data:-}" ] && log "the program's log: $(cat "$data/gavelstrand.log" 2>/dev/null)"
    exit 1
}
[ "$(id -u)" -eq 0 ] || { log "SKIP: needs root for network namespaces"; exit 77; }
command -v ip >/dev/null || { log "SKIP: needs ip (iproute2)"; exit 77; }
command -v python3 >/dev/null || { log "SKIP: needs python3"; exit 77; }

. "$(dirname "$0")/e2e_win_common.sh"
trap stop_wine_and_namespaces EXIT

# Two namespaces, nothing joining them yet. Links made later carry no IPv6
# (no neighbour discovery) and get fixed neighbour entries (no ARP): only the
# test's datagrams cross them.
ip netns add "$ns_app" && ip netns add "$ns_peer" || fail "cannot make namespaces"
for ns in "$ns_app" "$ns_peer"; do
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 \
        net.ipv6.conf.default.disable_ipv6=1 || fail "cannot switch IPv6 off in $ns"
done

# The measured link: a veth pair between the namespaces, up, addressed.
make_link() {
    ip link add "${tag}a" netns "$ns_app" type veth peer name "${tag}b" netns "$ns_peer" ||
        fail "cannot make the veth pair"
    in_app ip addr add "$app_addr/24" dev "${tag}a"
    in_peer ip addr add "$peer_addr/24" dev "${tag}b"
    in_app ip link set "${tag}a" up
    in_peer ip link set "${tag}b" up
    local mac_a mac_b
    mac_a=$(in_app cat "/sys/class/net/${tag}a/address")
    mac_b=$(in_peer cat "/sys/class/net/${tag}b/address")
    in_app ip neigh replace "$peer_addr" lladdr "$mac_b" dev "${tag}a" nud permanent
    in_peer ip neigh replace "$app_addr" lladdr "$mac_a" dev "${tag}b" nud permanent
}

start_wine_in_app
# A Running measurement: the Linux build's state file.
cp "$fixture" "$data/state"
start_bytes=$((123456 * 4096 + 321))

lines() {
    local n
    n=$(grep -c -F "$1" "$data/gavelstrand.log" 2>/dev/null)
    echo "${n:-0}"
}
# Waits until the log holds at least $2 lines with $1.
wait_log() {
    until [ "$(lines "$1")" -ge "$2" ]; do
        [ $SECONDS -lt $deadline ] || fail "the log never said \"$1\" ($2 times)"
        sleep 0.2
    done
}
counting="capture: counting on \"${tag}a\""

in_app "$run" "$program" </dev/null >/dev/null 2>&1 &
waiting="capture: waiting for a network interface; nothing is counted meanwhile"
wait_log "Unable to obtain selected network adapter!" 1
wait_log "$waiting" 1
[ "$(lines "capture: counting on")" -eq 0 ] || fail "counting before there is a link"
log "started without a link: the program waits"

value() { sed -n "s/^$1=//p" "$data/state"; }
# 100 datagrams of 1,000 bytes to a sink on the peer; the kernel's counters
# of the link must have seen 100 x (20 + 8 + 1000) IP bytes and nothing else,
# and the program's count (the state file) must grow by exactly that.
expected=$start_bytes
send_and_check() {
    local counted
    send_udp_burst "${tag}a"
    [ "$sent" -eq 102800 ] || fail "the kernel counted $sent IP bytes on the link, not 102800"
    expected=$((expected + sent))
    while :; do
        counted=$(($(value units) * 4096 + $(value carry)))
        [ "$counted" -eq "$expected" ] && break
        [ $SECONDS -lt $deadline ] ||
            fail "counted $((counted - start_bytes)) bytes in all, expected $((expected - start_bytes))"
        sleep 0.5
    done
    [ "$(value run_state)" = 1 ] || fail "no longer running"
}

# The link appears: the program counts on it.
t0=$SECONDS
make_link
wait_log "$counting" 1
log "counting on ${tag}a $((SECONDS - t0)) s after the link came up"
send_and_check
log "counted the first burst exactly"

# The link goes away (a modem hanging up) and comes back.
in_app ip link del "${tag}a" || fail "cannot take the link away"
wait_log "$waiting" 2
log "the program saw the link go"
t0=$SECONDS
make_link
wait_log "$counting" 2
log "counting on ${tag}a again $((SECONDS - t0)) s after it came back"
send_and_check
log "counted the second burst exactly"
# Said once at the start, not again while it waited for the link.
[ "$(lines "Unable to obtain selected network adapter!")" -eq 1 ] ||
    fail "\"Unable to obtain selected network adapter!\" said more than once"

# The end of the session saves the usage record: both bursts, 200 datagrams
# (the counters' packets) and 205,600 IP bytes, all charged.
in_app "$run" wineboot --end-session </dev/null >/dev/null 2>&1
until [ -f "$data/usage.tsv" ] &&
    python3 - "$data/usage.tsv" "$((expected - start_bytes))" <<'PY'
import sys
rows = [l.split("\t") for l in open(sys.argv[1]).read().split("\n")[1:]]
rows = [r for r in rows if len(r) == 6]  # hours and days, not the alert line
down, up, ddown, dup, charged = (sum(int(r[i]) for r in rows) for i in range(1, 6))
sys.exit(0 if (down + up, ddown + dup, charged) == (int(sys.argv[2]), 200, int(sys.argv[2])) else 1)
PY
do
    [ $SECONDS -lt $deadline ] || fail "usage.tsv does not hold both bursts: $(cat "$data/usage.tsv" 2>/dev/null)"
    sleep 0.5
done
log "usage.tsv: $(tr '\t\n' ' |' <"$data/usage.tsv")"
echo "1 passed, 0 failed"
