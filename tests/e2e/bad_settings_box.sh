#!/usr/bin/env bash
# A box at start-up loses no traffic: a measurement kept running, settings
# that cannot be used. The capture opens and the measurement goes on before
# the box appears, and what is sent while it stands is counted and drawn.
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

# Settings of a newer version cannot be used.
settings="$E2E_TMP/config/gavelstrand/settings.ini"
[ -f "$settings" ] || fail "the first run left no settings file"
printf 'version=99\n' >"$settings"

e2e_start_program
wait_until 10 '[ -n "$(windows_named gavelstrand)" ]' || fail "no box about the settings"
box=$(windows_named gavelstrand | head -n1)
grep -q '^gavelstrand: 저장된 설정을 읽을 수 없어 기본 설정으로 시작합니다.' "$E2E_TMP/program.log" ||
    fail "the box is not about the settings: $(cat "$E2E_TMP/program.log")"
log "settings box $box"

# The kept measurement runs on under the box, and counts what is sent now.
e2e_send_udp "$count" "$payload"
expect_strip running "$(expected_fee $((2 * count)) $payload)" bad-settings-counted-under-box
window_visible "$box" || fail "the settings box went by itself"
close_with_keys "$box" Return
program_alive || fail "the program ended"
log "PASS"
