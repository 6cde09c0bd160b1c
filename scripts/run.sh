#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it.
# With no display, it runs on a virtual one (Xvfb), saves a screenshot of the
# strip and stops again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DGAVEL_SANITIZE=OFF -DGAVEL_BUILD_TESTS=OFF -DGAVEL_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# Capturing needs CAP_NET_RAW, loading the in-kernel counter CAP_BPF; the
# program drops both right after opening its socket and loading the counter.
# The copy that holds them lives where only root can write, since the program
# would load plugins from its own folder.
program=/usr/local/libexec/gavelstrand/gavelstrand
$SUDO install -D -m 0755 build/app/gavelstrand "$program"
$SUDO setcap cap_net_raw,cap_bpf+ep "$program" || echo "Could not give $program the capture capabilities: it will count nothing." >&2

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$program"
fi

mkdir -p out
shot=$PWD/out/gavelstrand-strip.png
rm -f "$shot"
echo "No display: starting the program on a virtual display."
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$1" &
    pid=$!
    for _ in $(seq 50); do
        win=$(xdotool search --onlyvisible --name "^Gavelstrand$" 2>/dev/null | head -n1) && [ -n "$win" ] && break
        sleep 0.1
    done
    sleep 1
    [ -n "$win" ] && import -window "$win" "$2"
    kill "$pid"; wait "$pid" 2>/dev/null || true
' _ "$program" "$shot"
if [ -s "$shot" ]; then
    echo "Screenshot of the strip saved to $shot"
else
    echo "The strip did not appear; no screenshot was taken." >&2
    exit 1
fi
