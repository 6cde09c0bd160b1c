#!/bin/sh
# The installer under wine, silent: it installs the program, the Start-menu
# folder, the start at logon and the uninstall entry (publisher and size); the
# uninstaller takes all of them away and keeps the user's settings and counts
# unless asked. A running meter is closed first (it saves its state), started
# again after an upgrade, and one that does not close keeps the uninstaller
# from removing anything.
#   installer.sh WINE_RUN INSTALLER WINEPREFIX
set -eu
run="$1"
installer="$2"
prefix="$3"

fail() {
    echo "FAIL: $*" >&2
    [ -n "${data:-}" ] && [ -f "$data/gavelstrand.log" ] &&
        echo "the program's log: $(cat "$data/gavelstrand.log")" >&2
    exit 1
}
# A Windows path as this machine sees it.
unix() { "$run" winepath -u "$1" 2>/dev/null; }
# The expanded value of a Windows environment variable.
winvar() { "$run" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
has_value() { "$run" reg query "$1" /v "$2" >/dev/null 2>&1; }
# The data of a registry value as reg prints it (REG_DWORD in hex: 0x...).
reg_data() {
    "$run" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Gavelstrand'
program_files_win="$(winvar ProgramW6432)\\Gavelstrand"
program_files=$(unix "$program_files_win")
start_menu=$(unix "$(winvar ProgramData)\\Microsoft\\Windows\\Start Menu\\Programs")
shortcut="$start_menu/Gavelstrand/Gavelstrand.lnk"
settings=$(unix "$(winvar APPDATA)\\Gavelstrand")
data=$(unix "$(winvar LOCALAPPDATA)\\Gavelstrand")
[ -n "$program_files" ] && [ -n "$start_menu" ] && [ -n "$settings" ] && [ -n "$data" ] ||
    fail "no wine paths"

# Polls "$@" every 0.2 s, 90 s at most (far beyond what a loaded machine needs).
await() {
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ $tries -lt 450 ] || return 1
        sleep 0.2
    done
}
# The running meters of this prefix, one pid a line (other runs use other
# prefixes).
meter_pids() {
    for pid in $(pgrep -f 'gavelstrand\.exe' || true); do
        tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" |
            grep -qx "WINEPREFIX=$prefix" && echo "$pid"
    done
    return 0
}
# True when process $1 has ended (a zombie not yet waited for has too).
gone() { [ ! -e "/proc/$1" ] || grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }
no_meter() { [ -z "$(meter_pids)" ]; }
started() { grep -q "capture:" "$data/gavelstrand.log" 2>/dev/null; }
# Starts the installed meter as the Start-menu entry would and waits until it
# counts (its marker and its windows are made by then).
start_meter() {
    rm -f "$data/gavelstrand.log"
    "$run" "$program_files/gavelstrand.exe" </dev/null >/dev/null 2>&1 &
    await started || fail "the installed meter did not start"
}
cleanup() {
    for pid in $(meter_pids); do
        kill -CONT "$pid" 2>/dev/null || true
        kill -KILL "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

# Installs silently ("$@": the installer's options) and checks the files.
install() {
    "$run" "$installer" /S "$@" || fail "installer $* exited with $?"
    [ -f "$program_files/gavelstrand.exe" ] || fail "no $program_files/gavelstrand.exe"
    [ -f "$program_files/uninstall.exe" ] || fail "no uninstaller"
}
# The Start-menu folder and the uninstall entry with its publisher and size.
check_entries() {
    [ -f "$shortcut" ] || fail "no Start-menu entry at $shortcut"
    [ ! -e "$start_menu/Gavelstrand.lnk" ] || fail "a Start-menu entry outside the folder"
    has_value "$uninstall_key" UninstallString || fail "no uninstall entry"
    [ "$(reg_data "$uninstall_key" Publisher)" = "The Gavelstrand developers" ] ||
        fail "uninstall entry's publisher: \"$(reg_data "$uninstall_key" Publisher)\""
    # The size in KiB of the program's folder, as counted here.
    size=$(reg_data "$uninstall_key" EstimatedSize)
    [ -n "$size" ] || fail "no EstimatedSize"
    bytes=$(cat "$program_files"/* | wc -c)
    diff=$((size - bytes / 1024))
    [ $diff -ge -2 ] && [ $diff -le 2 ] ||
        fail "EstimatedSize $((size)) KiB for $bytes bytes of files"
}
# Runs the uninstaller in place (_?=: it then returns its own exit status,
# not that of a copy in the temporary folder) and removes what it cannot
# remove in place: its own file and the folder.
# The folder's short name: _?= takes the rest of the command line, which must
# not be quoted.
uninstall_in_place() {
    short=$("$run" winepath -s "$program_files_win" 2>/dev/null | tr -d '\r')
    case "$short" in *" "* | "") fail "no short name for $program_files_win: $short" ;; esac
    status=0
    "$run" "$program_files/uninstall.exe" /S "_?=$short" || status=$?
}
removed_in_place() {
    [ ! -e "$program_files/gavelstrand.exe" ] || fail "the program left behind"
    [ ! -e "$shortcut" ] && [ ! -e "$start_menu/Gavelstrand.lnk" ] || fail "Start-menu entry left behind"
    has_value "$uninstall_key" UninstallString && fail "uninstall entry left behind"
    rm -rf "$program_files"
}

# Install over a running meter: it is closed (its state saved, no process
# left from the old files), the files are replaced, and it runs again.
cleanup
install
start_meter
old_pids=$(meter_pids)
[ -n "$old_pids" ] || fail "no meter process"
touch -d 2000-01-01 "$program_files/gavelstrand.exe"
install
for pid in $old_pids; do
    gone "$pid" || fail "the old meter (pid $pid) still runs after the install"
done
# Its own exit (which saves the measurement first), not a kill.
grep -q "exit: the program ends" "$data/gavelstrand.log" 2>/dev/null ||
    fail "the meter did not end by its exit"
[ -f "$data/state" ] || fail "the meter kept no state"
[ "$(date -r "$program_files/gavelstrand.exe" +%Y)" != 2000 ] || fail "the program was not replaced"
# Only new processes can be there (the old ones have ended), and the log's
# lines after the old one's exit are the new one's.
started_again() {
    [ -n "$(meter_pids)" ] &&
        sed -n '/exit: the program ends/,$p' "$data/gavelstrand.log" | grep -q "capture:"
}
await started_again || fail "the meter was not started again after the upgrade"
echo "install over a running meter: closed, replaced, started again"

# Uninstall with the meter running: closed, then everything removed.
new_pids=$(meter_pids)
uninstall_in_place
[ "$status" -eq 0 ] || fail "uninstaller exited with $status"
for pid in $new_pids; do
    gone "$pid" || fail "the meter (pid $pid) still runs after the uninstall"
done
removed_in_place
echo "uninstall with a running meter: closed and removed"

# A meter that does not answer (stopped) is said so: nothing is removed and
# the uninstaller fails.
install
start_meter
stopped=$(meter_pids)
for pid in $stopped; do kill -STOP "$pid"; done
uninstall_in_place
refused=$status
# 2: ended by the script, not by the user and not done.
[ "$refused" -eq 2 ] || fail "uninstaller exited with $refused with a meter that did not close"
[ -f "$program_files/gavelstrand.exe" ] || fail "the program removed while it still ran"
has_value "$uninstall_key" UninstallString || fail "uninstall entry removed while the meter still ran"
[ -f "$shortcut" ] || [ -f "$start_menu/Gavelstrand.lnk" ] ||
    fail "Start-menu entry removed while the meter still ran"
for pid in $stopped; do kill -CONT "$pid"; done
await no_meter || fail "the meter did not end once it ran again"
uninstall_in_place
[ "$status" -eq 0 ] || fail "uninstaller exited with $status once the meter had ended"
removed_in_place
echo "uninstall with a meter that does not close: refused (exit status $refused), nothing removed"

# Unticking the start at logon removes one an earlier install made.
install
has_value "$run_key" Gavelstrand || fail "no start at logon"
install /NOLOGONSTART
has_value "$run_key" Gavelstrand && fail "start at logon left though unticked"
echo "start at logon unticked: removed"

for round in keep remove; do
    install
    check_entries
    has_value "$run_key" Gavelstrand || fail "no start at logon"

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
    [ ! -e "$shortcut" ] && [ ! -e "$start_menu/Gavelstrand" ] && [ ! -e "$start_menu/Gavelstrand.lnk" ] ||
        fail "Start-menu entry left behind"
    has_value "$run_key" Gavelstrand && fail "start at logon left behind"
    has_value "$uninstall_key" UninstallString && fail "uninstall entry left behind"
    echo "round $round: installed and uninstalled"
done
echo "1 passed, 0 failed"
