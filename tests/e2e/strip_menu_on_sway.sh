#!/usr/bin/env bash
# The strip's own popup menu under sway (headless, XWayland), driven by sway's
# own pointer as a user's mouse is: a drag in quick steps moves the strip to
# where the button is released; a right click on the strip opens the menu,
# the menu stays open, and a left click on its last entry ("종료하기") ends the
# program normally. A bar of sway's (swaybar) takes the bottom edge: the strip
# stands at the top-right corner instead, clear of the bar. Skips (77) when
# sway cannot start.
#
#   strip_menu_on_sway.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
source "$(dirname "$0")/e2e_common.sh"

e2e_require sway swaymsg swaybar Xwayland grim setpriv convert
e2e_begin
e2e_make_network

# sway refuses to run as root: the session belongs to an ordinary user. The
# program starts as root through sudo (SUDO_UID), opens its capture and then
# becomes that user.
SESSION_USER=nobody
SESSION_UID=$(id -u "$SESSION_USER") SESSION_GID=$(id -g "$SESSION_USER")
SESSION="$E2E_TMP/session"
chmod 711 "$E2E_TMP"
mkdir -m 700 "$SESSION"
mkdir -m 700 "$SESSION/runtime" "$SESSION/home" "$SESSION/config" "$SESSION/state"
# A bar 30 pixels high along the bottom, as a status bar with a tray sits.
cat >"$SESSION/sway.config" <<'CONFIG'
xwayland force
output HEADLESS-1 mode 1024x768 position 0 0
bar {
    position bottom
    height 30
    status_command while :; do echo bar; sleep 60; done
}
exec sh -c 'echo "$DISPLAY" >"$XDG_RUNTIME_DIR/display.new" && mv "$XDG_RUNTIME_DIR/display.new" "$XDG_RUNTIME_DIR/display"'
CONFIG
chown -R "$SESSION_UID:$SESSION_GID" "$SESSION"
[ -d /tmp/.X11-unix ] || install -d -m 1777 /tmp/.X11-unix

exec_as_session_user() {
    exec ip netns exec "$NS_APP" setpriv --reuid="$SESSION_UID" --regid="$SESSION_GID" \
        --clear-groups --inh-caps=-all \
        env -i PATH=/usr/bin:/bin HOME="$SESSION/home" XDG_RUNTIME_DIR="$SESSION/runtime" "$@"
}
as_session_user() { (exec_as_session_user "$@"); }

(exec_as_session_user WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$SESSION/sway.config") >"$E2E_TMP/sway.log" 2>&1 &
SWAY_PID=$!
E2E_PIDS+=("$SWAY_PID")
wait_until 15 "[ -S '$SESSION/runtime/wayland-1' ] || ! kill -0 $SWAY_PID 2>/dev/null"
[ -S "$SESSION/runtime/wayland-1" ] || skip "sway cannot start here: $(tail -n 5 "$E2E_TMP/sway.log")"
SWAYSOCK="$SESSION/runtime/sway-ipc.$SESSION_UID.$SWAY_PID.sock"
wait_until 15 "[ -S '$SWAYSOCK' ]" || fail "sway made no IPC socket $SWAYSOCK"
wait_until 15 "[ -s '$SESSION/runtime/display' ]" ||
    fail "sway started no XWayland: $(tail -n 20 "$E2E_TMP/sway.log")"
E2E_DISPLAY=$(cat "$SESSION/runtime/display")

swaymsg_() { as_session_user SWAYSOCK="$SWAYSOCK" timeout 20 swaymsg "$@"; }
x() { as_session_user DISPLAY="$E2E_DISPLAY" timeout 20 "$@"; }
# The usable area of the output: what the bar leaves free.
usable_height() {
    swaymsg_ -t get_workspaces -r | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["rect"]["height"])'
}
wait_until 15 '[ "$(usable_height 2>/dev/null)" = 738 ]' ||
    fail "the bar reserved no 30 pixels at the bottom: usable height $(usable_height)"
log "sway headless, XWayland on $E2E_DISPLAY, a bar along the bottom"

(exec ip netns exec "$NS_APP" env -i PATH=/usr/bin:/bin SUDO_UID="$SESSION_UID" \
    SUDO_GID="$SESSION_GID" HOME="$SESSION/home" XDG_RUNTIME_DIR="$SESSION/runtime" \
    XDG_CONFIG_HOME="$SESSION/config" XDG_STATE_HOME="$SESSION/state" DISPLAY="$E2E_DISPLAY" \
    WAYLAND_DISPLAY=wayland-1 SWAYSOCK="$SWAYSOCK" \
    ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
    LSAN_OPTIONS="suppressions=$E2E_LSAN_SUPPRESSIONS:print_suppressions=0" "$PROGRAM") >"$E2E_TMP/program.log" 2>&1 &
PROGRAM_PID=$!
E2E_PIDS+=("$PROGRAM_PID")
wait_until 20 "strip_window >/dev/null" || fail "no strip appeared: $(cat "$E2E_TMP/program.log")"
strip=$(strip_window)
read -r position size < <(window_geometry "$strip")
log "program pid $PROGRAM_PID, strip window $strip at $position, $size"

# A virtual pointer of sway's: the headless session has no mouse of its own.
mkfifo -m 600 "$E2E_TMP/pointer.in"
(exec_as_session_user WAYLAND_DISPLAY=wayland-1 python3 "$(dirname "$0")/virtual_pointer.py" 1024 768) \
    <"$E2E_TMP/pointer.in" >"$E2E_TMP/pointer.out" 2>&1 &
E2E_PIDS+=($!)
exec 7>"$E2E_TMP/pointer.in"
wait_until 15 "grep -qx ready '$E2E_TMP/pointer.out'" ||
    fail "no virtual pointer: $(cat "$E2E_TMP/pointer.out")"
POINTER_COMMANDS=0
pointer() {
    echo "$*" >&7
    POINTER_COMMANDS=$((POINTER_COMMANDS + 1))
    wait_until 15 "grep -qx 'ok $POINTER_COMMANDS' '$E2E_TMP/pointer.out'" ||
        fail "the pointer did not take '$*': $(cat "$E2E_TMP/pointer.out")"
}
click() { pointer press "$1" && pointer release "$1"; }

# The bar takes the bottom edge: the strip stands at the top-right corner,
# 5 pixels from the edges, clear of it.
[ "$position $size" = "880,5 139x22" ] ||
    fail "the strip is at $position, $size instead of 880,5, 139x22 (the bar at the bottom)"

# A drag with the left button, in quick steps as a hand moves a mouse: the
# strip follows to the end, where the button is released.
sx=${position%,*} sy=${position#*,}
pointer move $((sx + 70)) $((sy + 11))
pointer press left
# The press spreads the strip's window over the screen; a hand's first
# movements stay on the strip meanwhile. The steps below are far larger than
# a hand's, so they start once the window has spread.
wait_until 15 '[ "$(window_geometry "$strip" | cut -d" " -f2)" != 139x22 ]' ||
    fail "the pressed strip did not spread for the drag: $(window_geometry "$strip")"
for i in $(seq 1 10); do pointer move $((sx + 70 - 30 * i)) $((sy + 11 + 20 * i)); done
pointer release left
sx=$((sx - 300)) sy=$((sy + 200))
wait_until 15 '[ "$(window_geometry "$strip")" = "$sx,$sy 139x22" ]' ||
    fail "the dragged strip is at $(window_geometry "$strip"), not at $sx,$sy, 139x22"
# What sway shows: the strip there, pixel for pixel, and the window it was
# spread over the screen for the drag gone (no frame colour anywhere else).
# sway draws the pointer into its output: it rests on the strip's last pixel
# (leaving the strip would end the pointer's stay on it, see below), and that
# corner is left out.
pointer move $((sx + 138)) $((sy + 21))
expected="$E2E_TMP/expected.png"
QT_QPA_PLATFORM=offscreen "$EXPECTED_STRIP" stopped 0 "$expected" ||
    fail "cannot compose the expected strip"
convert "$expected" -crop 136x19+0+0 +repage "$E2E_TMP/expected-part.png" ||
    fail "cannot crop the expected strip"
screen="$OUT_DIR/strip-dragged-on-sway.png"
gold_outside_strip() {
    convert "$screen" -fill black -draw "rectangle $sx,$sy $((sx + 138)),$((sy + 21))" \
        -fill black +opaque 'srgb(180,151,64)' -fill white -opaque 'srgb(180,151,64)' \
        -format '%[fx:round(mean*w*h)]' info:
}
shows_strip_at() {
    as_session_user WAYLAND_DISPLAY=wayland-1 grim "$SESSION/screen.png" 2>/dev/null &&
        cp "$SESSION/screen.png" "$screen" || return 1
    convert "$screen" -crop "136x19+$sx+$sy" +repage "$E2E_TMP/at.png" || return 1
    ae=$(compare -metric AE "$E2E_TMP/expected-part.png" "$E2E_TMP/at.png" null: 2>&1)
    [ "$ae" = 0 ] && [ "$(gold_outside_strip)" = 0 ]
}
ae=""
wait_until 10 shows_strip_at ||
    fail "sway does not show the dragged strip alone at $sx,$sy ($ae pixels differ there; $screen)"
log "dragged to $sx,$sy; sway shows it there, pixel for pixel: $screen"

# The pointer stays on the strip from here on: in this headless session a
# pointer that left an XWayland window and came back is not given its
# clicks again (the same without any drag).
before=$(program_windows)
pointer move $((sx + 70)) $((sy + 11))
click right
wait_until 20 'after=$(program_windows); [ -n "$(new_windows "$before" "$after")" ]' ||
    fail "no popup menu opened on a right click on the strip: $(cat "$E2E_TMP/program.log")"
menu=$(new_windows "$before" "$after" | head -n1)
read -r mpos msize < <(window_geometry "$menu")
mx=${mpos%,*} my=${mpos#*,} mw=${msize%x*} mh=${msize#*x}
log "popup menu window $menu at $mpos, $msize"
# Over its last entry, "종료하기", a few pixels above the menu's lower edge.
pointer move $((mx + mw / 2)) $((my + mh - 12))
pointer move $((mx + mw / 2 + 1)) $((my + mh - 11))
window_visible "$menu" || fail "the popup menu closed by itself: $(cat "$E2E_TMP/program.log")"
shot="$OUT_DIR/strip-menu-on-sway.png"
as_session_user WAYLAND_DISPLAY=wayland-1 grim "$SESSION/screen.png" && cp "$SESSION/screen.png" "$shot" &&
    log "sway's output with the menu open: $shot"
click left
wait_until 30 "! program_alive" ||
    fail "the program did not end on its menu's \"종료하기\": $(cat "$E2E_TMP/program.log")"
wait "$PROGRAM_PID"
status=$?
[ "$status" = 0 ] || fail "the program ended with status $status: $(cat "$E2E_TMP/program.log")"
log "\"종료하기\" from the strip's menu ended the program (status 0)"
log "PASS"
