# Shared ground for the end-to-end drivers (sourced, bash).
#
# Builds a private world for the real program: two network namespaces joined by
# a veth pair, the program's side with its own Xvfb, a UDP sink and a private
# XDG_RUNTIME_DIR; the peer side sends bounded traffic to it. Everything started
# here is torn down by e2e_cleanup, which the EXIT trap runs, also on failure.
#
# The driver sets, before sourcing: PROGRAM, EXPECTED_STRIP, SENDER (may be
# empty: a python sender is used then), OUT_DIR (screenshots go there).

set -u

E2E_TAG="gv$$"
NS_APP="${E2E_TAG}app"
NS_PEER="${E2E_TAG}peer"
VETH_APP="${E2E_TAG}a"
VETH_PEER="${E2E_TAG}b"
APP_ADDR=10.199.77.1
PEER_ADDR=10.199.77.2
APP_ADDR6=fd00:199:77::1
PEER_ADDR6=fd00:199:77::2
SINK_PORT=9
# The whole driver stops itself before CTest would kill it without cleaning up.
E2E_DEADLINE_S=${E2E_DEADLINE_S:-100}

# Known library leaks, suppressed by name (see the file).
E2E_LSAN_SUPPRESSIONS=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/lsan.supp

E2E_PIDS=()
E2E_NETNS_MADE=()
E2E_TMP=""
E2E_DISPLAY=""
PROGRAM_PID=""

log() { printf '[%s] %s\n' "$(date +%T.%3N)" "$*" >&2; }
fail() {
    log "FAIL: $*"
    exit 1
}
skip() {
    log "SKIP: $*"
    exit 77
}

e2e_cleanup() {
    local status=$?
    trap - EXIT INT TERM
    [ -n "${E2E_WATCHDOG:-}" ] && kill "$E2E_WATCHDOG" 2>/dev/null
    # Last started first: the program before its tray host and its display.
    local i
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        kill "${E2E_PIDS[i]}" 2>/dev/null
    done
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        local pid=${E2E_PIDS[i]} _
        for _ in $(seq 30); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    for ns in "${E2E_NETNS_MADE[@]}"; do
        ip netns del "$ns" 2>/dev/null
    done
    [ -n "$E2E_TMP" ] && rm -rf "$E2E_TMP"
    exit "$status"
}

e2e_on_signal() {
    log "FAIL: stopped by a signal or the ${E2E_DEADLINE_S} s deadline"
    exit 1
}

# Skips (77) unless the driver can make namespaces and has every tool named.
e2e_require() {
    [ "$(id -u)" -eq 0 ] || skip "needs root to create network namespaces"
    local tool
    for tool in ip Xvfb xdotool xprop xwininfo import compare identify timeout "$@"; do
        command -v "$tool" >/dev/null 2>&1 || skip "missing tool: $tool"
    done
    [ -x "$PROGRAM" ] || skip "program not built: $PROGRAM"
    [ -x "$EXPECTED_STRIP" ] || skip "strip tool not built: $EXPECTED_STRIP"
    [ -n "$SENDER" ] || command -v python3 >/dev/null 2>&1 ||
        skip "neither the traffic sender nor python3 to send with"
}

# Installs the cleanup trap and a watchdog that ends the driver in time.
e2e_begin() {
    trap e2e_cleanup EXIT
    trap e2e_on_signal INT TERM
    E2E_TMP=$(mktemp -d /tmp/gavel-e2e.XXXXXX)
    chmod 700 "$E2E_TMP"
    mkdir -p "$OUT_DIR"
    # Short sleeps, so that nothing outlives the driver holding its output open.
    (
        for ((i = 0; i < E2E_DEADLINE_S * 10; i++)); do
            sleep 0.1
            kill -0 $$ 2>/dev/null || exit 0
        done
        kill -TERM $$
    ) >/dev/null 2>&1 &
    E2E_WATCHDOG=$!
}

in_app() { ip netns exec "$NS_APP" "$@"; }
in_peer() { ip netns exec "$NS_PEER" "$@"; }

# The two namespaces, the veth pair with static neighbours, so the only
# datagrams on the link are the ones the driver sends. IPv6 is switched off
# unless E2E_IPV6=1 asks for it, quiet: no link-local address, no duplicate
# detection, no router solicitation, and the multicast reports of a new address
# sent at once.
e2e_make_network() {
    e2e_make_namespaces
    e2e_make_link
}

e2e_make_namespaces() {
    ip netns add "$NS_APP" || skip "cannot create a network namespace"
    E2E_NETNS_MADE+=("$NS_APP")
    ip netns add "$NS_PEER" || fail "cannot create the peer namespace"
    E2E_NETNS_MADE+=("$NS_PEER")
    local ns
    for ns in "$NS_APP" "$NS_PEER"; do
        # /proc/sys/net shows the namespace of the process reading it.
        # Without IPv6 in the kernel there is nothing to switch off.
        if [ -d /proc/sys/net/ipv6 ]; then
            if [ "${E2E_IPV6:-0}" = 1 ]; then
                ip netns exec "$ns" sysctl -qw net.ipv6.conf.default.addr_gen_mode=1 \
                    net.ipv6.conf.default.accept_ra=0 net.ipv6.conf.default.dad_transmits=0 \
                    net.ipv6.conf.default.accept_dad=0 net.ipv6.conf.default.router_solicitations=0 \
                    net.ipv6.conf.default.mldv1_unsolicited_report_interval=1 \
                    net.ipv6.conf.default.mldv2_unsolicited_report_interval=1 ||
                    fail "cannot quieten IPv6 in $ns"
            else
                ip netns exec "$ns" sh -c "for c in all default; do
                    echo 1 >/proc/sys/net/ipv6/conf/\$c/disable_ipv6 || exit 1; done" ||
                    fail "cannot disable IPv6 in $ns"
            fi
        fi
        ip -n "$ns" link set lo up
    done
}

# The veth pair with its addresses; run again after the link was deleted, it
# makes the same link anew (under a new interface index).
e2e_make_link() {
    ip link add "$VETH_APP" netns "$NS_APP" type veth peer name "$VETH_PEER" netns "$NS_PEER" ||
        fail "cannot create the veth pair"
    ip -n "$NS_APP" addr add "$APP_ADDR/24" dev "$VETH_APP"
    ip -n "$NS_PEER" addr add "$PEER_ADDR/24" dev "$VETH_PEER"
    local mac_app mac_peer
    mac_app=$(ip -n "$NS_APP" -br link show "$VETH_APP" | awk '{print $3}')
    mac_peer=$(ip -n "$NS_PEER" -br link show "$VETH_PEER" | awk '{print $3}')
    ip -n "$NS_APP" neigh replace "$PEER_ADDR" lladdr "$mac_peer" dev "$VETH_APP" nud permanent
    ip -n "$NS_PEER" neigh replace "$APP_ADDR" lladdr "$mac_app" dev "$VETH_PEER" nud permanent
    if [ "${E2E_IPV6:-0}" = 1 ]; then
        ip -n "$NS_APP" -6 addr add "$APP_ADDR6/64" dev "$VETH_APP" nodad
        ip -n "$NS_PEER" -6 addr add "$PEER_ADDR6/64" dev "$VETH_PEER" nodad
        ip -n "$NS_APP" -6 neigh replace "$PEER_ADDR6" lladdr "$mac_peer" dev "$VETH_APP" nud permanent
        ip -n "$NS_PEER" -6 neigh replace "$APP_ADDR6" lladdr "$mac_app" dev "$VETH_PEER" nud permanent
    fi
    ip -n "$NS_APP" link set "$VETH_APP" up
    ip -n "$NS_PEER" link set "$VETH_PEER" up
    ip -n "$NS_APP" -4 addr show dev "$VETH_APP" | grep -q "$APP_ADDR" || fail "no address on $VETH_APP"
    if [ "${E2E_IPV6:-0}" != 1 ]; then
        [ -z "$(ip -n "$NS_APP" -6 addr show dev "$VETH_APP")" ] || fail "IPv6 is still on $VETH_APP"
    fi
    # The kernel acts on the carrier (IPv6 sends its reports, for one) once its
    # link watch has seen it, up to a second later: the state turns UP then.
    wait_until 5 "ip -n '$NS_APP' -o link show dev '$VETH_APP' | grep -q ' state UP ' &&
        ip -n '$NS_PEER' -o link show dev '$VETH_PEER' | grep -q ' state UP '" ||
        fail "the link did not come up"
    log "network: $NS_APP/$VETH_APP $APP_ADDR <-> $NS_PEER/$VETH_PEER $PEER_ADDR"
}

# The index of the program's interface now.
app_ifindex() {
    ip -n "$NS_APP" -o link show dev "$VETH_APP" 2>/dev/null | cut -d: -f1
}

# Waits until the program's packet socket receives on the program's interface
# as it is now (/proc/net/packet: protocol 0003 is every protocol, the fifth
# column the interface index); the namespace holds no other packet socket.
wait_capture_bound() {
    local index
    index=$(app_ifindex)
    [ -n "$index" ] || fail "no interface $VETH_APP"
    wait_until 10 "in_app awk 'NR > 1 && \$4 == \"0003\" && \$5 == \"$index\" {found = 1} END {exit !found}' /proc/net/packet" ||
        fail "the capture did not bind to $VETH_APP (index $index): $(in_app cat /proc/net/packet)"
    log "capture bound to $VETH_APP, index $index"
}

# Waits for a message box titled "Alert!" (the capture's), and closes it with
# Return, so that it does not cover the strip.
close_alert() {
    local id
    wait_until 10 'id=$(x xdotool search --onlyvisible --name "^Alert!\$" | head -n1); [ -n "$id" ]' ||
        fail "no Alert! box appeared"
    log "Alert! box $id"
    close_with_keys "$id" Return
}

# A UDP port bound in the program's namespace, so that the traffic arriving
# there draws no ICMP port-unreachable back over the link.
e2e_start_sink() {
    local ready="$E2E_TMP/sink.ready"
    if [ -n "$SENDER" ]; then
        ip netns exec "$NS_APP" "$SENDER" sink "$SINK_PORT" >"$ready" 2>&1 &
    else
        ip netns exec "$NS_APP" python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)
s.bind(("0.0.0.0", int(sys.argv[1])))
print("ready", flush=True)
while True:
    s.recv(65536)
' "$SINK_PORT" >"$ready" 2>&1 &
    fi
    E2E_PIDS+=($!)
    wait_until 5 "grep -q ready '$ready'" || fail "the UDP sink did not start"
}

# Sends <count> UDP datagrams with <payload> bytes each from the peer to the
# program's address, paced so that none is dropped on the way.
e2e_send_udp() {
    local count=$1 payload=$2
    local out
    if [ -n "$SENDER" ]; then
        out=$(in_peer timeout 30 "$SENDER" udp "$APP_ADDR" "$SINK_PORT" $((payload + 28)) "$count" 20000) ||
            fail "sender failed: $out"
    else
        out=$(in_peer timeout 30 python3 -c '
import socket, sys, time
dst, port, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.connect((dst, port))
data = b"g" * size
for i in range(count):
    s.send(data)
    if i % 50 == 49:
        time.sleep(0.002)
print("sent", count)
' "$APP_ADDR" "$SINK_PORT" "$count" "$payload") || fail "sender failed: $out"
    fi
    log "peer: $out"
}

# The same over IPv6 (IPv6 and UDP headers add 48 bytes); the compiled sender only.
e2e_send_udp6() {
    local count=$1 payload=$2 out
    [ -n "$SENDER" ] || skip "IPv6 traffic needs the compiled sender"
    out=$(in_peer timeout 30 "$SENDER" udp "$APP_ADDR6" "$SINK_PORT" $((payload + 48)) "$count" 20000) ||
        fail "sender failed: $out"
    log "peer: $out"
}

# Polls a shell condition every 100 ms for up to <seconds>.
wait_until() {
    local seconds=$1 condition=$2 end
    end=$(($(date +%s%N) / 1000000 + seconds * 1000))
    while (($(date +%s%N) / 1000000 < end)); do
        eval "$condition" && return 0
        sleep 0.1
    done
    return 1
}

# Xvfb inside the program's namespace (X11's abstract socket belongs to the
# network namespace), on a display number it picks itself.
# Settings with the built-in values but the billing day $1, and a running
# measurement of 500 units whose period began on $2, kept as a previous run
# left them. Sets STATE_DIR, CONFIG_DIR and HISTORY.
e2e_write_kept_files() {
    local billing_day=$1 period_start=$2 units=${3:-500}
    STATE_DIR="$E2E_TMP/state/gavelstrand"
    CONFIG_DIR="$E2E_TMP/config/gavelstrand"
    HISTORY="$STATE_DIR/history.tsv"
    mkdir -p "$STATE_DIR" "$CONFIG_DIR"
    chmod 700 "$E2E_TMP/state" "$E2E_TMP/config" "$STATE_DIR" "$CONFIG_DIR"
    cat >"$CONFIG_DIR/settings.ini" <<INI
[General]
version=1

[meter]
base_fee=14000
base_units=20000
billing_day=$billing_day
direction=0
fee_mode=0
interface=
ipv4=true
ipv6=true
meter_visible=true
speed=2
top_most=true
transparency=70
unit_fee=1
unit_size=4096
INI
    cat >"$STATE_DIR/state" <<STATE
gavelstrand-state 1
run_state=1
units=$units
carry=0
period_start=$period_start
last_period_fee=-1
alert_nearly=0
alert_used=0
alert_multiple=0
end
STATE
}

e2e_start_xvfb() {
    local fdfile="$E2E_TMP/display"
    : >"$fdfile"
    ip netns exec "$NS_APP" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fdfile" \
        >"$E2E_TMP/xvfb.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_until 10 "[ -s '$fdfile' ]" || fail "Xvfb did not start: $(cat "$E2E_TMP/xvfb.log")"
    E2E_DISPLAY=":$(tr -dc 0-9 <"$fdfile")"
    wait_until 5 "x xdpyinfo >/dev/null 2>&1 || x xwininfo -root >/dev/null 2>&1" ||
        fail "display $E2E_DISPLAY does not answer"
    log "Xvfb on $E2E_DISPLAY"
}

# Runs an X client in the program's namespace on the private display.
x() {
    in_app env DISPLAY="$E2E_DISPLAY" timeout 20 "$@"
}

# Runs a command in the program's environment: the private display, runtime,
# config and state folders, and no session bus, so nothing outside the test's
# world is reached and every run starts from the built-in settings.
app_env() {
    (exec_app_env "$@")
}

# The same, replacing the calling (sub)shell: "$!" of "(exec_app_env ...) &" is
# then the program itself, and the cleanup ends the right process.
exec_app_env() {
    exec ip netns exec "$NS_APP" env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY DISPLAY="$E2E_DISPLAY" \
        QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$E2E_TMP/runtime" HOME="$E2E_TMP/home" \
        XDG_CONFIG_HOME="$E2E_TMP/config" XDG_STATE_HOME="$E2E_TMP/state" \
        ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$E2E_LSAN_SUPPRESSIONS:print_suppressions=0" "$@"
}

# Words put before the program when it starts (a wrapper such as "env VAR=...").
PROGRAM_WRAPPER=()

# A private session bus with a StatusNotifierItem watcher of sni_host.py
# (mode "watcher" answers, "silent-watcher" never does); exports
# DBUS_SESSION_BUS_ADDRESS. The bus is a socket file in the test's folder,
# reachable from the program's namespace (a path, unlike an abstract socket,
# is not per network).
e2e_start_bus_with_watcher() {
    local mode=$1 socket="$E2E_TMP/bus"
    dbus-daemon --session --nofork --address="unix:path=$socket" >"$E2E_TMP/dbus.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_until 10 "[ -S '$socket' ]" || fail "dbus-daemon did not start: $(cat "$E2E_TMP/dbus.log")"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$socket"
    log "session bus $DBUS_SESSION_BUS_ADDRESS"
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/sni_host.py" "$mode" >"$E2E_TMP/watcher.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_until 10 "grep -q ready '$E2E_TMP/watcher.log'" ||
        fail "the watcher did not start: $(cat "$E2E_TMP/watcher.log")"
}

# The program on that bus (exec all the way, so the pid is the program's);
# its strip must appear within `seconds`.
e2e_start_program_on_bus() {
    local seconds=$1
    mkdir -m 700 "$E2E_TMP/runtime" "$E2E_TMP/home"
    (exec_app_env env DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" "$PROGRAM") \
        >"$E2E_TMP/program.log" 2>&1 &
    PROGRAM_PID=$!
    E2E_PIDS+=("$PROGRAM_PID")
    wait_until "$seconds" "strip_window >/dev/null" ||
        fail "the strip did not appear within $seconds s: $(cat "$E2E_TMP/program.log")"
    log "program pid $PROGRAM_PID, strip window $(strip_window)"
}

e2e_start_program() {
    # A restart in the same driver finds the folders of the first start.
    mkdir -p "$E2E_TMP/runtime" "$E2E_TMP/home"
    chmod 700 "$E2E_TMP/runtime" "$E2E_TMP/home"
    (exec_app_env "${PROGRAM_WRAPPER[@]}" "$PROGRAM") >"$E2E_TMP/program.log" 2>&1 &
    PROGRAM_PID=$!
    E2E_PIDS+=("$PROGRAM_PID")
    wait_until 20 "strip_window >/dev/null" || {
        cat "$E2E_TMP/program.log"
        fail "the strip window did not appear"
    }
    log "program pid $PROGRAM_PID, strip window $(strip_window)"
}

program_alive() { kill -0 "$PROGRAM_PID" 2>/dev/null; }

# Visible windows whose title is exactly <name> (xdotool's search ignores
# case, and a box of the program is titled "gavelstrand").
windows_named() {
    local name=$1 id
    for id in $(x xdotool search --onlyvisible --name "^$name\$" 2>/dev/null); do
        [ "$(x xdotool getwindowname "$id" 2>/dev/null)" = "$name" ] && echo "$id"
    done
}

strip_window() {
    local id
    id=$(windows_named Gavelstrand | head -n1)
    [ -n "$id" ] && echo "$id"
}

# Visible windows of the program (its X class is the application name).
program_windows() {
    x xdotool search --onlyvisible --class '^gavelstrand$' 2>/dev/null | sort
}

# Prints the ids in list $2 that are not in list $1.
new_windows() {
    comm -13 <(echo "$1" | sort) <(echo "$2" | sort) | grep -v '^$'
}

window_geometry() {
    x xdotool getwindowgeometry "$1" | awk '/Position/ {print $2} /Geometry/ {print $2}' |
        paste -sd' '
}

# Moves the pointer to the centre of a window.
point_at() {
    local id=$1 pos size
    read -r pos size < <(window_geometry "$id")
    local wx=${pos%,*} wy=${pos#*,} w=${size%x*} h=${size#*x}
    x xdotool mousemove $((wx + w / 2)) $((wy + h / 2))
}

screenshot() {
    local id=$1 file=$2
    x import -window "$id" "png:$file" || fail "cannot take a screenshot of $id"
}

# Focuses a window with the pointer away from it and takes screenshots until
# two in a row are the same: the window has drawn itself as it stands, with
# its focus and no hover.
settled_window_shot() {
    local id=$1 file=$2 before="$E2E_TMP/settling.png" _
    x xdotool mousemove 0 0
    x xdotool windowfocus --sync "$id" || fail "cannot focus window $id"
    screenshot "$id" "$before"
    for _ in $(seq 20); do
        sleep 0.3
        screenshot "$id" "$file"
        [ "$(compare -metric AE "$before" "$file" null: 2>&1)" = 0 ] && return 0
        cp "$file" "$before"
    done
    fail "window $id kept changing: $file"
}

# Compares a window with the strip the program should show; prints the number
# of differing pixels and succeeds only when there are none.
strip_matches() {
    local state=$1 fee=$2 shot=$3
    local expected="$E2E_TMP/expected-$state-$fee.png"
    [ -f "$expected" ] || QT_QPA_PLATFORM=offscreen "$EXPECTED_STRIP" "$state" "$fee" "$expected" ||
        fail "cannot compose the expected strip"
    screenshot "$(strip_window)" "$shot"
    local ae
    ae=$(compare -metric AE "$expected" "$shot" null: 2>&1)
    LAST_AE=$ae
    [ "$ae" = "0" ]
}

# Waits (polling the screen) until the strip shows <state> and <fee>, then
# checks it still does after a few more ticks, so a late count is caught too.
expect_strip() {
    local state=$1 fee=$2 name=$3
    local shot="$OUT_DIR/$name.png"
    LAST_AE=""
    if ! wait_until 8 "strip_matches $state $fee '$shot'"; then
        fail "strip does not show $state $fee: $LAST_AE pixels differ (screenshot $shot)"
    fi
    sleep 1.5
    strip_matches "$state" "$fee" "$shot" ||
        fail "strip left $state $fee after a few ticks: $LAST_AE pixels differ (screenshot $shot)"
    log "strip shows $state $fee pixel for pixel: $shot"
}

# The fee for <count> datagrams of <payload> bytes (IPv4 and UDP headers add
# 28) at <unit fee> per whole 4096-byte unit: the part of a unit left over is
# not billed.
expected_fee() {
    local count=$1 payload=$2 unit_fee=${3:-1}
    local units=$((count * (payload + 28) / 4096))
    echo $((units * unit_fee))
}

# Right-clicks a window and prints the id of the popup menu that opens.
open_menu_on() {
    local target=$1 before after menu
    before=$(program_windows)
    point_at "$target"
    pointer_is_over "$target"
    x xdotool click 3
    # A sanitizer build on a busy machine can take seconds to map a menu.
    wait_until 20 'after=$(program_windows); [ -n "$(new_windows "$before" "$after")" ]' ||
        fail "no popup menu opened on a right click on $target"
    menu=$(new_windows "$before" "$after" | head -n1)
    log "popup menu window $menu"
    echo "$menu"
}

window_visible() {
    program_windows | grep -qx "$1"
}

# Presses keys and waits until the window has gone from the screen.
close_with_keys() {
    local id=$1
    shift
    x xdotool key --delay 100 "$@"
    wait_until 15 "! window_visible $id" || fail "window $id did not close on: $*"
}

# Opens the settings dialog from the popup menu of a window and prints its id:
# from the bottom of the menu, "종료하기" then "설정하기".
open_settings_from_menu_on() {
    local target=$1 id
    open_menu_on "$target" >/dev/null
    x xdotool key --delay 100 Up Up Return
    wait_until 15 'id=$(x xdotool search --onlyvisible --name "^설정하기\$" | head -n1); [ -n "$id" ]' ||
        fail "the settings dialog did not open from the menu"
    log "settings dialog window $id"
    echo "$id"
}

unique_colours() {
    identify -format '%k' "$1"
}

# The tray host: trayer at the top edge, away from the strip in the bottom
# right corner, so that a click on the icon cannot land on the strip.
e2e_start_tray_host() {
    ip netns exec "$NS_APP" env DISPLAY="$E2E_DISPLAY" \
        trayer --edge top --align right --widthtype request --height 24 \
        >"$E2E_TMP/trayer.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_until 10 'tray_panel >/dev/null' || fail "trayer did not start: $(cat "$E2E_TMP/trayer.log")"
    log "tray host window $(tray_panel)"
}

tray_panel() {
    local id
    id=$(x xdotool search --classname '^panel$' 2>/dev/null | head -n1)
    [ -n "$id" ] && echo "$id"
}

parent_of() {
    local hex
    hex=$(x xwininfo -children -id "$1" | awk '/Parent window id:/ {print $4}')
    [ -n "$hex" ] && printf '%d\n' "$hex"
}

# Prints the program's window that the tray host has taken in: the one with the
# tray panel among its ancestors.
docked_icon_window() {
    local panel w p
    panel=$(tray_panel) || return 1
    for w in $(x xdotool search --class '^gavelstrand$' 2>/dev/null); do
        p=$w
        for _ in 1 2 3 4; do
            p=$(parent_of "$p") || break
            [ "$p" = 0 ] && break
            if [ "$p" = "$panel" ]; then
                echo "$w"
                return 0
            fi
        done
    done
    return 1
}

# The pointer must be over <id> or the top-level window holding it (xdotool
# names only the top level), not over another window stacked above it.
pointer_is_over() {
    local under w=$1 _
    under=$(x xdotool getmouselocation --shell | awk -F= '/^WINDOW=/ {print $2}')
    for _ in 1 2 3 4; do
        [ "$under" = "$w" ] && return 0
        w=$(parent_of "$w") || break
    done
    fail "pointer is over window $under, not over $1"
}

# libfaketime for the program alone (LIBFAKETIME), or a skip without it.
e2e_require_libfaketime() {
    LIBFAKETIME=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
    [ -r "$LIBFAKETIME" ] || LIBFAKETIME=$(find /usr/lib -name libfaketime.so.1 2>/dev/null | head -n1)
    if [ -z "$LIBFAKETIME" ] || [ ! -r "$LIBFAKETIME" ]; then
        skip "libfaketime is not installed"
    fi
}

# Starts the program seeing alone the faked wall clock, from <time> on and
# running; its timers keep the real monotonic clock.
e2e_start_program_at() {
    PROGRAM_WRAPPER=(env LD_PRELOAD="$LIBFAKETIME" FAKETIME="@$1" FAKETIME_DONT_FAKE_MONOTONIC=1
        ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0)
    e2e_start_program
}

# Openbox and a tint2 panel along the bottom (its tray takes the program's
# icon), as on a classic desktop; returns once the panel's strut shows in the
# work area, so the program places the strip above it.
e2e_start_openbox_with_panel() {
    local home="$E2E_TMP/desktop-home"
    mkdir -p -m 700 "$home"
    ip netns exec "$NS_APP" env DISPLAY="$E2E_DISPLAY" HOME="$home" openbox --sm-disable \
        >"$E2E_TMP/openbox.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_until 10 "x xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'" ||
        fail "openbox did not start: $(cat "$E2E_TMP/openbox.log")"
    ip netns exec "$NS_APP" env DISPLAY="$E2E_DISPLAY" HOME="$home" tint2 \
        >"$E2E_TMP/tint2.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_until 10 '[ "$(work_area | cut -d" " -f4)" -lt 768 ] 2>/dev/null' ||
        fail "the tint2 panel reserved no space: $(cat "$E2E_TMP/tint2.log")"
    log "openbox with a tint2 panel; work area $(work_area)"
}

# The work area of the first desktop as "x y width height".
work_area() {
    x xprop -root _NET_WORKAREA | sed -n 's/.*= \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\).*/\1 \2 \3 \4/p'
}
