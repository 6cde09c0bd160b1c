#!/usr/bin/env bash
# End to end under wine, driven with xdotool on the real gavelstrand.exe: the
# strip's popup menu is opened and closed by a click elsewhere on the screen
# (the button is still down when the pointer comes back over the strip), then
# opened again and its exit item chosen. Twenty times in a row the program
# ends, no process of it is left in its wine prefix, and the next start shows
# its strip again. A drag that started from that stray button state ran the
# exit inside the system's move loop, which swallowed the quit: the program
# hung for good and every later start showed nothing.
#   e2e_exit_after_outside_click.sh WINE_RUN PROGRAM READER STATE_FIXTURE
# Needs root (namespaces), ip, Xvfb and xdotool; skipped (77) without them.
source "$(dirname "$0")/wine_e2e_common.sh"
begin_on_fixture "$4"

rounds=20

visible_windows() { x search --onlyvisible --name '' 2>/dev/null | wc -l; }
more_windows_than() { [ "$(visible_windows)" -gt "$1" ]; }
windows_are() { [ "$(visible_windows)" -eq "$1" ]; }

program_processes() { program_pids | wc -l; }
no_program_process() { [ "$(program_processes)" -eq 0 ]; }

# Presses the button on the bare screen until the menu closes (a press that
# comes before the menu took the pointer is the screen's alone); the button
# stays down.
close_menu_outside() {
    local attempt until
    for attempt in 1 2 3 4 5; do
        x mousemove 300 300 mousedown 1
        until=$((SECONDS + 10))
        while [ $SECONDS -lt $until ]; do
            windows_are "$before" && return 0
            sleep 0.2
        done
        x mouseup 1
    done
    return 1
}

for round in $(seq 1 $rounds); do
    start_program
    strip=$(strip_window)
    before=$(visible_windows)
    # The menu, closed by a click outside it (on the bare screen), the button
    # pressed there and released over the strip.
    x mousemove --window "$strip" 70 11 click 3
    await more_windows_than "$before" || fail "round $round: no popup menu"
    close_menu_outside || fail "round $round: the click outside left the menu open"
    x mousemove --window "$strip" 60 11 mousemove --window "$strip" 40 11 mouseup 1
    # Opened again: its exit item ("종료하기 (&X)").
    x mousemove --window "$strip" 70 11 click 3
    await more_windows_than "$before" || fail "round $round: no popup menu the second time"
    x key x
    x mousemove 100 100
    await process_gone "$program_pid" || fail "round $round: the program did not end after its exit item"
    await no_program_process || fail "round $round: $(program_processes) processes of the program left"
done
log "$rounds rounds: the program ended every time and left no process"
echo "1 passed, 0 failed"
