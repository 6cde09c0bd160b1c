#!/usr/bin/env bash
# The Debian package as a user gets it: a release build of its own (the
# hardening flags come with optimised builds), packed with CPack and checked
# with lintian. Every error fails, and so does every warning that the
# allow-list does not name; the allow-list says why each tag it names is
# right for this package. Prints lintian's whole output. Skips (77) without
# lintian.
#
#   package_lintian.sh <source dir> <work dir> <allow-list> [<compiler launcher>]
set -u
SOURCE=$(realpath "$1") WORK=$(realpath -m "$2") ALLOWED=$(realpath "$3") LAUNCHER=${4:-}

source "$(dirname "$0")/report.sh"
for tool in lintian cpack dpkg-deb dpkg-shlibdeps help2man; do
    command -v "$tool" >/dev/null 2>&1 || skip "missing tool: $tool"
done

# The build folder is kept between runs, so a second run builds only what changed.
BUILD="$WORK/build"
mkdir -p "$BUILD"
launcher=()
[ -n "$LAUNCHER" ] && launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=$LAUNCHER")
cmake -S "$SOURCE" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DGAVEL_BUILD_TESTS=OFF \
    -DGAVEL_BUILD_BENCH=OFF "${launcher[@]}" >"$WORK/configure.log" 2>&1 ||
    fail "configure failed: $(tail -n 30 "$WORK/configure.log")"
cmake --build "$BUILD" -j"$(nproc)" >"$WORK/build.log" 2>&1 ||
    fail "build failed: $(tail -n 30 "$WORK/build.log")"
rm -rf "$WORK/out"
(cd "$BUILD" && cpack -G DEB -B "$WORK/out") >"$WORK/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$WORK/cpack.log")"
DEB=$(find "$WORK/out" -maxdepth 1 -name "gavelstrand_*.deb" | head -n1)
[ -n "$DEB" ] || fail "no package was made: $(cat "$WORK/cpack.log")"

# The program is built with control-flow protection: its own functions start
# with the landing mark of indirect-branch tracking (endbr64). The system's
# start files carry no such mark, so the ELF note that would say it is dropped
# by the linker; the code itself is what is checked.
BINARY="$BUILD/app/gavelstrand"
first=$(objdump -d --no-show-raw-insn --disassemble=main "$BINARY" 2>&1 |
    awk '/<main>:/ { getline; print $2; exit }')
[ "$first" = "endbr64" ] ||
    fail "$BINARY is not built with control-flow protection (main starts with \"$first\")"
echo "PASS: main starts with endbr64 (control-flow protection)"

# The tags the allow-list names: its lines without comments.
allowed=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$ALLOWED" | grep -v '^$')

echo "lintian $(lintian --version | awk '{print $2}') on $(basename "$DEB"):"
out=$(lintian --tag-display-limit 0 --display-level '>=pedantic' "$DEB" 2>&1)
status=$?
echo "$out"
# Lintian says "E: package: tag context" for errors, "W:" for warnings.
unexplained=()
while read -r level _ tag _; do
    case $level in
    E:) unexplained+=("$tag (error)") ;;
    W:) grep -qx "$tag" <<<"$allowed" || unexplained+=("$tag") ;;
    esac
done <<<"$out"
if [ ${#unexplained[@]} -ne 0 ]; then
    fail "lintian reports what the allow-list does not explain: ${unexplained[*]}"
fi
# Exit status 2 and above: lintian itself failed (1 only means tags were found).
[ $status -le 1 ] || fail "lintian failed (status $status)"
echo "PASS: lintian shows no error and no warning beyond the allow-list ($ALLOWED)"
