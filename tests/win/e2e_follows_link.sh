#!/usr/bin/env bash
# End to end under wine: the real gavelstrand.exe, started in a network
# namespace before the interface it will measure exists, says once that it has
# no adapter and waits; it follows the connection: when the link appears it
# counts on it, and 100 UDP datagrams of 1,000 bytes are counted exactly (the
# kernel's counters of the same run say how many IP bytes crossed); the link
# taken away and brought back is followed again and counted exactly again, and
# the strip's pixels on the screen show the fee of the whole count. At the end
# of the session the usage record (usage.tsv) holds both bursts, byte for byte
# and packet for packet.
#   e2e_follows_link.sh WINE_RUN PROGRAM READER STATE_FIXTURE
# Needs root (namespaces), ip, python3, Xvfb and xdotool; skipped (77) without
# them.
source "$(dirname "$0")/wine_e2e_common.sh"
begin_on_fixture "$4" no-link
bytes=$fixture_bytes

no_adapter="Unable to obtain selected network adapter!"
waiting="capture: waiting for a network interface; nothing is counted meanwhile"

start_program
await_log "$no_adapter" 1
await_log "$waiting" 1
# The alert stands in a box, which stays open while the program follows the link.
await_alert_boxes
[ "$(log_lines "capture: counting on")" -eq 0 ] || fail "counting before there is a link"
log "started without a link: the program waits"

# A burst that the program counts exactly: the state file grows by what the
# kernel counted on the link, and the measurement still runs.
counted_burst() {
    traffic
    await_state 1 "$bytes" "$unit"
}

# The link appears: the program counts on it.
t0=$SECONDS
make_link
await_counting 1
log "counting on ${tag}a $((SECONDS - t0)) s after the link came up"
counted_burst

# The link goes away (a modem hanging up) and comes back.
delete_link
await_log "$waiting" 2
log "the program saw the link go"
t0=$SECONDS
make_link
await_counting 2
log "counting on ${tag}a again $((SECONDS - t0)) s after it came back"
counted_burst
strip_shows running "$bytes"
# Said once at the start, not again while it waited for the link; each alert
# in one box (wine's refusal of raw sockets is a log line, no box).
[ "$(log_lines "$no_adapter")" -eq 1 ] || fail "\"$no_adapter\" said more than once"
await_alert_boxes

# True when usage.tsv holds $1 IP bytes in $2 packets, all charged, summed
# over its hours and days (not the alert line).
usage_holds() {
    [ -f "$data/usage.tsv" ] && python3 - "$data/usage.tsv" "$1" "$2" <<'PY'
import sys
rows = [l.split("\t") for l in open(sys.argv[1]).read().split("\n")[1:]]
rows = [r for r in rows if len(r) == 6]
down, up, ddown, dup, charged = (sum(int(r[i]) for r in rows) for i in range(1, 6))
sys.exit(0 if (down + up, ddown + dup, charged) == (int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[2])) else 1)
PY
}

# The end of the session saves the usage record: both bursts, 200 datagrams
# (the counters' packets) and 205,600 IP bytes.
in_app timeout 120 "$run" wineboot --end-session </dev/null >/dev/null 2>&1
await usage_holds $((bytes - fixture_bytes)) 200 ||
    fail "usage.tsv does not hold both bursts: $(cat "$data/usage.tsv" 2>/dev/null)"
log "usage.tsv: $(tr '\t\n' ' |' <"$data/usage.tsv")"
echo "1 passed, 0 failed"
