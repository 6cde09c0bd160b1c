#!/usr/bin/env bash
# End to end under wine: the real gavelstrand.exe, started in a network
# namespace of its own on a state file the Linux build wrote (a Running
# measurement), shown on an X display, counts 100 UDP datagrams of 1,000 bytes
# through the interface counters exactly: the state file holds the count, and
# the strip's pixels on the screen show its fee, as the shared composition
# draws it for the count the kernel saw; raw sockets, which wine refuses, are
# a line in the log and no box. A second copy exits at once and the first
# counts on.
#   e2e_counts_traffic.sh WINE_RUN PROGRAM READER STATE_FIXTURE
# Needs root (namespaces), ip, Xvfb and xdotool; skipped (77) without them.
source "$(dirname "$0")/wine_e2e_common.sh"
begin_on_fixture "$4"
start_bytes=$fixture_bytes

before=$(kernel_ip_bytes)
start_program
await_counting 1
log "the program says: $(cat "$data/gavelstrand.log")"
# Run as root the program tries raw sockets, which wine refuses: the
# interface counters count instead, and that is said in the log, not in a box.
await_log "capture: raw sockets refused on \"${tag}a\"" 1
[ "$(logged_alerts | wc -l)" -eq 0 ] || fail "alerts at the start: $(logged_alerts)"
await_alert_boxes
strip_window >/dev/null
strip_shows running "$start_bytes"

# A second copy ends at once; the first goes on.
timeout 60 ip netns exec "$ns_app" "$run" "$program" </dev/null >/dev/null 2>&1 ||
    fail "a second copy did not end by itself"
process_gone "$program_pid" && fail "the first copy ended"

send_datagrams 100 1000
after=$(kernel_ip_bytes)

# 100 datagrams of 1,000 bytes: 100 x (20 + 8 + 1000) IP bytes, and nothing
# else crossed the link (the kernel's own counters say the same).
sent=$((after - before))
[ "$sent" -eq 102800 ] || fail "the kernel counted $sent IP bytes on the link, not 102800"
await_state 1 $((start_bytes + sent)) "$unit"
strip_shows running $((start_bytes + sent))
await_alert_boxes
echo "1 passed, 0 failed"
