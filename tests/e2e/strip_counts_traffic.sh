#!/usr/bin/env bash
# The real program on a virtual display: the strip takes its place with its
# window properties, a double click starts the measurement, traffic from the
# peer shows as the expected fee, a second double click pauses it and the strip
# shows the paused symbol at once (the update timer stops with the pause, so
# only the pause itself can redraw it), and a second copy leaves at once.
#
#   strip_counts_traffic.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
source "$(dirname "$0")/e2e_common.sh"

e2e_require
e2e_begin
e2e_make_network
e2e_start_sink
e2e_start_xvfb
e2e_start_program

strip=$(strip_window)

# The running program keeps no capability once it has its capture socket.
cap_eff=$(awk '/^CapEff:/ {print $2}' "/proc/$PROGRAM_PID/status")
[ "$cap_eff" = "0000000000000000" ] || fail "the running program holds capabilities: CapEff $cap_eff"
log "CapEff $cap_eff"

# Bottom-right corner of a 1024x768 screen with no panel.
geometry=$(window_geometry "$strip")
[ "$geometry" = "880,741 139x22" ] || fail "strip geometry is '$geometry', expected '880,741 139x22'"
log "strip geometry $geometry"

props=$(x xprop -id "$strip" _NET_WM_WINDOW_OPACITY _NET_WM_STATE)
log "$props"
grep -q '^_NET_WM_WINDOW_OPACITY(CARDINAL) = 2998055602$' <<<"$props" ||
    fail "opacity is not 178/255"
grep -q '_NET_WM_STATE_ABOVE' <<<"$props" || fail "strip is not in the above state"
grep -q '_NET_WM_STATE_SKIP_TASKBAR' <<<"$props" || fail "strip does not skip the taskbar"

expect_strip stopped 0 strip-before-start

# A double click starts the measurement.
point_at "$strip"
x xdotool click --repeat 2 --delay 100 1
expect_strip running 0 strip-started

count=3000 payload=1000
e2e_send_udp "$count" "$payload"
expect_strip running "$(expected_fee $count $payload)" strip-counted

x xdotool click --repeat 2 --delay 100 1
expect_strip paused "$(expected_fee $count $payload)" strip-paused

# A second copy in the same session leaves at once, quietly, with status 0.
start=$(date +%s%N)
app_env timeout 10 "$PROGRAM" >"$E2E_TMP/second.log" 2>&1
status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
log "second copy: status $status after $elapsed_ms ms"
[ "$status" -eq 0 ] || fail "second copy exited with $status: $(cat "$E2E_TMP/second.log")"
program_alive || fail "the first copy ended"
[ "$(strip_window)" = "$strip" ] || fail "the strip window changed"
expect_strip paused "$(expected_fee $count $payload)" strip-after-second-copy

log "PASS"
