#!/usr/bin/env bash
# Without any tray, hiding the strip does not lose the program: a second
# start brings the running copy's strip back, says so on stderr and exits 0.
#
#   second_start_shows_strip.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
source "$(dirname "$0")/e2e_common.sh"

e2e_require
e2e_begin
e2e_make_network
e2e_start_xvfb
e2e_start_program

# "계량기 감추기 (&H)" from the strip's own menu: nothing of the program is
# left on the screen.
strip=$(strip_window)
menu=$(open_menu_on "$strip") || exit 1
x xdotool key --delay 100 h
wait_until 5 '[ -z "$(program_windows)" ]' || fail "the strip did not go: $(program_windows)"
log "strip hidden, no window of the program visible"

# The second start, its socket and bpf calls traced: it finds the running
# copy before it opens any capture socket or loads anything into the kernel.
second_log="$E2E_TMP/second.log" second_trace="$E2E_TMP/second.strace"
command -v strace >/dev/null 2>&1 || skip "missing tool: strace"
# (The leak checker cannot run under a tracer.)
app_env env ASAN_OPTIONS=detect_leaks=0 timeout 20 \
    strace -f -qq -e trace=socket,bpf -o "$second_trace" "$PROGRAM" >"$second_log" 2>&1
status=$?
if grep -E 'AF_PACKET|bpf\(' "$second_trace"; then
    fail "the second start opened the capture before it found the running copy"
fi
grep -q 'AF_UNIX' "$second_trace" || fail "the trace saw no socket at all: $(cat "$second_trace")"
[ "$status" -eq 0 ] || fail "the second start ended with status $status: $(cat "$second_log")"
grep -q '^gavelstrand: already running; its strip was brought forward$' "$second_log" ||
    fail "the second start did not say so: $(cat "$second_log")"
wait_until 5 'strip_window >/dev/null' || fail "the strip did not come back"
log "second start: $(cat "$second_log")"
grep -q '^gavelstrand: another start asked for the strip; it is shown$' "$E2E_TMP/program.log" ||
    fail "the running copy did not say so: $(cat "$E2E_TMP/program.log")"
expect_strip stopped 0 second-start-strip-back

# The strip is meant to be shown again: its menu offers to hide it.
menu=$(open_menu_on "$(strip_window)") || exit 1
x xdotool key --delay 100 h
wait_until 5 '[ -z "$(strip_window)" ]' || fail "the menu did not offer to hide the strip again"
program_alive || fail "the first copy ended"
log "PASS"
