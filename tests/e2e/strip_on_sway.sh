#!/usr/bin/env bash
# The strip under a wlroots compositor: sway, headless, with XWayland. Its X11
# window manager would tile the strip or float it in the middle of the screen
# at sway's minimum floating size (75 x 50); the strip bypasses it and stands
# at 139 x 22 where the program put it, 5 pixels from the bottom-right corner
# of the 1024 x 768 output. The compositor's own screenshot (grim) of that
# corner shows, pixel for pixel, what the strip shows on X11; no other pixel
# of the screen shows the strip's frame. Skips (77) when sway cannot start.
#
#   strip_on_sway.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
source "$(dirname "$0")/e2e_common.sh"

e2e_require sway Xwayland grim setpriv convert
e2e_begin
e2e_make_network

# sway refuses to run as root: the session belongs to an ordinary user. The
# program starts as root through sudo (SUDO_UID), opens its capture and then
# becomes that user, the only one XWayland lets in.
SESSION_USER=nobody
SESSION_UID=$(id -u "$SESSION_USER") SESSION_GID=$(id -g "$SESSION_USER")
SESSION="$E2E_TMP/session"
chmod 711 "$E2E_TMP"
mkdir -m 700 "$SESSION"
mkdir -m 700 "$SESSION/runtime" "$SESSION/home" "$SESSION/config" "$SESSION/state"
cat >"$SESSION/sway.config" <<'CONFIG'
xwayland force
output HEADLESS-1 mode 1024x768 position 0 0
exec sh -c 'echo "$DISPLAY" >"$XDG_RUNTIME_DIR/display.new" && mv "$XDG_RUNTIME_DIR/display.new" "$XDG_RUNTIME_DIR/display"'
CONFIG
chown -R "$SESSION_UID:$SESSION_GID" "$SESSION"
# XWayland's sockets; made here as X servers make it, so that wlroots does
# not make it for the session user alone.
[ -d /tmp/.X11-unix ] || install -d -m 1777 /tmp/.X11-unix

# Replaces the calling (sub)shell: "$!" of "(exec_as_session_user ...) &" is
# then the command itself, and the cleanup ends the right process.
exec_as_session_user() {
    exec ip netns exec "$NS_APP" setpriv --reuid="$SESSION_UID" --regid="$SESSION_GID" \
        --clear-groups --inh-caps=-all \
        env -i PATH=/usr/bin:/bin HOME="$SESSION/home" XDG_RUNTIME_DIR="$SESSION/runtime" "$@"
}
as_session_user() { (exec_as_session_user "$@"); }

(exec_as_session_user WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$SESSION/sway.config") >"$E2E_TMP/sway.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 15 "[ -S '$SESSION/runtime/wayland-1' ] || ! kill -0 ${E2E_PIDS[-1]} 2>/dev/null"
[ -S "$SESSION/runtime/wayland-1" ] || skip "sway cannot start here: $(tail -n 5 "$E2E_TMP/sway.log")"
wait_until 15 "[ -s '$SESSION/runtime/display' ]" ||
    fail "sway started no XWayland: $(tail -n 20 "$E2E_TMP/sway.log")"
E2E_DISPLAY=$(cat "$SESSION/runtime/display")

# X clients of the tests run as the session user as well.
x() {
    as_session_user DISPLAY="$E2E_DISPLAY" timeout 20 "$@"
}
wm_name() {
    local check
    check=$(x xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ {print $NF}')
    [ -n "$check" ] && x xprop -id "$check" _NET_WM_NAME 2>/dev/null
}
wait_until 15 'wm_name | grep -q "\"wlroots wm\""' ||
    fail "no wlroots window manager on XWayland $E2E_DISPLAY: $(wm_name)"
log "sway headless, XWayland on $E2E_DISPLAY with $(wm_name)"

(exec ip netns exec "$NS_APP" env -i PATH=/usr/bin:/bin SUDO_UID="$SESSION_UID" \
    SUDO_GID="$SESSION_GID" HOME="$SESSION/home" XDG_RUNTIME_DIR="$SESSION/runtime" \
    XDG_CONFIG_HOME="$SESSION/config" XDG_STATE_HOME="$SESSION/state" DISPLAY="$E2E_DISPLAY" \
    WAYLAND_DISPLAY=wayland-1 ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$E2E_LSAN_SUPPRESSIONS:print_suppressions=0" "$PROGRAM") >"$E2E_TMP/program.log" 2>&1 &
PROGRAM_PID=$!
E2E_PIDS+=("$PROGRAM_PID")
wait_until 20 "strip_window >/dev/null" || fail "no strip appeared: $(cat "$E2E_TMP/program.log")"
strip=$(strip_window)
log "program pid $PROGRAM_PID, strip window $strip"

# The X side: unmanaged, where the program put it, at its own size.
info=$(x xwininfo -id "$strip")
grep -q 'Override Redirect State: yes' <<<"$info" ||
    fail "the strip is managed by sway's window manager: $info"
read -r position size < <(window_geometry "$strip")
[ "$position $size" = "880,741 139x22" ] ||
    fail "the strip is at $position, $size instead of 880,741, 139x22"

# The compositor's side: what sway shows on its output.
expected="$E2E_TMP/expected.png"
QT_QPA_PLATFORM=offscreen "$EXPECTED_STRIP" stopped 0 "$expected" ||
    fail "cannot compose the expected strip"
screen="$OUT_DIR/strip-on-sway.png"
corner="$E2E_TMP/corner.png"
shows_strip() {
    as_session_user WAYLAND_DISPLAY=wayland-1 grim "$SESSION/screen.png" 2>"$E2E_TMP/grim.log" &&
        cp "$SESSION/screen.png" "$screen" || return 1
    convert "$screen" -crop 139x22+880+741 +repage "$corner" || return 1
    ae=$(compare -metric AE "$expected" "$corner" null: 2>&1)
    [ "$ae" = 0 ]
}
ae=""
wait_until 10 shows_strip ||
    fail "the bottom-right corner of sway's output differs from the strip in $ae pixels ($screen; $(cat "$E2E_TMP/grim.log"))"
[ "$(identify -format '%wx%h' "$screen")" = 1024x768 ] ||
    fail "sway's output is $(identify -format '%wx%h' "$screen"), not 1024x768"
# The gold of the frame nowhere else: the strip is not also drawn larger or elsewhere.
gold_pixels() {
    convert "$1" -fill black +opaque 'srgb(180,151,64)' -fill white -opaque 'srgb(180,151,64)' \
        -format '%[fx:round(mean*w*h)]' info:
}
[ "$(gold_pixels "$screen")" = "$(gold_pixels "$expected")" ] ||
    fail "the strip's frame colour shows outside the corner too ($screen)"
log "sway shows the strip at 880,741, 139x22, pixel for pixel: $screen"
log "PASS"
