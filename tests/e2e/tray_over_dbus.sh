#!/usr/bin/env bash
# The tray icon on a StatusNotifierItem host, as GNOME's AppIndicator and KDE
# show it: a private session bus with a minimal watcher. The item registers
# with a real menu; the menu read over com.canonical.dbusmenu has the popup's
# texts and marks; a "clicked" event starts the measurement (the strip turns to
# Running); hiding the strip from the menu and activating the item brings it
# back; a ContextMenu call is answered at once.
#
#   tray_over_dbus.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
source "$(dirname "$0")/e2e_common.sh"
HOST="$(dirname "$0")/sni_host.py"
PY=/usr/bin/python3

e2e_require dbus-daemon
if ! "$PY" -c 'import dbus, dbus.mainloop.glib; from gi.repository import GLib' 2>/dev/null; then
    skip "missing $PY with python3-dbus and python3-gi for the StatusNotifierItem host"
fi
e2e_begin
e2e_make_network
e2e_start_sink
e2e_start_xvfb

e2e_start_bus_with_watcher watcher

host() { timeout 30 "$PY" "$HOST" "$@"; }

e2e_start_program_on_bus 20

read -r service menu_path < <(host item) || fail "no item registered: $(cat "$E2E_TMP/watcher.log")"
log "item $service, menu $menu_path"
if [ -z "$menu_path" ] || [ "$menu_path" = /NO_DBUSMENU ]; then
    fail "the item exports no menu ($menu_path)"
fi
grep -q "registered $service" "$E2E_TMP/watcher.log" || fail "the watcher did not see $service"

# Compares the menu read over D-Bus with what it must say.
expect_layout() {
    local want=$1 got
    got=$(host layout "$service" "$menu_path") || fail "GetLayout failed: $got"
    [ "$got" = "$want" ] || fail "menu over D-Bus:
$got
expected:
$want"
    log "menu over D-Bus as expected ($2)"
}

expect_layout "계량기 감추기 (_H) enabled
---
계측 시작하기 (_S) enabled
계측 일시중지 (_P) disabled
계측 종료하기 (_E) disabled
---
업데이트 속도 (_U) enabled submenu
  느림 enabled unchecked
  보통 enabled unchecked
  빠름 enabled checked
사용량 보기 enabled
설정하기 enabled
---
종료하기 (_X) enabled" "stopped, strip shown"
expect_strip stopped 0 sni-strip-start

host click "$service" "$menu_path" "계측 시작하기 (_S)" >/dev/null || fail "the click was not delivered"
expect_strip running 0 sni-strip-running
expect_layout "계량기 감추기 (_H) enabled
---
계측 시작하기 (_S) disabled
계측 일시중지 ( _P) enabled
계측 종료하기 (_E) enabled
---
업데이트 속도 (_U) enabled submenu
  느림 enabled unchecked
  보통 enabled unchecked
  빠름 enabled checked
사용량 보기 enabled
설정하기 enabled
---
종료하기 (_X) enabled" "running"

# The item carries the icon, and its tip the fee as it grows.
# The tip's text (all but the last line, the icon) must match the extended
# regular expression <want> whole.
expect_tip() {
    local want=$1 got
    got=$(host tip "$service") || fail "cannot read the item's tooltip: $got"
    [[ "$(head -n -1 <<<"$got")" =~ ^${want}$ ]] && [ -n "$(tail -n1 <<<"$got")" ]
}
# Running: the fee and the fee the period is heading for.
expect_tip "Gavelstrand
0원, 예상 0원" || fail "tooltip or icon: $(host tip "$service")"
count=3000 payload=1000
fee=$(expected_fee $count $payload)
e2e_send_udp "$count" "$payload"
expect_strip running "$fee" sni-strip-counted
wait_until 5 "expect_tip 'Gavelstrand
${fee}원, 예상 [0-9]+원'" || fail "the tooltip does not show the fee $fee: $(host tip "$service")"
log "tooltip and icon: $(host tip "$service" | paste -sd' ')"

# The middle speed from the host: checked, and reading 중간.
host click "$service" "$menu_path" "보통" >/dev/null || fail "the speed click was not delivered"
# shellcheck disable=SC2016 # wait_until evaluates it
wait_until 5 'host layout "$service" "$menu_path" | grep -qx "  중간 enabled checked"' ||
    fail "the middle speed is not checked: $(host layout "$service" "$menu_path")"

# Hidden from the menu, brought back by activating the item.
strip=$(strip_window)
host click "$service" "$menu_path" "계량기 감추기 (_H)" >/dev/null || fail "the hide click was not delivered"
wait_until 5 '! strip_window >/dev/null' || fail "the strip did not hide"
log "strip hidden from the menu"
# shellcheck disable=SC2016 # wait_until evaluates it
wait_until 5 'host layout "$service" "$menu_path" | grep -qx "계량기 보기 (_O) enabled"' ||
    fail "the menu does not offer to show the strip: $(host layout "$service" "$menu_path")"
host activate "$service" || fail "Activate failed"
wait_until 5 'strip_window >/dev/null' || fail "Activate did not show the strip"
[ "$(strip_window)" = "$strip" ] || fail "another strip window appeared"
expect_strip running "$fee" sni-strip-activated

# The host's own request for the menu is answered while the menu is open.
out=$(host context "$service") || fail "ContextMenu got no answer: $out"
log "ContextMenu $out"
x xdotool key Escape
program_alive || fail "the program ended"

# Exit from the menu ends the program, and the item goes with it.
host click "$service" "$menu_path" "종료하기 (_X)" >/dev/null || fail "the exit click was not delivered"
wait_until 10 '! program_alive' || fail "the program did not end on its exit command"
wait "$PROGRAM_PID"
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$E2E_TMP/program.log")"
# The icon had its image before it was shown.
if grep -q "No Icon set" "$E2E_TMP/program.log"; then
    fail "the icon was shown before it had an image: $(cat "$E2E_TMP/program.log")"
fi
log "PASS"
