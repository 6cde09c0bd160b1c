#!/usr/bin/env bash
# The count follows the connection: started before any interface exists, the
# program says so once and measures the link as soon as it appears; when the
# link is deleted and made again (a modem reconnecting), counting goes on
# under the new interface index without the user doing anything.
#
#   follows_connection.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
source "$(dirname "$0")/e2e_common.sh"

e2e_require
e2e_begin
e2e_make_namespaces
e2e_start_sink
e2e_start_xvfb

# No interface yet: the one message, and the strip all the same.
e2e_start_program
close_alert
program_alive || fail "the program ended after its message"
strip=$(strip_window)

# The link appears a moment later and is measured without a word.
e2e_make_link
wait_capture_bound
point_at "$strip"
x xdotool click --repeat 2 --delay 100 1
expect_strip running 0 follow-started

count=100 payload=972 # datagrams of 1,000 bytes
e2e_send_udp "$count" "$payload"
expect_strip running "$(expected_fee $count $payload)" follow-first-hundred

# The link goes away (one failed read, shown once) and comes back as new.
old_index=$(app_ifindex)
ip -n "$NS_APP" link del "$VETH_APP" || fail "cannot delete $VETH_APP"
close_alert
e2e_make_link
[ "$(app_ifindex)" != "$old_index" ] || fail "the new link has the old index"
wait_capture_bound
expect_strip running "$(expected_fee $count $payload)" follow-link-back

e2e_send_udp "$count" "$payload"
expect_strip running "$(expected_fee $((2 * count)) $payload)" follow-second-hundred

[ -z "$(x xdotool search --onlyvisible --name '^Alert!$')" ] || fail "another Alert! box is open"
program_alive || fail "the program ended"
log "PASS"
