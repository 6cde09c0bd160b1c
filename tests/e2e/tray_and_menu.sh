#!/usr/bin/env bash
# The tray icon under a real tray host (trayer): it docks, a right click on it
# opens the popup menu, Escape closes the menu, the menu opens the settings
# dialog and Escape closes that too. The menu and the dialog are saved as
# screenshots and must show more than a blank area.
#
#   tray_and_menu.sh <program> <expected-strip tool> <sender or ""> <out dir>

PROGRAM=$1 EXPECTED_STRIP=$2 SENDER=$3 OUT_DIR=$4
source "$(dirname "$0")/e2e_common.sh"

e2e_require trayer
e2e_begin
e2e_make_network
e2e_start_xvfb
e2e_start_tray_host
e2e_start_program

wait_until 10 'icon=$(docked_icon_window)' ||
    fail "the tray icon did not dock: $(x xwininfo -root -tree)"
log "tray icon window $icon docked in $(tray_panel) at $(window_geometry "$icon")"

# A right click on the icon opens the menu; Escape closes it.
menu=$(open_menu_on "$icon") || exit 1
sleep 0.3
shot="$OUT_DIR/tray-menu.png"
screenshot "$menu" "$shot"
colours=$(unique_colours "$shot")
log "menu screenshot $shot ($colours colours)"
[ "$colours" -gt 10 ] || fail "the menu looks blank ($colours colours): $shot"
close_with_keys "$menu" Escape
program_alive || fail "the program ended"
expect_strip stopped 0 tray-strip-after-menu

# The settings dialog from the icon's menu; Escape cancels it.
dialog=$(open_settings_from_menu_on "$icon") || exit 1
sleep 0.5
shot="$OUT_DIR/settings-dialog.png"
screenshot "$dialog" "$shot"
colours=$(unique_colours "$shot")
log "dialog screenshot $shot ($colours colours) at $(window_geometry "$dialog")"
[ "$colours" -gt 10 ] || fail "the dialog looks blank ($colours colours): $shot"
close_with_keys "$dialog" Escape
program_alive || fail "the program ended"
expect_strip stopped 0 tray-strip-after-dialog

# The icon had its image before it was shown.
if grep -q "No Icon set" "$E2E_TMP/program.log"; then
    fail "the icon was shown before it had an image: $(cat "$E2E_TMP/program.log")"
fi
log "PASS"
