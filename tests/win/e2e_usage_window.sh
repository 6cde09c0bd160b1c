#!/usr/bin/env bash
# End to end under wine, driven with the mouse and the keyboard (xdotool) on
# the real gavelstrand.exe shown on an X display of its own: the popup menu's
# "사용량 보기" opens the usage window, and each of its three tabs, chosen on
# the tab row, shows pixel for pixel the shared chart of the program's kept
# files (a stopped measurement, hours of usage over three days, two closed
# periods and three applications' rows, written here for today's dates),
# drawn at the window's size (usage_reader). Its "닫기" closes it and the menu opens it again.
#   e2e_usage_window.sh WINE_RUN PROGRAM READER STATE_FIXTURE USAGE_READER
# With GAVEL_SHOTS set, a screenshot of each tab goes to
# $GAVEL_SHOTS/win-usage-<tab>.png. Needs root (the display runs in a
# namespace), Xvfb and xdotool; skipped (77) without them.
source "$(dirname "$0")/wine_e2e_common.sh"
usage_reader="$5"
need_root
make_namespaces
start_display
make_wine_prefix

day() { date -d "$1 days" +%F; }
# A stopped measurement of 3,000 units in the period begun two days ago.
cat >"$data/state" <<STATE || fail "cannot place the state file"
gavelstrand-state 1
run_state=3
units=3000
carry=0
period_start=$(day -2)
last_period_fee=0
alert_nearly=0
alert_used=0
alert_multiple=0
end
STATE
mib=1048576
{
    printf 'gavelstrand-usage 1\n'
    printf '%s 10\t%d\t%d\t40\t30\t%d\n' "$(day -2)" $((3 * mib)) $((1 * mib)) $((4 * mib))
    printf '%s 20\t%d\t%d\t50\t90\t%d\n' "$(day -1)" $((mib / 2)) $((7 * mib)) $((15 * mib / 2))
    printf '%s 00\t%d\t%d\t20\t10\t%d\n' "$(day 0)" $((2 * mib)) $((mib / 2)) $((5 * mib / 2))
} >"$data/usage.tsv" || fail "cannot place the usage record"
{
    printf 'gavelstrand-apps 1\n'
    printf '%s\tfirefox.exe\t%d\t%d\t40\t30\t%d\n' "$(day -1)" $((3 * mib)) $((1 * mib)) $((4 * mib))
    printf '%s\t이 컴퓨터\t%d\t%d\t5\t5\t%d\n' "$(day 0)" $((mib / 2)) $((mib / 4)) $((3 * mib / 4))
    printf '%s\t기타\t%d\t0\t5\t0\t%d\n' "$(day 0)" $((mib)) $((mib))
} >"$data/apps.tsv" || fail "cannot place the usage by application"
printf 'gavelstrand-history 1\n%s\t%s\t900\t%d\t12345\n%s\t%s\t4000\t%d\t60712\n' \
    "$(day -70)" "$(day -40)" $((5 * mib / 2)) "$(day -39)" "$(day -3)" $((250 * mib)) \
    >"$data/history.tsv" || fail "cannot place the history"

start_program
strip=$(strip_window)
await_alert_boxes
close_alert_boxes

usage_window() {
    in_app timeout "$wait_limit" xdotool search --sync --onlyvisible --name '^사용량 보기$' |
        head -n 1
}
visible_windows() { x search --onlyvisible --name '' 2>/dev/null | wc -l; }
more_windows_than() { [ "$(visible_windows)" -gt "$1" ]; }
# "사용량 보기" from the strip's popup menu: the third item from the bottom.
open_usage() {
    local before
    before=$(visible_windows)
    x mousemove --window "$strip" 70 11 click 3
    await more_windows_than "$before" || fail "no popup menu after a right click on the strip"
    x key --delay 100 Up Up Up Return
    window=$(usage_window)
    [ -n "$window" ] || fail "the usage window did not open"
}
# The window's chart is tab $1's, read back and compared, with $2 bars (the
# kept files' days, hours or closed periods); a screenshot.
shows() {
    local said
    said=$(in_app timeout $((wait_limit + 30)) "$run" "$usage_reader" shows "$1" "$wait_limit" \
        2>"$workdir/reader.err" | tr -d '\r')
    case "$said" in
    "shows $1 "*" $2 bars") log "the usage window $said" ;;
    *) fail "the usage window: $said $(cat "$workdir/reader.err")" ;;
    esac
    if [ -n "${GAVEL_SHOTS:-}" ]; then
        mkdir -p "$GAVEL_SHOTS" && in_app import -window "$window" "$GAVEL_SHOTS/win-usage-$1.png" ||
            log "no screenshot of $1"
    fi
}

log "the menu opens the usage window on its first tab"
open_usage
shows period 3

log "the tab row: a click on the first tab, then the arrow key to each next one"
# A click at the screen point of the window's part $1 (usage_reader).
click_on() {
    local point
    point=$(in_app timeout 60 "$run" "$usage_reader" point "$1" 2>/dev/null | tr -d '\r')
    [[ "$point" =~ ^[0-9]+\ [0-9]+$ ]] || fail "no point on the usage window's $1: $point"
    # shellcheck disable=SC2086
    x mousemove $point click 1
}
click_on tabs
x key Right
shows today 24
x key Right
shows closed 2
x key Right
shows apps 3
x key Left Left Left
shows period 3

log "닫기 closes the window; the menu opens it again"
click_on close
closed_now() { ! x search --onlyvisible --name '^사용량 보기$' >/dev/null 2>&1; }
await closed_now || fail "the usage window stayed open after 닫기"
open_usage
shows period 3
echo "1 passed, 0 failed"
