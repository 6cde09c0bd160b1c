#!/usr/bin/env bash
# The real gavelstrand.exe in a wine virtual desktop with wine's taskbar
# (explorer /desktop=gavel,1024x768): the strip stands where the placement
# rule puts it for that taskbar, a margin above it at its right end, over the
# notification area where the program's icon shows; and it shows a fresh
# meter (stopped, 0 won) pixel for pixel. Run under Xvfb:
#   strip_on_wine_desktop.sh WINE_RUN PROGRAM READER
source "$(dirname "$0")/../wine_e2e_common.sh"

[ -n "${DISPLAY:-}" ] || skip "needs an X display (Xvfb)"
make_wine_prefix
# The taskbar comes with a desktop whose EnableShell is set. The reader joins
# the same desktop as the prefix's default one: wine finds windows only
# within a desktop.
wine_reg add 'HKCU\Software\Wine\Explorer\Desktops\gavel' /v EnableShell /t REG_DWORD /d 1 /f
wine_reg add 'HKCU\Software\Wine\Explorer\Desktops' /v gavel /d 1024x768 /f
wine_reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d gavel /f

start_program explorer /desktop=gavel,1024x768
said=$(timeout $((wait_limit + 30)) "$run" "$reader" placement "$wait_limit" 2>/dev/null | tr -d '\r')
case "$said" in
*"placement ok"*) log "$said" ;;
*) fail "the strip's place: $said" ;;
esac
strip_shows stopped 0
echo "1 passed, 0 failed"
