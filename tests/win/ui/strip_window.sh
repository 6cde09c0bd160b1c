#!/bin/sh
# The strip window as the X server sees it under wine: its place and size, its
# opacity, and the popup menu a right click opens, whose items reach the meter.
# Run under Xvfb (1024 x 768, 24 bits):
#   strip_window.sh WINE PREFIX PROBE_EXE
# The prefix is the test's own: its windows are shown on the X display.
set -u
wine=$1
prefix=$2
probe=$3
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
for tool in xdotool xprop; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$prefix"
    "$wine" wineboot --init </dev/null >/dev/null 2>&1 || { echo "FAIL: wineboot"; exit 1; }
fi

out=$(mktemp)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cleanup() { wineserver -k >/dev/null 2>&1; rm -f "$out"; }
trap cleanup EXIT

# Waits (at most 20 s) for a line matching $1 in the probe's output.
await_line() {
    i=0
    while ! grep -q "$1" "$out"; do
        i=$((i + 1))
        [ $i -gt 100 ] && return 1
        sleep 0.2
    done
}

# Runs the probe at a screen density (dots per inch) and checks the strip's
# device size, place and pixels; then, at 96 dpi only, opacity and mouse.
run_at() {
    dpi=$1 width=$2 height=$3
    # The density must be in the registry before the server ends and saves
    # it: a busy machine may refuse the first write.
    tries=0
    until "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
        </dev/null >/dev/null 2>&1 &&
        "$wine" reg query 'HKCU\Control Panel\Desktop' /v LogPixels </dev/null 2>/dev/null |
        tr -d '\r' | grep -qi "REG_DWORD *0x$(printf '%x' "$dpi")\$"; do
        tries=$((tries + 1))
        [ $tries -ge 5 ] && { fail "$dpi dpi: the density could not be set"; return 1; }
        sleep 1
    done
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    : >"$out"
    "$wine" "$probe" >"$out" 2>/dev/null </dev/null &
    await_line '^pixels' || { fail "$dpi dpi: the probe did not start"; return 1; }
    grep -q "^ready $width $height\$" "$out" || fail "$dpi dpi: client area: $(grep ready "$out")"
    grep -q '^pixels ok$' "$out" || fail "$dpi dpi: $(grep pixels "$out")"
    win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Gavelstrand$' | head -n 1)
    [ -n "$win" ] || { fail "$dpi dpi: no window named Gavelstrand"; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$win")"
    [ "$WIDTH" = "$width" ] && [ "$HEIGHT" = "$height" ] || fail "$dpi dpi: size ${WIDTH}x$HEIGHT"
    # No taskbar here: the bottom-right corner, 5 pixels from both edges.
    [ "$X" = $((1024 - 5 - width)) ] && [ "$Y" = $((768 - 5 - height)) ] || fail "$dpi dpi: place $X,$Y"
}

# 125, 150 and 200 %: the strip scaled whole, every row and column kept.
run_at 120 174 28
run_at 144 209 33
run_at 192 278 44
run_at 96 139 22 || exit 1
grep -q '^tray 1$' "$out" || fail "the notification area did not take the icon"

# 70 % opacity: alpha 178, as the X property scales it to 32 bits.
opacity=$(xprop -id "$win" _NET_WM_WINDOW_OPACITY | sed -n 's/.*= *//p')
[ "$opacity" = $((178 * 16843009)) ] || fail "opacity property '$opacity'"

# A right click opens the popup menu (a new window on screen); its start item
# ("계측 시작하기 (&S)") reaches the meter.
before=$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l)
xdotool mousemove --window "$win" 70 11 click 3
i=0
while [ "$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l)" -le "$before" ]; do
    i=$((i + 1))
    [ $i -gt 100 ] && { fail "no popup menu after a right click"; break; }
    sleep 0.2
done
xdotool key s
await_line '^state 1 ' || fail "the menu's start item did not start the meter"

# A double click pauses the running meter.
xdotool mousemove --window "$win" 70 11 click --repeat 2 --delay 80 1
await_line '^state 2 ' || fail "a double click did not pause"

# The menu's exit item ends the program.
xdotool mousemove --window "$win" 70 11 click 3
sleep 0.5
xdotool key x
i=0
while xdotool search --onlyvisible --name '^Gavelstrand$' >/dev/null 2>&1; do
    i=$((i + 1))
    [ $i -gt 100 ] && { fail "the exit item left the window"; break; }
    sleep 0.2
done

[ $failures -eq 0 ] && echo "strip_window: all checks passed"
exit $failures
