#!/usr/bin/env bash
# The real strip under openbox with a tint2 panel at the scale factors 1,
# 1.25, 1.5, 2 and 3: the window manager leaves the window exactly the size of
# the scaled strip in device pixels (139 x 22 times the factor, rounded up; a
# resize increment must not let it shave a row or column), above the panel,
# and what it shows is the composed strip scaled to that size by nearest
# neighbour, pixel for pixel, with the gold frame's last row and column in
# place.
#
#   strip_scaled.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
source "$(dirname "$0")/e2e_common.sh"

e2e_require convert openbox tint2
e2e_begin
e2e_make_network
e2e_start_xvfb
e2e_start_openbox_with_panel
read -r _ area_y _ area_h < <(work_area)
mkdir -m 700 "$E2E_TMP/runtime" "$E2E_TMP/home"

# Rounds <length> x <factor> up to whole pixels.
scaled_up() {
    awk -v l="$1" -v f="$2" 'BEGIN { v = l * f; i = int(v); if (v - i > 1e-6) i++; print i }'
}

# The colour of one pixel of a PNG, as ImageMagick names it.
pixel() {
    convert "$1" -format "%[pixel:p{$2,$3}]" info:
}

for factor in 1 1.25 1.5 2 3; do
    (exec_app_env env QT_SCALE_FACTOR="$factor" "$PROGRAM") >"$E2E_TMP/program-$factor.log" 2>&1 &
    PROGRAM_PID=$!
    E2E_PIDS+=("$PROGRAM_PID")
    wait_until 20 "strip_window >/dev/null" ||
        fail "no strip at factor $factor: $(cat "$E2E_TMP/program-$factor.log")"
    strip=$(strip_window)

    read -r position size < <(window_geometry "$strip")
    width=${size%x*} height=${size#*x} top=${position#*,}
    need_w=$(scaled_up 139 "$factor") need_h=$(scaled_up 22 "$factor")
    if [ "$width" != "$need_w" ] || [ "$height" != "$need_h" ]; then
        fail "factor $factor: the window manager made the window ${width}x${height}, the strip" \
            "needs ${need_w}x${need_h}: $(x xprop -id "$strip" WM_NORMAL_HINTS)"
    fi
    [ $((top + height)) -le $((area_y + area_h)) ] ||
        fail "factor $factor: the strip (rows $top to $((top + height - 1))) reaches into the panel" \
            "below row $((area_y + area_h))"

    expected="$E2E_TMP/expected-$factor.png"
    QT_QPA_PLATFORM=offscreen "$EXPECTED_STRIP" stopped 0 "$expected" "${width}x${height}" ||
        fail "cannot compose the expected strip at ${width}x${height}"
    shot="$OUT_DIR/strip-scaled-$factor.png"
    # shellcheck disable=SC2016 # wait_until evaluates it
    wait_until 8 'screenshot "$strip" "$shot"; ae=$(compare -metric AE "$expected" "$shot" null: 2>&1); [ "$ae" = 0 ]' ||
        fail "factor $factor: $ae pixels differ from the strip scaled to ${width}x${height} ($shot)"
    for corner in "0 0" "$((width - 1)) $((height - 1))" "$((width - 1)) 0" "0 $((height - 1))"; do
        # shellcheck disable=SC2086 # two coordinates
        colour=$(pixel "$shot" $corner)
        [ "$colour" = "srgb(180,151,64)" ] || fail "factor $factor: frame pixel $corner is $colour ($shot)"
    done
    log "factor $factor: window ${width}x${height} (needs ${need_w}x${need_h}), pixel for pixel: $shot"

    kill "$PROGRAM_PID"
    wait "$PROGRAM_PID" 2>/dev/null
    wait_until 5 '! strip_window >/dev/null' || fail "the strip stayed after the program ended"
done
log "PASS"
