#!/usr/bin/env bash
# A box at start-up loses no traffic: a measurement kept running, settings
# that cannot be used. The count kept under the old settings goes into the
# history at those settings (it is never re-priced under the built-in ones);
# the capture opens and the measurement goes on from 0 before the box
# appears, and what is sent while it stands is counted and drawn.
#
#   bad_settings_box.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
source "$(dirname "$0")/e2e_common.sh"

e2e_require
e2e_begin
e2e_make_network
e2e_start_sink
e2e_start_xvfb

# A first run counts, and ends running.
e2e_start_program
point_at "$(strip_window)"
x xdotool click --repeat 2 --delay 100 1
count=1000 payload=1400
e2e_send_udp "$count" "$payload"
expect_strip running "$(expected_fee $count $payload)" bad-settings-first-run
kill -TERM "$PROGRAM_PID"
wait "$PROGRAM_PID"
wait_until 5 '[ -z "$(strip_window)" ]' || fail "the strip is still there"

# Damaged settings cannot be used.
settings="$E2E_TMP/config/gavelstrand/settings.ini"
[ -f "$settings" ] || fail "the first run left no settings file"
printf 'not a settings file\n' >"$settings"

e2e_start_program
wait_until 10 '[ -n "$(windows_named gavelstrand)" ]' || fail "no box about the settings"
box=$(windows_named gavelstrand | head -n1)
grep -q '^gavelstrand: 저장된 설정을 읽을 수 없어 기본 설정으로 시작합니다.' "$E2E_TMP/program.log" ||
    fail "the box is not about the settings: $(cat "$E2E_TMP/program.log")"
log "settings box $box"

# The first run's count is in the history at its own settings.
today=$(date +%F)
bytes=$((count * (payload + 28)))
units=$((bytes / 4096))
line=$(printf '%s\t%s\t%s\t%s\t%s' "$today" "$today" "$units" "$bytes" "$units")
history="$E2E_TMP/state/gavelstrand/history.tsv"
wait_until 5 "[ \"\$(cat '$history' 2>/dev/null)\" = \"\$(printf 'gavelstrand-history 1\n%s' '$line')\" ]" ||
    fail "the kept count is not in the history: $(cat "$history" 2>&1)"
log "the kept count went into the history: $line"

# The measurement runs on under the box, and counts what is sent now.
e2e_send_udp "$count" "$payload"
expect_strip running "$(expected_fee $count $payload)" bad-settings-counted-under-box
window_visible "$box" || fail "the settings box went by itself"
close_with_keys "$box" Return
program_alive || fail "the program ended"
log "PASS"
