#!/usr/bin/env bash
# IPv6 is counted like IPv4; switched off in the protocols dialog (opened from
# the settings dialog's "설정" button, driven by the keyboard) it is not, while
# IPv4 still is.
#
#   protocol_choice.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
E2E_IPV6=1
source "$(dirname "$0")/e2e_common.sh"

e2e_require
[ -d /proc/sys/net/ipv6 ] || skip "the kernel has no IPv6"
e2e_begin
e2e_make_network
e2e_start_sink
e2e_start_xvfb
e2e_start_program
strip=$(strip_window)
wait_capture_bound

point_at "$strip"
x xdotool click --repeat 2 --delay 100 1
expect_strip running 0 protocol-started

# 100 IPv6 datagrams of 1,000 bytes: 24 units.
count=100 payload=952
e2e_send_udp6 "$count" "$payload"
expect_strip running $((count * (payload + 48) / 4096)) protocol-ipv6-counted

# Settings dialog from the menu; Shift+Tab five times from the focused confirm
# button passes "정보...", the budget group's three fields and reaches "설정",
# which opens the protocols dialog. There:
# Tab Tab Tab to "IPv6", Space unticks it, Return confirms; Return confirms the
# settings dialog too, which stops the running measurement.
dialog=$(open_settings_from_menu_on "$strip") || exit 1
x xdotool key --delay 100 shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space
protocols=""
wait_until 15 'protocols=$(x xdotool search --onlyvisible --name "^검사 프로토콜\$" | head -n1); [ -n "$protocols" ]' ||
    fail "the protocols dialog did not open"
x xdotool key --delay 100 Tab Tab Tab space
sleep 0.3
screenshot "$protocols" "$OUT_DIR/protocol-dialog-ipv6-off.png"
log "protocols dialog: $OUT_DIR/protocol-dialog-ipv6-off.png"
close_with_keys "$protocols" Return
# Without a window manager nobody gives the settings dialog the keyboard back:
# focus it, as a click would. Its focus is on "설정"; five Tabs pass the budget
# group's three fields and "정보..." and wrap round to the confirm button.
x xdotool windowfocus "$dialog"
sleep 0.3
close_with_keys "$dialog" Tab Tab Tab Tab Tab Return
expect_strip stopped 0 protocol-reset

point_at "$strip"
x xdotool click --repeat 2 --delay 100 1
expect_strip running 0 protocol-restarted
e2e_send_udp6 "$count" "$payload"
expect_strip running 0 protocol-ipv6-not-counted
e2e_send_udp "$count" 972
expect_strip running $((count * 1000 / 4096)) protocol-ipv4-still-counted

log "PASS"
