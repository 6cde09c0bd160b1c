#!/usr/bin/env bash
# What the usage window costs while it is closed. Runs each program given in
# a network namespace of its own (one quiet veth end, so the capture opens) on
# a private Xvfb with private XDG folders, measuring a running meter (its
# 500 ms update timer ticking) over 30 s:
#   - never opened: the wake-ups (voluntary context switches of all its
#     threads, from /proc/PID/task/*/status: each is a sleep that ended) and
#     the resident size; the involuntary switches (preemptions, which follow
#     the machine's load rather than the program) are shown apart;
#   - the same after the popup menu was opened and closed (its text brings
#     the fonts in, whatever the menu holds);
#   - for a program with the usage window: the same while the window is open
#     (nothing is counted: a window that follows the count draws nothing
#     new) and after it was closed again, twice (a second round that grows
#     nothing shows that what stays is caches, not a leak).
# The resident size is split into anonymous memory (heap) and file pages
# (libraries, fonts).
# Give the program before the change as a second argument to compare.
#
#   sudo bench/usage-window-cost.sh <gavelstrand> [<gavelstrand before>]
#
# Figures, not a test: nothing fails on a number.
set -euo pipefail

[[ $(id -u) == 0 ]] || { echo "run as root (network namespaces)" >&2; exit 1; }
SECONDS_MEASURED=${SECONDS_MEASURED:-30}
NS=gvwin$$ VA=gvwa$$ VB=gvwb$$
WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    ip netns del "$NS" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

ip netns add "$NS"
ip netns exec "$NS" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
ip -n "$NS" link set lo up
ip -n "$NS" link add "$VA" type veth peer name "$VB"
ip -n "$NS" addr add 10.199.1.1/24 dev "$VA"
ip -n "$NS" link set "$VA" up
ip -n "$NS" link set "$VB" up

ip netns exec "$NS" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$WORK/display" \
    >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 50); do [[ -s $WORK/display ]] && break; sleep 0.1; done
DISPLAY_NAME=":$(tr -dc 0-9 <"$WORK/display")"
x() { ip netns exec "$NS" env DISPLAY="$DISPLAY_NAME" timeout 20 "$@"; }

# The switches of each thread: "<tid> <voluntary> <involuntary>" lines.
switches() {
    local pid=$1 task
    for task in /proc/"$pid"/task/*; do
        awk -v tid="${task##*/}" '/^voluntary_ctxt_switches/ {v = $2}
            /^nonvoluntary_ctxt_switches/ {n = $2} END {if (v != "") print tid, v, n}' \
            "$task/status" 2>/dev/null || true
    done
}
# What the threads did between two such lists: "<voluntary> <involuntary>
# <threads ended>". A thread that ended in between (an idle pool thread
# expires) is left out: its last figures are gone with it.
switches_between() {
    awk 'NR == FNR {v[$1] = $2; n[$1] = $3; next}
        {dv += $2 - v[$1]; dn += $3 - n[$1]; seen[$1] = 1}
        END {for (t in v) if (!(t in seen)) ended++; print dv + 0, dn + 0, ended + 0}' "$1" "$2"
}
rss() {
    awk '/^VmRSS/ {t = $2} /^RssAnon/ {a = $2} /^RssFile/ {f = $2}
        END {printf "resident %6d kB (anon %6d, file %6d)", t, a, f}' /proc/"$1"/status
}

measure() {
    local pid=$1 label=$2 woken preempted ended
    switches "$pid" >"$WORK/switches.before"
    sleep "$SECONDS_MEASURED"
    switches "$pid" >"$WORK/switches.after"
    read -r woken preempted ended < <(switches_between "$WORK/switches.before" "$WORK/switches.after")
    printf '  %-34s %6d wake-ups (%4d preempted%s) in %d s, %s\n' "$label" "$woken" "$preempted" \
        "$( ((ended)) && echo ", $ended threads ended")" "$SECONDS_MEASURED" "$(rss "$pid")"
}

run() {
    local program=$1 home="$WORK/run$RANDOM"
    mkdir -p "$home"/{config/gavelstrand,state/gavelstrand,runtime,home}
    chmod -R 700 "$home"
    printf '[General]\nversion=1\n\n[meter]\nbase_fee=14000\nbase_units=20000\nbilling_day=0\ndirection=0\nfee_mode=0\ninterface=%s\nipv4=true\nipv6=true\nmeter_visible=true\nspeed=2\ntop_most=true\ntransparency=70\nunit_fee=1\nunit_size=4096\n' \
        "$VA" >"$home/config/gavelstrand/settings.ini"
    printf 'gavelstrand-state 1\nrun_state=1\nunits=0\ncarry=0\nperiod_start=2026-12-01\nlast_period_fee=-1\nalert_nearly=0\nalert_used=0\nalert_multiple=0\nend\n' \
        >"$home/state/gavelstrand/state"
    ip netns exec "$NS" env -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$DISPLAY_NAME" QT_QPA_PLATFORM=xcb \
        XDG_RUNTIME_DIR="$home/runtime" HOME="$home/home" XDG_CONFIG_HOME="$home/config" \
        XDG_STATE_HOME="$home/state" ASAN_OPTIONS=detect_leaks=0 "$program" >"$home/log" 2>&1 &
    local pid=$!
    PIDS+=("$pid")
    local strip=""
    for _ in $(seq 100); do
        strip=$(x xdotool search --onlyvisible --name '^Gavelstrand$' 2>/dev/null | head -n1 || true)
        [[ -n $strip ]] && break
        sleep 0.1
    done
    [[ -n $strip ]] || { cat "$home/log"; echo "no strip window" >&2; exit 1; }
    echo "$program (pid $pid)"
    sleep 5
    measure "$pid" "running, window never opened"
    x xdotool mousemove --window "$strip" 10 10 click 3
    sleep 1
    x xdotool key Escape
    sleep 2
    measure "$pid" "running, after the popup menu"
    if LC_ALL=C grep -qaF '사용량 보기' "$program"; then
        for round in 1 2; do
            x xdotool mousemove --window "$strip" 10 10 click 3
            sleep 1
            x xdotool key --delay 100 Up Up Up Return
            local win=""
            for _ in $(seq 50); do
                win=$(x xdotool search --onlyvisible --name '^사용량 보기$' 2>/dev/null | head -n1 || true)
                [[ -n $win ]] && break
                sleep 0.1
            done
            [[ -n $win ]] || { echo "the usage window did not open" >&2; exit 1; }
            measure "$pid" "usage window open ($round)"
            x xdotool windowfocus --sync "$win" key Escape
            sleep 5
            measure "$pid" "running, window closed ($round)"
        done
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

for program in "$@"; do
    run "$program"
done
