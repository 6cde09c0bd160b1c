# shellcheck shell=bash
# Shared by the end-to-end runs of the Windows program under wine (sourced by
# bash): an X display (Xvfb) whose windows the runs drive with xdotool, a wine
# prefix of the run's own that shows its windows there, the program, the strip
# read back from the screen (strip_reader.exe), and for the counting runs two
# network namespaces joined by a veth pair, which a run may also make only
# after the program started, take away and make again.
#
# Every run's arguments begin with WINE_RUN (the build's wine-run.sh), PROGRAM
# (gavelstrand.exe) and READER (strip_reader.exe); it sources this file and
# calls what it needs. Everything started here is ended and removed on every
# exit.
set -u
run="$1"
program="$2"
reader="$3"

tag="gw$$"
ns_app="${tag}app"
ns_peer="${tag}peer"
app_addr=10.199.78.1
peer_addr=10.199.78.2
# Every wait is bounded; each is far beyond what a loaded machine needs.
wait_limit=90

log() { printf '[%s] %s\n' "$(date +%T)" "$*" >&2; }
fail() {
    log "FAIL: $*"
    [ -n "${data:-}" ] && [ -f "$data/gavelstrand.log" ] &&
        log "the program's log: $(cat "$data/gavelstrand.log")"
    exit 1
}
skip() {
    log "SKIP: $*"
    exit 77
}

# Skips (77) unless every tool is there.
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "needs $tool"
    done
}
need_root() {
    [ "$(id -u)" -eq 0 ] || skip "needs root for network namespaces"
    need_tools ip
}

workdir=$(mktemp -d /tmp/gavel-wine-e2e.XXXXXX)
# What runs a command on the program's side: in its namespace once there is one.
app_side=()
in_app() { "${app_side[@]}" "$@"; }
namespaced=0
xvfb_pid=""
sink_pid=""
program_pid=""
watchdog_pid=""

wine_e2e_cleanup() {
    # The wine server of the prefix and every program in it, the display, the
    # namespaces, the files.
    if [ -d "$workdir/prefix" ]; then
        GAVEL_WINEPREFIX="$workdir/prefix" timeout 60 "$run" --stop 2>/dev/null
    fi
    [ -n "$sink_pid" ] && kill "$sink_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    if [ "$namespaced" = 1 ]; then
        ip netns del "$ns_app" 2>/dev/null
        ip netns del "$ns_peer" 2>/dev/null
    fi
    [ -n "$watchdog_pid" ] && kill "$watchdog_pid" 2>/dev/null
    rm -rf "$workdir"
}
trap wine_e2e_cleanup EXIT
# A test stopped from outside cleans up too.
trap 'exit 143' INT HUP
trap 'log "FAIL: still running after the time limit of the run"; exit 1' TERM

# Ends the run (cleaning up) after GAVEL_RUN_LIMIT seconds (default 360):
# CTest's timeout, which must be some minutes longer, kills without a
# clean-up. Every command of a run is bounded, so the run ends soon after the
# signal.
(
    trap 'kill $nap 2>/dev/null; exit 0' TERM
    sleep "${GAVEL_RUN_LIMIT:-360}" &
    nap=$!
    wait $nap && kill -TERM $$
) </dev/null >/dev/null 2>&1 &
watchdog_pid=$!

# Polls "$@" every 0.2 s until it succeeds; false after wait_limit seconds.
await() {
    local until=$((SECONDS + wait_limit))
    until "$@"; do
        [ $SECONDS -lt $until ] || return 1
        sleep 0.2
    done
}

# The program's namespace and the peer's, no IPv6 in either (no neighbour
# discovery on the links made later). From here on the program, its display
# and wine run in the program's namespace.
make_namespaces() {
    ip netns add "$ns_app" && ip netns add "$ns_peer" || fail "cannot make namespaces"
    namespaced=1
    local ns
    for ns in "$ns_app" "$ns_peer"; do
        ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 \
            net.ipv6.conf.default.disable_ipv6=1 || fail "cannot switch IPv6 off in $ns"
    done
    app_side=(ip netns exec "$ns_app")
}

# The measured link between the namespaces: a veth pair, addressed, with fixed
# neighbour entries (no ARP), up. Nothing but the run's datagrams crosses it.
# Given $1, the program's end gets that interface index (a link made anew
# under its old index).
make_link() {
    [ "$namespaced" = 1 ] || fail "make_link needs make_namespaces first"
    ip link add "${tag}a" ${1:+index "$1"} netns "$ns_app" type veth peer name "${tag}b" \
        netns "$ns_peer" || fail "cannot make the veth pair"
    in_app ip addr add "$app_addr/24" dev "${tag}a"
    in_peer ip addr add "$peer_addr/24" dev "${tag}b"
    local mac_a mac_b
    mac_a=$(in_app cat "/sys/class/net/${tag}a/address")
    mac_b=$(in_peer cat "/sys/class/net/${tag}b/address")
    in_app ip neigh add "$peer_addr" lladdr "$mac_b" dev "${tag}a" nud permanent
    in_peer ip neigh add "$app_addr" lladdr "$mac_a" dev "${tag}b" nud permanent
    in_app ip link set "${tag}a" up
    in_peer ip link set "${tag}b" up
}
in_peer() { ip netns exec "$ns_peer" "$@"; }
# Takes the link away (both ends), as a modem hanging up.
delete_link() { in_app ip link del "${tag}a" || fail "cannot take the link away"; }

# The IP bytes the kernel counted on the program's end of the link, both
# directions: the Ethernet header (14 bytes) off every frame.
kernel_ip_bytes() {
    local dir="/sys/class/net/${tag}a/statistics"
    in_app sh -c "echo \$((\$(cat $dir/rx_bytes) + \$(cat $dir/tx_bytes) - 14 * (\$(cat $dir/rx_packets) + \$(cat $dir/tx_packets))))"
}

# Sends count UDP datagrams of size bytes from the program's side to a sink on
# the peer, which takes them all (nothing answers them); fails unless the
# peer received every one.
send_datagrams() {
    local count=$1 size=$2 ready="$workdir/sink-ready"
    rm -f "$ready"
    ip netns exec "$ns_peer" python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, 33, 4 << 20)  # SO_RCVBUFFORCE: room for the whole burst
s.bind((sys.argv[1], 9000))
open(sys.argv[2], "w").close()
s.settimeout(60)
for _ in range(int(sys.argv[3])):
    s.recv(65536)
' "$peer_addr" "$ready" "$count" &
    sink_pid=$!
    await sh -c "[ -e '$ready' ] || ! kill -0 $sink_pid" && [ -e "$ready" ] || fail "the sink did not start"
    in_app python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for _ in range(int(sys.argv[2])):
    s.sendto(b"x" * int(sys.argv[3]), (sys.argv[1], 9000))
' "$peer_addr" "$count" "$size" || fail "could not send"
    wait "$sink_pid" || fail "the peer did not receive all $count datagrams: $(in_peer ip -s link show "${tag}b")"
    sink_pid=""
}

# Sends 100 datagrams of 1,000 bytes and adds to bytes what the kernel counted
# meanwhile: 100 x (20 + 8 + 1000) IP bytes, and nothing else crossed the link.
traffic() {
    local before after
    before=$(kernel_ip_bytes)
    send_datagrams 100 1000
    after=$(kernel_ip_bytes)
    [ $((after - before)) -eq 102800 ] ||
        fail "the kernel counted $((after - before)) IP bytes on the link, not 102800"
    bytes=$((bytes + after - before))
}

# An X display of its own in the program's namespace, where the program's
# windows are shown: 1024 x 768, 24 bits, no window manager. Its clients (wine,
# xdotool) run in the namespace too: X11's abstract socket belongs to the
# namespace, so they reach this display even when another one has the same
# number elsewhere.
start_display() {
    need_tools Xvfb xdotool xdpyinfo
    [ "$namespaced" = 1 ] || fail "start_display needs make_namespaces first"
    local number="$workdir/display"
    "${app_side[@]}" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" \
        </dev/null >/dev/null 2>"$workdir/xvfb.log" &
    xvfb_pid=$!
    await sh -c "[ -s '$number' ] || ! kill -0 $xvfb_pid" && [ -s "$number" ] ||
        fail "Xvfb did not start: $(cat "$workdir/xvfb.log")"
    DISPLAY=":$(tr -dc 0-9 <"$number")"
    export DISPLAY
    in_app xdpyinfo >/dev/null 2>&1 || fail "display $DISPLAY does not answer"
    log "display $DISPLAY"
}

# xdotool on the program's display.
x() { in_app timeout 30 xdotool "$@"; }

# A folder of the prefix as a Unix path, named by a variable of cmd ($1).
prefix_folder() {
    local folder
    folder=$(in_app timeout 60 "$run" cmd /c echo "%$1%" 2>>"$workdir/wine.err" | tr -d '\r')
    [ -n "$folder" ] && [ "$folder" != "%$1%" ] || return 1
    in_app timeout 60 "$run" winepath -u "$folder" 2>>"$workdir/wine.err"
}
# Sets data and settings_file; false while wine cannot say where they are.
program_folders() {
    local local_appdata appdata
    local_appdata=$(prefix_folder LOCALAPPDATA) && [ -n "$local_appdata" ] || return 1
    appdata=$(prefix_folder APPDATA) && [ -n "$appdata" ] || return 1
    data="${local_appdata%/}/Gavelstrand"
    settings_file="${appdata%/}/Gavelstrand/settings.ini"
}

# The run's own wine prefix, drawing with wine's X11 driver on the display,
# its server started (inside the program's namespace: wine's network service
# then lists that namespace's interfaces). Sets data (the program's
# %LOCALAPPDATA%\Gavelstrand) and settings_file, as Unix paths.
make_wine_prefix() {
    export GAVEL_WINEPREFIX="$workdir/prefix" GAVEL_WINE_GRAPHICS=x11
    in_app timeout 180 "$run" --start 2>>"$workdir/wine.err" ||
        fail "wine did not start: $(tail -n 20 "$workdir/wine.err")"
    await program_folders ||
        fail "no LOCALAPPDATA or APPDATA in the prefix: $(tail -n 20 "$workdir/wine.err")"
    mkdir -p "$data"
}

# The beginning of a counting run: the namespaces, the link (unless $2 is
# no-link: the run makes it later), the display, the prefix, and in the
# program's data folder the state file $1, written by the Linux build: a
# Running measurement of 123456 units and 321 bytes. Sets unit (the built-in
# unit size: there is no settings file) and fixture_bytes (that count in bytes).
begin_on_fixture() {
    need_root
    need_tools python3
    make_namespaces
    [ "${2:-}" = no-link ] || make_link
    start_display
    make_wine_prefix
    cp "$1" "$data/state" || fail "cannot place the state file"
    unit=4096
    fixture_bytes=$((123456 * unit + 321))
}

# A wine command's registry change in the run's prefix.
wine_reg() {
    in_app timeout 60 "$run" reg "$@" </dev/null >/dev/null 2>&1 || fail "reg $*"
}

# How many lines of the program's log hold the text $1.
log_lines() {
    local n
    n=$(grep -c -F "$1" "$data/gavelstrand.log" 2>/dev/null)
    echo "${n:-0}"
}
# True once the program's log holds the text $1 on at least $2 lines.
logged() { [ "$(log_lines "$1")" -ge "$2" ]; }
# Waits until the program's log holds the text $1 on at least $2 lines.
await_log() { await logged "$1" "$2" || fail "the log never said \"$1\" ($2 times)"; }
# Waits until the program has begun counting on the link $1 times.
await_counting() { await_log "capture: counting on \"${tag}a\"" "$1"; }

# Starts the program (in the background, its pid in program_pid): "$@" before
# it, such as "explorer /desktop=...".
start_program() {
    "${app_side[@]}" "$run" "$@" "$program" </dev/null >/dev/null 2>&1 &
    program_pid=$!
}

# The processes of the run's own wine prefix whose command line names the
# program, one pid a line (other runs' copies are in other prefixes).
program_pids() {
    local pid
    for pid in $(pgrep -f 'gavelstrand\.exe'); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null |
            grep -qx "WINEPREFIX=$GAVEL_WINEPREFIX" && echo "$pid"
    done
}

# True when process $1 has ended (a zombie not yet waited for has too).
process_gone() {
    [ ! -e "/proc/$1" ] || grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}

# Waits for the program's strip window on the display; prints its X window.
strip_window() {
    local win
    win=$(in_app timeout "$wait_limit" xdotool search --sync --onlyvisible --name '^Gavelstrand$' |
        head -n 1)
    [ -n "$win" ] || fail "no strip window on the display"
    echo "$win"
}

# The program's open alert boxes (caption "Alert!") on the display, one X
# window a line.
alert_boxes() { in_app timeout 30 xdotool search --onlyvisible --name '^Alert!$' 2>/dev/null; }
alert_box_count() { alert_boxes | wc -l; }
alert_boxes_are() { [ "$(alert_box_count)" -eq "$1" ]; }
# The alert lines the program's log holds so far.
logged_alerts() { grep -F 'gavelstrand: Alert!: ' "$data/gavelstrand.log" 2>/dev/null; }
# Waits until every alert the log holds so far stands in a box of its own on
# the display (the caller has closed none): the alerts reached the user, not
# only the log.
await_alert_boxes() {
    local texts n
    texts=$(logged_alerts | sed 's/^.*gavelstrand: Alert!: //' | sort -u)
    n=$(printf '%s' "$texts" | grep -c .)
    await alert_boxes_are "$n" ||
        fail "$(alert_box_count) alert boxes on the display, not $n: $texts"
    log "$n alert boxes on the display: $(printf '%s' "$texts" | tr '\n' ';')"
}
# Closes every alert box as a user does: a click into the box (no window
# manager activates it; after the strip's menu the keyboard alone does not
# reach it), then its OK button's key. Tried again until none is left.
close_alert_boxes_once() {
    local box
    for box in $(alert_boxes); do
        x mousemove --window "$box" 5 5 click 1 && x key Return
    done
    x mousemove 100 100
    sleep 1
    alert_boxes_are 0
}
close_alert_boxes() {
    await close_alert_boxes_once || fail "$(alert_box_count) alert boxes still open after OK"
}

# Checks, polling until wait_limit, that the strip on the screen shows run
# state $1 and the fee of $2 bytes under the program's kept settings.
strip_shows() {
    local said
    said=$(in_app timeout $((wait_limit + 30)) "$run" "$reader" shows "$1" "$2" "$wait_limit" \
        2>"$workdir/reader.err" | tr -d '\r')
    case "$said" in
    shows*) log "the strip $said" ;;
    *) fail "the strip: $said $(cat "$workdir/reader.err")" ;;
    esac
}

# A value of the program's state file.
state_value() { sed -n "s/^$1=//p" "$data/state"; }
# The count of the state file in bytes at unit size $1.
state_bytes() { echo $(($(state_value units) * $1 + $(state_value carry))); }
# True when the state file holds run state $1 and $2 bytes (unit size $3).
state_is() {
    [ "$(state_value run_state)" = "$1" ] && [ "$(state_bytes "$3")" = "$2" ]
}
# Waits until the state file holds run state $1 and $2 bytes at unit size $3.
await_state() {
    await state_is "$@" ||
        fail "the state file holds run state $(state_value run_state) and $(state_bytes "$3") bytes, not $1 and $2"
    log "the state file: run state $1, $(state_value units) units and $(state_value carry) bytes"
}
