#!/usr/bin/env bash
# Opens the window against a simulated VR-52: starts vr52-sim with the worked-example values
# behind a link, points COM-1 at it (VR52_COM1), runs vr52-reader and stops the simulator
# when the window closes. Without a display (a server, a plain ssh session) the companion
# reads the simulated device instead, `vr52 read` as a technician would, and the demo says
# how to get the window.
#
#   bash scripts/demo.sh [BUILD_DIR]      (default: build/default)
#
# Installs missing packages and builds the programs first. Press "Прочитать" with
# address 1: 4660:59, 123456, 0.100, -20.25, 1.500, 50.000.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build/default}

bash scripts/install-packages.sh
if [ "$build_dir" = build/default ]; then
    cmake --preset default >/dev/null
fi
cmake --build "$build_dir" --target vr52-reader vr52-sim vr52

sim="$build_dir/tools/vr52-sim/vr52-sim"
reader="$build_dir/src/ui/vr52-reader"
cli="$build_dir/tools/vr52/vr52"

work=$(mktemp -d "${TMPDIR:-/tmp}/vr52-demo.XXXXXX")
sim_pid=
stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill -TERM "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop_sim EXIT

# The simulator prints the path to open once it serves; until then the read below waits.
mkfifo "$work/ready"
"$sim" --link "$work/com1" >"$work/ready" 2>"$work/sim.log" &
sim_pid=$!
if ! read -r device <"$work/ready"; then
    echo "demo: the simulator did not start:" >&2
    cat "$work/sim.log" >&2
    exit 1
fi

echo "demo: simulated VR-52 at bus address 1 on $device, as COM-1."
status=0
# The window is built either way, so that a machine without a display is ready for one later.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "demo: no display for the window (DISPLAY and WAYLAND_DISPLAY are empty); the companion reads the device:"
    echo "\$ VR52_COM1=$device vr52 read --port 1 --address 1"
    VR52_COM1="$device" "$cli" read --port 1 --address 1 || status=$?
    echo "demo: what the simulator saw:"
    cat "$work/sim.log"
    echo "demo: for the window, run this demo in a desktop session or over 'ssh -X';" \
        "'xvfb-run bash scripts/demo.sh' opens it on a virtual display that shows nothing (Ctrl+C ends it)."
    exit "$status"
fi

echo "demo: choose COM-1, type 1 as the address and press \"Прочитать\"; close the window to end."
VR52_COM1="$device" "$reader" || status=$?
echo "demo: window closed; what the simulator saw:"
cat "$work/sim.log"
exit "$status"
