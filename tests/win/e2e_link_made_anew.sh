#!/usr/bin/env bash
# End to end under wine: the real gavelstrand.exe counts from the interface
# counters on a link that is deleted and made anew while it counts, and its
# count equals what the kernel's own counters of the two links say crossed
# them. First the link is made anew under its old interface index (wine keeps
# the LUID: only the link-layer address tells the new link from the old) and
# at once carries more than the old one did, so its counters pass the old
# ones, mostly within one update; then it is made anew under a new index
# (wine: a new LUID, the old one listed as gone). Whether the program sees the
# link gone at a reading or only the new one, every byte counts once.
#   e2e_link_made_anew.sh WINE_RUN PROGRAM READER STATE_FIXTURE
# Needs root (namespaces), ip, python3, Xvfb and xdotool; skipped (77) without
# them.
source "$(dirname "$0")/wine_e2e_common.sh"
begin_on_fixture "$4"
bytes=$fixture_bytes

start_program
await_counting 1
strip_window >/dev/null

# A burst on the first link, counted exactly (read before the link goes).
traffic
await_state 1 "$bytes" "$unit"
log "the first link's burst is counted"

# The link deleted and made anew, then 300 datagrams: the new link's counters
# (zero at its making) hold exactly what crossed it.
burst_on_new_link() {
    send_datagrams 300 1000
    local crossed
    crossed=$(kernel_ip_bytes)
    [ "$crossed" -eq 308400 ] || fail "the kernel counted $crossed IP bytes on the new link, not 308400"
    bytes=$((bytes + crossed))
}

index=$(in_app cat "/sys/class/net/${tag}a/ifindex")
delete_link
make_link "$index"
burst_on_new_link
await_state 1 "$bytes" "$unit"
log "made anew under index $index: the count is the kernel's"

delete_link
make_link
burst_on_new_link
await_state 1 "$bytes" "$unit"
log "made anew under index $(in_app cat "/sys/class/net/${tag}a/ifindex"): the count is the kernel's"
strip_shows running "$bytes"
echo "1 passed, 0 failed"
