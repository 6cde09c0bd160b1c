#!/usr/bin/env bash
# `cmake --install` into a staging folder: the program, the menu entry, the
# icons in the hicolor theme at every size the sources carry, the AppStream
# metadata, the autostart entry, the manual page, the copyright and the
# changelog, each where desktops and Debian look for it, and the validators
# accept them. Skips (77) only when a validator is missing.
#
#   install_layout.sh <build dir> <source dir>
set -u
BUILD=$1 SOURCE=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in desktop-file-validate appstreamcli cmp od; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: missing tool: $tool" >&2; exit 77; }
done

STAGE=$(mktemp -d /tmp/gavel-install.XXXXXX)
trap 'rm -rf "$STAGE"' EXIT
DESTDIR=$STAGE cmake --install "$BUILD" --prefix /usr >"$STAGE.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$STAGE.log")"
rm -f "$STAGE.log"

APP_ID=org.gavelstrand.Gavelstrand
expected=(
    "etc/xdg/autostart/$APP_ID.desktop"
    usr/bin/gavelstrand
    "usr/share/applications/$APP_ID.desktop"
    "usr/share/metainfo/$APP_ID.metainfo.xml"
    usr/share/doc/gavelstrand/copyright
    usr/share/doc/gavelstrand/changelog.gz
    usr/share/man/man1/gavelstrand.1.gz
)
sizes=()
for icon in "$SOURCE"/res/icons/gavelstrand-*.png; do
    size=${icon##*-}
    size=${size%.png}
    sizes+=("$size")
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/gavelstrand.png")
done
[ ${#sizes[@]} -ge 1 ] || fail "no icons in $SOURCE/res/icons"

installed=$(cd "$STAGE" && find . -type f -printf '%P\n' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$installed" = "$wanted" ] || fail "installed files differ:
$(diff <(echo "$wanted") <(echo "$installed"))"
echo "installed: $(echo "$installed" | paste -sd' ')"

# The program runs from where it was installed (no display needed here).
[ -x "$STAGE/usr/bin/gavelstrand" ] || fail "the program is not executable"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=1 \
    "$STAGE/usr/bin/gavelstrand" --version) || fail "gavelstrand --version failed"
[[ $version == "gavelstrand "[0-9]* ]] || fail "gavelstrand --version printed '$version'"

# Each icon is the source's, and its pixels match the folder's size
# (PNG width and height are the big-endian words at bytes 16 and 20).
for size in "${sizes[@]}"; do
    png="$STAGE/usr/share/icons/hicolor/${size}x${size}/apps/gavelstrand.png"
    cmp -s "$png" "$SOURCE/res/icons/gavelstrand-$size.png" || fail "icon $size differs from its source"
    read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
        awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    if [ "$w" != "$size" ] || [ "$h" != "$size" ]; then
        fail "icon in ${size}x${size} is ${w}x${h}"
    fi
done

for entry in "usr/share/applications/$APP_ID.desktop" "etc/xdg/autostart/$APP_ID.desktop"; do
    out=$(desktop-file-validate "$STAGE/$entry" 2>&1) || fail "desktop-file-validate $entry: $out"
    [ -z "$out" ] || fail "desktop-file-validate $entry complains: $out"
    grep -qx 'Exec=gavelstrand' "$STAGE/$entry" || fail "$entry does not start the program"
    grep -qx 'Icon=gavelstrand' "$STAGE/$entry" || fail "$entry names another icon"
done
grep -qx 'X-GNOME-Autostart-enabled=true' "$STAGE/etc/xdg/autostart/$APP_ID.desktop" ||
    fail "the autostart entry is not enabled"

metainfo="$STAGE/usr/share/metainfo/$APP_ID.metainfo.xml"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not name the installed desktop entry"
grep -q '<binary>gavelstrand</binary>' "$metainfo" || fail "the metainfo does not name the program"
echo "PASS: installed layout and validators"
