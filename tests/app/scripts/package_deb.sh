#!/usr/bin/env bash
# The Debian package: built with CPack from this build, its control data and
# contents checked, then installed with dpkg into a throwaway copy of the
# system (overlays on /usr, /etc and /var in a mount namespace of its own, so
# the machine itself is left alone). The installed program must carry the
# capture capability, run the end-to-end flow, and removing the package must
# take away exactly what it brought. Needs root; skips (77) without it or
# without a tool it needs.
#
#   package_deb.sh <build dir> <e2e driver> <expected-strip tool> <sender or ""> <out dir>
set -u
BUILD=$1 E2E_DRIVER=$2 EXPECTED_STRIP=$3 SENDER=$4 OUT_DIR=$5

source "$(dirname "$0")/report.sh"
[ "$(id -u)" -eq 0 ] || skip "needs root to install into a mount namespace"
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps getcap setcap unshare mount; do
    command -v "$tool" >/dev/null 2>&1 || skip "missing tool: $tool"
done
grep -qw overlay /proc/filesystems || modprobe overlay 2>/dev/null ||
    grep -qw overlay /proc/filesystems || skip "no overlay file system to install into"
unshare --mount --propagation private true 2>/dev/null || skip "cannot create a mount namespace"

WORK=$(mktemp -d /tmp/gavel-deb.XXXXXX)
trap 'umount -R "$WORK/layers" 2>/dev/null; rm -rf "$WORK"' EXIT

(cd "$BUILD" && cpack -G DEB -B "$WORK/out") >"$WORK/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$WORK/cpack.log")"
DEB=$(find "$WORK/out" -maxdepth 1 -name "gavelstrand_*.deb" | head -n1)
[ -n "$DEB" ] || fail "no package was made: $(cat "$WORK/cpack.log")"
echo "package $(basename "$DEB")"

# Control data: the libraries it links plus the platform plugin, the font and setcap.
depends=$(dpkg-deb -f "$DEB" Depends)
echo "Depends: $depends"
for dep in qt6-qpa-plugins fonts-nanum libcap2-bin libcap2 libqt6widgets6 libqt6dbus6; do
    grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep"
done
# Qt's own Korean texts for the file dialog: recommended, not required.
[ "$(dpkg-deb -f "$DEB" Recommends)" = qt6-translations-l10n ] ||
    fail "Recommends is '$(dpkg-deb -f "$DEB" Recommends)'"
[ "$(dpkg-deb -f "$DEB" Package)" = gavelstrand ] || fail "wrong package name"
[ "$(dpkg-deb -f "$DEB" Maintainer)" = "Gavelstrand developers <developers@gavelstrand.org>" ] ||
    fail "Maintainer is '$(dpkg-deb -f "$DEB" Maintainer)'"

# Contents: the same layout as an installation.
contents=$(dpkg-deb -c "$DEB" | awk '{print $6}' | grep -v '/$' | sed 's|^\./||' | sort)
APP_ID=org.gavelstrand.Gavelstrand
for f in usr/bin/gavelstrand "usr/share/applications/$APP_ID.desktop" \
    "usr/share/metainfo/$APP_ID.metainfo.xml" "etc/xdg/autostart/$APP_ID.desktop" \
    usr/share/icons/hicolor/48x48/apps/gavelstrand.png usr/share/man/man1/gavelstrand.1.gz \
    usr/share/doc/gavelstrand/copyright usr/share/doc/gavelstrand/changelog.gz; do
    grep -qx "$f" <<<"$contents" || fail "the package lacks $f:
$contents"
done

# The post-install step sets the capability and nothing else.
dpkg-deb -e "$DEB" "$WORK/control"
# shellcheck disable=SC2016 # the script's own text, not expanded here
grep -q 'setcap "$capabilities" "$program"' "$WORK/control/postinst" ||
    fail "the post-install step does not set the capability"
if [ -e "$WORK/control/postrm" ] || [ -e "$WORK/control/prerm" ]; then
    fail "the package has removal steps it does not need"
fi
# The autostart entry is a configuration file: an administrator's change survives upgrades.
[ "$(cat "$WORK/control/conffiles" 2>/dev/null)" = "/etc/xdg/autostart/$APP_ID.desktop" ] ||
    fail "conffiles is not the autostart entry alone: $(cat "$WORK/control/conffiles" 2>&1)"

mkdir -p "$WORK/layers"
# Known library leaks; a copy the ordinary user below can read.
LSAN_SUPPRESSIONS=$WORK/lsan.supp
cp "$(dirname "$0")/../../lsan.supp" "$LSAN_SUPPRESSIONS"
chmod 644 "$LSAN_SUPPRESSIONS"
export DEB WORK APP_ID E2E_DRIVER EXPECTED_STRIP SENDER OUT_DIR LSAN_SUPPRESSIONS
# shellcheck disable=SC2016 # expanded by the inner shell
unshare --mount --propagation private bash -c '
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
mount -t tmpfs tmpfs "$WORK/layers" || exit 77
for d in usr etc var; do
    mkdir -p "$WORK/layers/$d.up" "$WORK/layers/$d.work"
    mount -t overlay overlay \
        -o "lowerdir=/$d,upperdir=$WORK/layers/$d.up,workdir=$WORK/layers/$d.work" "/$d" ||
        { echo "SKIP: cannot lay an overlay over /$d" >&2; exit 77; }
done
dpkg -i "$DEB" >"$WORK/dpkg.log" 2>&1 || fail "dpkg -i failed: $(cat "$WORK/dpkg.log")"
caps=$(getcap /usr/bin/gavelstrand)
echo "installed: $caps"
grep -q "cap_net_raw,cap_bpf[=+]ep" <<<"$caps" || fail "the installed program lacks cap_net_raw and cap_bpf: $caps"
[ "$(/usr/bin/gavelstrand --version)" = "gavelstrand $(dpkg-query -W -f="\${Version}" gavelstrand)" ] ||
    fail "the installed program does not say its version"
[ -f "/etc/xdg/autostart/$APP_ID.desktop" ] || fail "no autostart entry"

# The installed program through the end-to-end flow.
E2E_DEADLINE_S=80 bash "$E2E_DRIVER" /usr/bin/gavelstrand "$EXPECTED_STRIP" "$SENDER" "$OUT_DIR"
flow=$?
[ $flow -ne 77 ] || exit 77
[ $flow -eq 0 ] || fail "the installed program failed the end-to-end flow (status $flow)"

# As an ordinary user the capability is what opens the capture socket: the
# installed program shows no socket failure, while a copy without it does and
# says how to grant it (each box is also a line on stderr).
run_as_user() {
    local runtime
    runtime=$(mktemp -d "$WORK/runtime.XXXXXX")
    chown nobody:nogroup "$runtime"
    chmod 700 "$runtime"
    setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all \
        env -i PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" \
        HOME=/nonexistent ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$LSAN_SUPPRESSIONS" \
        timeout -k 2 5 "$1" 2>&1
}
socket_failed="Creation of Socket(SOCK_RAW/IPPROTO_IP) failed"
chmod 755 "$WORK"
out=$(run_as_user /usr/bin/gavelstrand)
if grep -qF "$socket_failed" <<<"$out"; then
    fail "the installed program could not open its socket as an ordinary user: $out"
fi
cp /usr/bin/gavelstrand "$WORK/uncapable"
chmod 755 "$WORK/uncapable"
out=$(run_as_user "$WORK/uncapable")
grep -qF "gavelstrand: Alert!: $socket_failed" <<<"$out" ||
    fail "a copy without the capability did not report its socket failure: $out"
grep -qF "setcap cap_net_raw,cap_bpf+ep $WORK/uncapable" <<<"$out" ||
    fail "the socket failure does not say how to grant the capability: $out"
echo "as an ordinary user: captures with the capability, says how to grant it without"

# Removal keeps the configuration file (its TryExec keeps desktops from
# starting the missing program); purging takes it too.
dpkg -r gavelstrand >"$WORK/dpkg.log" 2>&1 || fail "dpkg -r failed: $(cat "$WORK/dpkg.log")"
for f in /usr/bin/gavelstrand "/usr/share/applications/$APP_ID.desktop" \
    /usr/share/doc/gavelstrand/copyright; do
    [ ! -e "$f" ] || fail "$f is left after removal"
done
grep -qx "TryExec=gavelstrand" "/etc/xdg/autostart/$APP_ID.desktop" ||
    fail "removal did not keep the autostart entry, or it has no TryExec"
dpkg --purge gavelstrand >"$WORK/dpkg.log" 2>&1 || fail "dpkg --purge failed: $(cat "$WORK/dpkg.log")"
[ ! -e "/etc/xdg/autostart/$APP_ID.desktop" ] || fail "the autostart entry is left after purging"
echo "removed cleanly, the autostart entry kept until purged"
'
status=$?
[ $status -eq 0 ] && echo "PASS: package built, installed with its capability, ran, removed"
exit $status
