#!/usr/bin/env bash
# No message box stops the meter. Started before any interface exists, the
# program says so in a box; while that box stands the strip takes a double
# click, the link comes up, and the traffic is counted and drawn. Five link
# flaps give five lines on stderr but one "WSARecv failed" box, beside which
# the strip keeps counting and still opens its menu.
#
#   boxes_never_block.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
source "$(dirname "$0")/e2e_common.sh"

e2e_require
e2e_begin
e2e_make_namespaces
e2e_start_sink
e2e_start_xvfb

alert_boxes() { windows_named 'Alert!'; }

e2e_start_program
wait_until 10 '[ -n "$(alert_boxes)" ]' || fail "no box said that there is no interface"
no_adapter=$(alert_boxes | head -n1)
grep -q '^gavelstrand: Alert!: Unable to obtain selected network adapter!$' "$E2E_TMP/program.log" ||
    fail "the box is not the missing interface's: $(cat "$E2E_TMP/program.log")"
log "no-interface box $no_adapter"

# The box blocks nothing: the strip starts on a double click.
strip=$(strip_window)
point_at "$strip"
x xdotool click --repeat 2 --delay 100 1
expect_strip running 0 boxes-started-beside-box

# The link comes up and is counted and drawn while the box stands.
e2e_make_link
wait_capture_bound
count=100 payload=972 # datagrams of 1,000 bytes
e2e_send_udp "$count" "$payload"
expect_strip running "$(expected_fee $count $payload)" boxes-counted-beside-box
window_visible "$no_adapter" || fail "the no-interface box went by itself"
# The strip took the focus with the double click; the user goes back to the box.
x xdotool windowfocus --sync "$no_adapter"
close_with_keys "$no_adapter" Return

# Five flaps of the link: each failed read is one line on stderr, and the box
# that says so stands once.
failed_line='^gavelstrand: Alert!: WSARecv failed. Code 100$'
for flap in 1 2 3 4 5; do
    ip -n "$NS_APP" link set "$VETH_APP" down || fail "cannot take $VETH_APP down"
    wait_until 10 "[ \$(grep -c '$failed_line' '$E2E_TMP/program.log') -ge $flap ]" ||
        fail "flap $flap left no line on stderr: $(cat "$E2E_TMP/program.log")"
    ip -n "$NS_APP" link set "$VETH_APP" up || fail "cannot bring $VETH_APP up"
    wait_until 5 "ip -n '$NS_APP' -o link show dev '$VETH_APP' | grep -q ' state UP '" ||
        fail "the link did not come up after flap $flap"
done
lines=$(grep -c "$failed_line" "$E2E_TMP/program.log")
[ "$lines" -eq 5 ] || fail "five flaps gave $lines lines on stderr"
boxes=$(alert_boxes)
[ "$(echo "$boxes" | grep -c .)" -eq 1 ] || fail "five flaps left these boxes: $boxes"
log "five flaps: $lines lines on stderr, one box $boxes"

# Beside that box the strip counts on and opens its menu.
e2e_send_udp "$count" "$payload"
expect_strip running "$(expected_fee $((2 * count)) $payload)" boxes-counted-after-flaps
menu=$(open_menu_on "$(strip_window)") || exit 1
close_with_keys "$menu" Escape
window_visible "$boxes" || fail "the box went with the menu"
program_alive || fail "the program ended"
log "PASS"
