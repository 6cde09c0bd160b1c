#!/usr/bin/env bash
# End to end under wine, driven only with the mouse and the keyboard (xdotool)
# on the real gavelstrand.exe in a network namespace of its own, shown on an X
# display: the strip's popup menu pauses, starts and stops the measurement; its
# exit item ends the program, and started again the program shows and keeps
# the same count and adds new traffic to it exactly; traffic just before the
# end of the Windows session (WM_QUERYENDSESSION, WM_ENDSESSION, then the
# process ended) is kept as well; a new unit fee typed into
# the settings dialog during a pause changes the fee the strip shows for the
# kept count once the measurement goes on, and for new traffic after a stop. After every step the
# strip's pixels on the screen are compared with the shared composition of the
# run state and of the fee for the count the kernel saw (under the settings in
# settings.ini), and the state file is checked.
#   e2e_menu_restart_settings.sh WINE_RUN PROGRAM READER STATE_FIXTURE
# Needs root (namespaces), ip, Xvfb and xdotool; skipped (77) without them.
source "$(dirname "$0")/wine_e2e_common.sh"
begin_on_fixture "$4"
bytes=$fixture_bytes

visible_windows() { x search --onlyvisible --name '' 2>/dev/null | wc -l; }
more_windows_than() { [ "$(visible_windows)" -gt "$1" ]; }

# A right click on the strip opens its popup menu: a new window on the display.
open_menu() {
    local before
    before=$(visible_windows)
    x mousemove --window "$strip" 70 11 click 3
    await more_windows_than "$before" || fail "no popup menu after a right click on the strip"
}

# Chooses a menu item with its keys, then takes the pointer off the strip.
menu() {
    open_menu
    x key --delay 100 "$@"
    x mousemove 100 100
}

# The strip and the state file both show run state $1 ($2 by name) and the count.
expect() {
    strip_shows "$2" "$bytes"
    await_state "$1" "$bytes" "$unit"
}

# After $1 the program ends, the state file holds the running count, and
# started again (the $2nd start) the program shows it.
started_again_with_count() {
    await process_gone "$program_pid" || fail "the program outlived $1"
    state_is 1 "$bytes" "$unit" ||
        fail "after $1 the state file holds run state $(state_value run_state) and $(state_bytes "$unit") bytes, not 1 and $bytes"
    start_program
    await_counting "$2"
    strip=$(strip_window)
    strip_shows running "$bytes"
    # The keys below go to the strip's menu and the dialog, not to a box.
    await_alert_boxes
    close_alert_boxes
}

start_program
await_counting 1
strip=$(strip_window)
strip_shows running "$bytes"

log "the menu pauses and starts (no alert box at the start: wine's refusal of raw sockets is a log line)"
await_alert_boxes
menu p # "계측 일시중지 ( &P)"
expect 2 paused
menu s # "계측 시작하기 (&S)"
expect 1 running
close_alert_boxes

log "the menu's exit item ends the program; started again it keeps the count"
menu x # "종료하기 (&X)"
started_again_with_count "the exit item" 2
traffic
expect 1 running

log "traffic, then the end of the Windows session: the count is saved, and started again the program shows it"
traffic
said=$(in_app timeout 120 "$run" "$reader" endsession 2>/dev/null | tr -d '\r')
[ "$said" = "session ended" ] || fail "the end of the session: $said"
# Saved at WM_ENDSESSION, before the process was ended.
started_again_with_count "the end of the session" 3

log "a new unit fee from the settings dialog while paused: the count stays, and going on shows its new fee"
menu p
expect 2 paused
# "설정하기": the second item from the bottom.
menu Up Up Return
dialog=$(in_app timeout "$wait_limit" xdotool search --sync --onlyvisible --name '^설정하기$' |
    head -n 1)
[ -n "$dialog" ] || fail "the settings dialog did not open"
# No window manager gives it the keyboard. In it "확인" has the focus; the
# unit fee is the third tab stop after it.
x windowfocus --sync "$dialog"
x key --delay 100 Tab Tab Tab End shift+Home
x type --delay 100 0.75
x key Return
await grep -qx 'unit_fee=0.75' "$settings_file" ||
    fail "settings.ini did not take the new unit fee: $(cat "$settings_file" 2>/dev/null)"
await_state 2 "$bytes" "$unit"
# The fee is worked out at the update ticks of a running measurement.
menu s
expect 1 running

log "the menu stops (no count) and starts again: new traffic at the new fee"
menu e # "계측 종료하기 (&E)"
bytes=0
expect 3 stopped
menu s
expect 1 running
traffic
expect 1 running
echo "1 passed, 0 failed"
