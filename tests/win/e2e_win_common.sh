# Shared by the Windows end-to-end scripts (sourced): a wine prefix of the
# run's own started inside a network namespace, the kernel's count of IP
# bytes on a link, and a burst of UDP datagrams across it.
# The sourcing script sets run (wine-run.sh), ns_app, ns_peer, app_addr,
# peer_addr and deadline (in $SECONDS), and defines fail.

in_app() { ip netns exec "$ns_app" "$@"; }
in_peer() { ip netns exec "$ns_peer" "$@"; }

# Makes the prefix ($prefix) and starts wine in ns_app, so that wine's network
# service lists that namespace's interfaces; $data is the program's
# %LOCALAPPDATA%\Gavelstrand there, made.
start_wine_in_app() {
    prefix=$(mktemp -d /tmp/gavel-wine-e2e.XXXXXX)
    export GAVEL_WINEPREFIX="$prefix"
    in_app "$run" --start || fail "wine did not start"
    local local_appdata
    local_appdata=$(in_app "$run" cmd /c echo "%LOCALAPPDATA%" 2>/dev/null | tr -d '\r')
    data=$(in_app "$run" winepath -u "$local_appdata\\Gavelstrand" 2>/dev/null)
    [ -n "$data" ] || fail "no LOCALAPPDATA in the prefix"
    mkdir -p "$data"
}

# Ends the prefix's wine server and every program in it, the namespaces and
# the prefix.
stop_wine_and_namespaces() {
    [ -n "${prefix:-}" ] && ip netns exec "$ns_app" env GAVEL_WINEPREFIX="$prefix" "$run" --stop 2>/dev/null
    [ -n "${sink_pid:-}" ] && kill "$sink_pid" 2>/dev/null
    ip netns del "$ns_app" 2>/dev/null
    ip netns del "$ns_peer" 2>/dev/null
    [ -n "${prefix:-}" ] && rm -rf "$prefix"
}

# IP bytes the kernel counted on an Ethernet link in ns_app, both ways: its
# octets less a 14-byte header per packet.
link_ip_bytes() {
    local s=/sys/class/net/$1/statistics
    echo $(($(in_app cat $s/rx_bytes) + $(in_app cat $s/tx_bytes) - 14 * ($(in_app cat $s/rx_packets) + $(in_app cat $s/tx_packets))))
}

# Sends 100 datagrams of 1,000 bytes from ns_app to a sink on the peer, which
# takes them all (nothing answers), and sets sent to the IP bytes the kernel
# counted meanwhile on the link $1.
send_udp_burst() {
    local before after ready="$prefix/sink-ready"
    rm -f "$ready"
    before=$(link_ip_bytes "$1")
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
    wait "$sink_pid" || fail "the peer did not receive all 100 datagrams"
    sink_pid=""
    after=$(link_ip_bytes "$1")
    sent=$((after - before))
}
