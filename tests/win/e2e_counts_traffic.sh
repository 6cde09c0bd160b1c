#!/usr/bin/env bash
# End to end under wine: the real gavelstrand.exe, started in a network
# namespace of its own on a state file the Linux build wrote (a Running
# measurement), counts 100 UDP datagrams of 1,000 bytes through the interface
# counters exactly; a second copy exits at once and the first counts on.
#   e2e_counts_traffic.sh WINE_RUN PROGRAM STATE_FIXTURE
# Needs root (namespaces) and ip; skipped (77) without them.
set -u
run="$1"
program="$2"
fixture="$3"

tag="gw$$"
ns_app="${tag}app"
ns_peer="${tag}peer"
app_addr=10.199.78.1
peer_addr=10.199.78.2
deadline=$((SECONDS + 150))

log() { printf '[%s] %s\n' "$(date +%T)" "$*" >&2; }
fail() {
    log "FAIL: $*"
    exit 1
}
[ "$(id -u)" -eq 0 ] || { log "SKIP: needs root for network namespaces"; exit 77; }
command -v ip >/dev/null || { log "SKIP: needs ip (iproute2)"; exit 77; }

prefix=$(mktemp -d /tmp/gavel-wine-e2e.XXXXXX)
cleanup() {
    # The wine server of this prefix and every program in it, then the namespaces.
    ip netns exec "$ns_app" env GAVEL_WINEPREFIX="$prefix" "$run" --stop 2>/dev/null
    ip netns del "$ns_app" 2>/dev/null
    ip netns del "$ns_peer" 2>/dev/null
    [ -n "${sink_pid:-}" ] && kill "$sink_pid" 2>/dev/null
    rm -rf "$prefix"
}
trap cleanup EXIT

# Two namespaces joined by a veth pair. Nothing else crosses it: no IPv6 (no
# neighbour discovery), fixed neighbour entries (no ARP).
ip netns add "$ns_app" && ip netns add "$ns_peer" || fail "cannot make namespaces"
ip link add "${tag}a" netns "$ns_app" type veth peer name "${tag}b" netns "$ns_peer" ||
    fail "cannot make the veth pair"
in_app() { ip netns exec "$ns_app" "$@"; }
in_peer() { ip netns exec "$ns_peer" "$@"; }
for side in app peer; do
    ns="ns_$side"
    ip netns exec "${!ns}" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
done
in_app ip addr add "$app_addr/24" dev "${tag}a"
in_peer ip addr add "$peer_addr/24" dev "${tag}b"
mac_a=$(in_app cat "/sys/class/net/${tag}a/address")
mac_b=$(in_peer cat "/sys/class/net/${tag}b/address")
in_app ip neigh add "$peer_addr" lladdr "$mac_b" dev "${tag}a" nud permanent
in_peer ip neigh add "$app_addr" lladdr "$mac_a" dev "${tag}b" nud permanent
in_app ip link set "${tag}a" up
in_peer ip link set "${tag}b" up

# The program's own wine prefix, started inside its namespace: wine's network
# service then lists this namespace's interfaces.
export GAVEL_WINEPREFIX="$prefix"
in_app "$run" --start || fail "wine did not start"
appdata_local=$(in_app "$run" cmd /c echo "%LOCALAPPDATA%" 2>/dev/null | tr -d '\r')
data=$(in_app "$run" winepath -u "$appdata_local\\Gavelstrand" 2>/dev/null)
[ -n "$data" ] || fail "no LOCALAPPDATA in the prefix"
mkdir -p "$data"
cp "$fixture" "$data/state"

stat_of() { in_app cat "/sys/class/net/${tag}a/statistics/$1"; }
kernel_ip_bytes() {
    echo $(($(stat_of rx_bytes) + $(stat_of tx_bytes) - 14 * ($(stat_of rx_packets) + $(stat_of tx_packets))))
}
before=$(kernel_ip_bytes)

in_app "$run" "$program" </dev/null >/dev/null 2>&1 &
until grep -q "capture: counting on \"${tag}a\"" "$data/gavelstrand.log" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the program did not start counting on ${tag}a: $(cat "$data/gavelstrand.log" 2>/dev/null)"
    sleep 0.5
done
log "the program says: $(cat "$data/gavelstrand.log")"

# A second copy ends at once; the first goes on.
timeout 60 ip netns exec "$ns_app" "$run" "$program" </dev/null >/dev/null 2>&1 ||
    fail "a second copy did not end by itself"

# A sink on the peer takes the datagrams, so nothing answers them.
ready="$prefix/sink-ready"
in_peer python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, 33, 4 << 20)  # SO_RCVBUFFORCE: room for the whole burst
s.bind((sys.argv[1], 9000))
open(sys.argv[2], "w").close()
s.settimeout(60)
for _ in range(100):
    s.recv(2000)
' "$peer_addr" "$ready" &
sink_pid=$!
until [ -e "$ready" ]; do
    kill -0 "$sink_pid" 2>/dev/null && [ $SECONDS -lt $deadline ] || fail "the sink did not start"
    sleep 0.1
done
in_app python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for _ in range(100):
    s.sendto(b"x" * 1000, (sys.argv[1], 9000))
' "$peer_addr" || fail "could not send"
wait "$sink_pid" || fail "the peer did not receive all 100 datagrams: $(in_peer ip -s link show "${tag}b")"
sink_pid=""
after=$(kernel_ip_bytes)

# 100 datagrams of 1,000 bytes: 100 x (20 + 8 + 1000) IP bytes, and nothing
# else crossed the link (the kernel's own counters say the same).
sent=$((after - before))
[ "$sent" -eq 102800 ] || fail "the kernel counted $sent IP bytes on the link, not 102800"
value() { sed -n "s/^$1=//p" "$data/state"; }
start_bytes=$((123456 * 4096 + 321))
expected=$((start_bytes + sent))
while :; do
    counted=$(($(value units) * 4096 + $(value carry)))
    [ "$counted" -eq "$expected" ] && break
    [ $SECONDS -lt $deadline ] || fail "counted $((counted - start_bytes)) bytes, expected $sent"
    sleep 0.5
done
[ "$(value run_state)" = 1 ] || fail "no longer running"
log "counted $sent bytes: $(value units) units and $(value carry) bytes"
echo "1 passed, 0 failed"
