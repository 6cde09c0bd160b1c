#!/bin/sh
# The installer under wine, silent: it installs the program, the Start-menu
# entry, the start at logon and the uninstall entry; the uninstaller takes all
# of them away and keeps the user's settings and counts unless asked.
#   installer.sh WINE_RUN INSTALLER
set -eu
run="$1"
installer="$2"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# A Windows path as this machine sees it.
unix() { "$run" winepath -u "$1" 2>/dev/null; }
# The expanded value of a Windows environment variable.
winvar() { "$run" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
has_value() { "$run" reg query "$1" /v "$2" >/dev/null 2>&1; }

run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Gavelstrand'
program_files=$(unix "$(winvar ProgramW6432)\\Gavelstrand")
shortcut=$(unix "$(winvar ProgramData)\\Microsoft\\Windows\\Start Menu\\Programs\\Gavelstrand.lnk")
settings=$(unix "$(winvar APPDATA)\\Gavelstrand")
data=$(unix "$(winvar LOCALAPPDATA)\\Gavelstrand")
[ -n "$program_files" ] && [ -n "$settings" ] && [ -n "$data" ] || fail "no wine paths"

for round in keep remove; do
    "$run" "$installer" /S \
        || fail "installer exited with $?"
    [ -f "$program_files/gavelstrand.exe" ] || fail "no $program_files/gavelstrand.exe"
    [ -f "$program_files/uninstall.exe" ] || fail "no uninstaller"
    [ -f "$shortcut" ] || fail "no Start-menu entry at $shortcut"
    has_value "$run_key" Gavelstrand || fail "no start at logon"
    has_value "$uninstall_key" UninstallString || fail "no uninstall entry"

    # What the program keeps for the user.
    mkdir -p "$settings" "$data"
    echo "[General]" >"$settings/settings.ini"
    echo "state" >"$data/state"

    # The uninstaller runs from a copy of itself in the temporary folder (so
    # it can remove its own file) and returns at once: wait for the copy.
    if [ "$round" = keep ]; then
        "$run" "$program_files/uninstall.exe" /S || fail "uninstaller exited with $?"
    else
        "$run" "$program_files/uninstall.exe" /S /REMOVEUSERDATA || fail "uninstaller exited with $?"
    fi
    tries=0
    while [ -e "$program_files" ] && [ $tries -lt 120 ]; do
        sleep 0.5
        tries=$((tries + 1))
    done
    [ ! -e "$program_files" ] || fail "left behind: $(ls -A "$program_files")"
    if [ "$round" = keep ]; then
        [ -f "$settings/settings.ini" ] && [ -f "$data/state" ] || fail "user data removed unasked"
    else
        [ ! -e "$settings" ] && [ ! -e "$data" ] || fail "user data kept though asked to remove"
    fi
    [ ! -e "$shortcut" ] || fail "Start-menu entry left behind"
    has_value "$run_key" Gavelstrand && fail "start at logon left behind"
    has_value "$uninstall_key" UninstallString && fail "uninstall entry left behind"
    echo "round $round: installed and uninstalled"
done
echo "1 passed, 0 failed"
