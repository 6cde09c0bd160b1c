#!/usr/bin/env bash
# Driven only with the mouse and the keyboard: start from the strip's menu,
# traffic is counted, the unit fee changed to 2 in the settings dialog stops
# and resets the measurement, and after a new start the strip follows the new
# fee.
#
#   dialog_changes_fee.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
source "$(dirname "$0")/e2e_common.sh"

e2e_require
e2e_begin
e2e_make_network
e2e_start_sink
e2e_start_xvfb
e2e_start_program
strip=$(strip_window)

# "계측 시작하기 (&S)" by its mnemonic.
start_from_menu() {
    local menu
    menu=$(open_menu_on "$strip") || exit 1
    close_with_keys "$menu" s
}

start_from_menu
expect_strip running 0 fee-started

count=2000 payload=1400
fee1=$(expected_fee $count $payload)
e2e_send_udp "$count" "$payload"
expect_strip running "$fee1" fee-first-traffic

# The unit fee is the third tab stop after the focused confirm button; Return
# confirms, which stops and resets a running measurement.
dialog=$(open_settings_from_menu_on "$strip") || exit 1
x xdotool key --delay 100 Tab Tab Tab ctrl+a
x xdotool type --delay 100 2
sleep 0.3
screenshot "$dialog" "$OUT_DIR/fee-dialog-unit-fee-2.png"
log "dialog with the new unit fee: $OUT_DIR/fee-dialog-unit-fee-2.png"
close_with_keys "$dialog" Return
program_alive || fail "the program ended"
expect_strip stopped 0 fee-reset-by-dialog

start_from_menu
expect_strip running 0 fee-restarted
e2e_send_udp "$count" "$payload"
expect_strip running "$(expected_fee $count $payload 2)" fee-second-traffic

log "PASS"
