#!/usr/bin/env bash
# The strip's place is kept across restarts, under openbox with a tint2 panel:
# the strip is dragged with the mouse (the window manager's move), the program
# ended through its popup menu ("종료하기"), started again, and the strip stands
# where it was dropped. Then a kept place beyond the screen's right edge and
# under the panel: the strip starts wholly on the screen, in the corner of the
# area the panel leaves free, and the kept place stays as it was (the monitor
# it was meant for may come back).
#
#   strip_kept_place.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
E2E_TAG="${E2E_TAG:-gps$$}"
# Three starts and ends of the program on a loaded machine.
E2E_DEADLINE_S=240
source "$(dirname "$0")/e2e_common.sh"

e2e_require openbox tint2
e2e_begin
e2e_make_network
e2e_start_xvfb
e2e_start_openbox_with_panel
read -r area_x area_y area_w area_h < <(work_area)
SETTINGS="$E2E_TMP/config/gavelstrand/settings.ini"

# "X Y" of a window's top-left corner.
place_of() {
    local pos
    read -r pos _ < <(window_geometry "$1")
    echo "${pos%,*} ${pos#*,}"
}

# The popup menu's last item, "종료하기"; waits until the program has ended.
exit_through_menu() {
    open_menu_on "$(strip_window)" >/dev/null
    x xdotool key --delay 100 Up Return
    wait_until 20 '! program_alive' || fail "the program did not end from its menu"
    wait "$PROGRAM_PID"
    log "program ended from its menu with status $?"
}

setting() { sed -n "s/^$1=//p" "$SETTINGS"; }

# Round 1: the first start, by the tray; a drag moves it.
e2e_start_program
strip=$(strip_window)
read -r x0 y0 < <(place_of "$strip")
log "strip placed by the tray at $x0,$y0"
[ -z "$(setting strip_dragged)" ] || fail "a place is kept before any drag: $(cat "$SETTINGS")"

# Pressed near its left end, carried 300 px left and 200 px up in steps; the
# pointer is nudged until the window manager has moved the window, then let go.
px=$((x0 + 10)) py=$((y0 + 11))
x xdotool mousemove "$px" "$py" mousedown 1
for step in 1 2 3 4 5 6; do
    x xdotool mousemove $((px - step * 50)) $((py - step * 33))
done
tx=$((px - 300)) ty=$((py - 200))
# shellcheck disable=SC2016 # wait_until evaluates it
wait_until 15 'x xdotool mousemove $((tx + 1)) $ty mousemove $tx $ty; [ "$(place_of "$strip")" != "$x0 $y0" ]' ||
    fail "the strip did not follow the drag"
x xdotool mouseup 1
# The program keeps the place once the window manager's move has ended.
wait_until 15 '[ "$(setting strip_dragged)" = true ]' || fail "the drop was not kept: $(cat "$SETTINGS")"
read -r x1 y1 < <(place_of "$strip")
log "strip dropped at $x1,$y1"
[ "$x1 $y1" != "$x0 $y0" ] || fail "the strip did not move"

exit_through_menu
[ "$(setting strip_left) $(setting strip_top)" = "$x1 $y1" ] ||
    fail "kept $(setting strip_left),$(setting strip_top), dropped at $x1,$y1"

# Round 2: the next start finds the strip where it was dropped.
e2e_start_program
read -r x2 y2 < <(place_of "$(strip_window)")
[ "$x2 $y2" = "$x1 $y1" ] || fail "after the restart the strip is at $x2,$y2, not at $x1,$y1"
log "strip starts where it was dropped: $x2,$y2"
exit_through_menu

# Round 3: a place beyond the right edge and under the panel (a larger screen
# or another monitor before): wholly on the screen, above the panel.
sed -i -e 's/^strip_left=.*/strip_left=1500/' -e 's/^strip_top=.*/strip_top=760/' "$SETTINGS"
e2e_start_program
read -r x3 y3 < <(place_of "$(strip_window)")
want_x=$((area_x + area_w - 139)) want_y=$((area_y + area_h - 22))
[ "$x3 $y3" = "$want_x $want_y" ] ||
    fail "a place off the screen starts at $x3,$y3, not clamped to $want_x,$want_y"
[ "$(setting strip_left) $(setting strip_top)" = "1500 760" ] ||
    fail "the clamped place replaced the kept one: $(cat "$SETTINGS")"
log "a place off the screen starts clamped at $x3,$y3"
exit_through_menu

log "PASS"
