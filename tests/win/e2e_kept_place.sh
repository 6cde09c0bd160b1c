#!/usr/bin/env bash
# End to end under wine, driven with xdotool on the real gavelstrand.exe: the
# strip is dragged with the mouse (the system's move loop), the program ended
# through its popup menu's exit item, started again, and the strip stands
# where it was dropped. Then a kept place beyond the screen's right and bottom
# edges (a monitor gone, a smaller screen): the strip starts wholly on the
# screen, in its bottom-right corner, and the kept place stays as it was.
# Every step waits for what it needs to see with the run's generous bound.
#   e2e_kept_place.sh WINE_RUN PROGRAM READER STATE_FIXTURE
# Needs root (namespaces), ip, Xvfb and xdotool; skipped (77) without them.
source "$(dirname "$0")/wine_e2e_common.sh"
begin_on_fixture "$4"

visible_windows() { x search --onlyvisible --name '' 2>/dev/null | sort; }
# The strip's place on the screen, "X Y", and its size, "W H".
strip_place() { x getwindowgeometry --shell "$1" | sed -n 's/^[XY]=//p' | paste -sd' ' -; }
strip_size() { x getwindowgeometry --shell "$1" | sed -n 's/^\(WIDTH\|HEIGHT\)=//p' | paste -sd' ' -; }
setting() { sed -n "s/^$1=//p" "$settings_file" 2>/dev/null | tr -d '\r'; }
kept_is() { [ "$(setting strip_left) $(setting strip_top)" = "$1" ]; }
moved_from() { [ "$(strip_place "$strip")" != "$1" ]; }

# The popup menu's exit item ("종료하기 (&X)"); waits until the program and
# every process of it have gone.
exit_through_menu() {
    local before
    before=$(visible_windows)
    x mousemove --window "$strip" 70 11 click 3
    # shellcheck disable=SC2317
    menu_open() { [ -n "$(comm -13 <(echo "$before") <(visible_windows))" ]; }
    await menu_open || fail "no popup menu on the strip"
    x key --delay 100 x
    await process_gone "$program_pid" || fail "the program did not end after its exit item"
    # shellcheck disable=SC2317
    no_program_process() { [ -z "$(program_pids)" ]; }
    await no_program_process || fail "processes of the program are left"
}

# Round 1: placed by the tray at first; dragged 300 px left and 200 px up.
start_program
await_counting 1
strip=$(strip_window)
place0=$(strip_place "$strip")
read -r x0 y0 <<<"$place0"
log "strip placed at $x0,$y0"
[ -z "$(setting strip_dragged)" ] || fail "a place is kept before any drag"
x mousemove $((x0 + 70)) $((y0 + 11)) mousedown 1
for step in 1 2 3 4 5 6; do
    x mousemove $((x0 + 70 - step * 50)) $((y0 + 11 - step * 33))
done
tx=$((x0 + 70 - 300)) ty=$((y0 + 11 - 200))
# The pointer is nudged until the move loop has moved the window.
# shellcheck disable=SC2317
nudged_away() { x mousemove $((tx + 1)) "$ty" mousemove "$tx" "$ty"; moved_from "$place0"; }
await nudged_away || fail "the strip did not follow the drag"
x mouseup 1
await sh -c "grep -q '^strip_dragged=true' '$settings_file'" ||
    fail "the drop was not kept: $(cat "$settings_file")"
place1=$(strip_place "$strip")
log "strip dropped at $place1"
[ "$place1" != "$place0" ] || fail "the strip did not move"
kept_is "$place1" || fail "kept $(setting strip_left) $(setting strip_top), dropped at $place1"
exit_through_menu

# Round 2: the next start finds it where it was dropped.
start_program
await_counting 2
strip=$(strip_window)
place2=$(strip_place "$strip")
[ "$place2" = "$place1" ] || fail "after the restart the strip is at $place2, not at $place1"
log "strip starts where it was dropped: $place2"
exit_through_menu

# Round 3: a kept place off the screen starts clamped into its corner.
sed -i -e 's/^strip_left=.*/strip_left=1500/' -e 's/^strip_top=.*/strip_top=900/' "$settings_file"
start_program
await_counting 3
strip=$(strip_window)
read -r w h <<<"$(strip_size "$strip")"
want="$((1024 - w)) $((768 - h))"
place3=$(strip_place "$strip")
[ "$place3" = "$want" ] || fail "a place off the screen starts at $place3, not clamped to $want"
kept_is "1500 900" || fail "the clamped place replaced the kept one: $(cat "$settings_file")"
log "a place off the screen starts clamped at $place3"
exit_through_menu

log "PASS"
