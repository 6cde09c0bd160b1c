#!/usr/bin/env bash
# End to end under wine, driven with xdotool on the real gavelstrand.exe: the
# strip's popup menu is closed by a press on the bare screen, and the button,
# still down, is carried over the strip and beyond. Only a press on the strip
# starts a drag: the strip must not move (a program that took the button for
# a drag ran its exit, chosen next, inside the system's move loop and hung).
# Then the menu is opened again and its exit item chosen: the program ends and
# leaves no process in its prefix. Ten rounds, each on a fresh start. Every
# step waits for what it needs to see (the strip, the menu's window coming and
# going, the process gone) with the run's generous bound; nothing relies on a
# pause being long enough.
#   e2e_stray_button_then_exit.sh WINE_RUN PROGRAM READER STATE_FIXTURE
# Needs root (namespaces), ip, Xvfb and xdotool; skipped (77) without them.
source "$(dirname "$0")/wine_e2e_common.sh"
begin_on_fixture "$4"

rounds=10

visible_windows() { x search --onlyvisible --name '' 2>/dev/null | sort; }
program_processes() { program_pids | wc -l; }
no_program_process() { [ "$(program_processes)" -eq 0 ]; }
# The strip's place on the screen, "X Y".
strip_place() {
    x getwindowgeometry --shell "$1" | sed -n 's/^[XY]=//p' | paste -sd' ' -
}

# The menu is the windows a right click on the strip brought: known by their
# ids, so a window of wine's own coming or going meanwhile changes nothing.
# Sets menu_windows.
open_menu() {
    local before
    before=$(visible_windows)
    x mousemove --window "$strip" 70 11 click 3
    # shellcheck disable=SC2317
    new_windows() { menu_windows=$(comm -13 <(echo "$before") <(visible_windows)); [ -n "$menu_windows" ]; }
    await new_windows || fail "round $round: no popup menu"
}
menu_closed() { ! comm -12 <(echo "$menu_windows") <(visible_windows) | grep -q .; }

# Presses the button on the bare screen until the menu has closed; the button
# stays down. A press that comes before the menu took the pointer is the
# screen's alone and leaves the menu open: released, and pressed again.
close_menu_outside() {
    local attempt
    for attempt in 1 2 3 4 5; do
        x mousemove 300 300 mousedown 1
        wait_limit=15 await menu_closed && return 0
        x mouseup 1
    done
    return 1
}

for round in $(seq 1 $rounds); do
    start_program
    await_counting "$round" # past its start-up
    strip=$(strip_window)
    place=$(strip_place "$strip")
    [ -n "$place" ] || fail "round $round: the strip's place cannot be read"

    # The menu, closed by a press on the bare screen; the button, still down,
    # carried over the strip and beyond, released there. A program that took
    # that for a drag moves the strip with it.
    open_menu
    close_menu_outside || fail "round $round: the press outside left the menu open"
    x mousemove --window "$strip" 60 11 mousemove --window "$strip" 40 11 \
        mousemove --window "$strip" 20 11
    x mousemove 200 200 mouseup 1

    # The menu: its window appearing is the point from which everything the
    # gesture caused has been handled (the program handles its input in order).
    open_menu
    now=$(strip_place "$strip")
    [ "$now" = "$place" ] ||
        fail "round $round: a button pressed elsewhere moved the strip from $place to $now"

    # Its exit item ("종료하기 (&X)").
    x key --delay 100 x
    await process_gone "$program_pid" || fail "round $round: the program did not end after its exit item"
    await no_program_process || fail "round $round: $(program_processes) processes of the program left"
done
log "$rounds rounds: a stray button moved nothing, and the program ended every time leaving no process"
echo "1 passed, 0 failed"
