#!/usr/bin/env bash
# End to end under wine: the real gavelstrand.exe counts from the interface
# counters on a link that is deleted and made anew while it counts, and its
# count equals what the kernel's own counters of the links say crossed them.
# First the link goes, the program sees it gone, and it is made anew under its
# old interface index (wine keeps the LUID) and carries more than the old one
# did before the program looks again; then it is made anew under a new index
# (wine: a new LUID, the old one listed as gone), going and coming between two
# updates. Both times every byte counts once.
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

# The program is stopped (SIGSTOP) while the new link is made and carries its
# burst, so all of that happens between two of its updates, whatever the
# machine's speed; then it goes on.
pids=$(program_pids)
[ -n "$pids" ] || fail "no process of the program"
hold() { kill -STOP $pids || fail "cannot stop the program"; }
go_on() { kill -CONT $pids || fail "cannot continue the program"; }
waiting="capture: waiting for a network interface; nothing is counted meanwhile"

# Made anew under its old index: wine keeps the LUID, the index and the
# link-layer address it saw first, so only the link's absence at a reading
# tells the new link from the old. The program sees it gone, then the new
# link comes and carries more than the old one held before the program looks.
index=$(in_app cat "/sys/class/net/${tag}a/ifindex")
delete_link
await_log "$waiting" 1
hold
make_link "$index"
burst_on_new_link
go_on
await_state 1 "$bytes" "$unit"
log "made anew under index $index after the program saw it gone: the count is the kernel's"

# Gone and made anew under a new index (wine: a new LUID, the old one listed
# as gone) all between two updates.
hold
delete_link
make_link
burst_on_new_link
go_on
await_state 1 "$bytes" "$unit"
log "made anew under index $(in_app cat "/sys/class/net/${tag}a/ifindex"): the count is the kernel's"
strip_shows running "$bytes"
echo "1 passed, 0 failed"
