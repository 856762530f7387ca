#!/usr/bin/env bash
# The Windows build, cross-built with mingw-w64 and run under Wine in a private prefix: its
# tests (number texts, the regional settings through GetLocaleInfoA, COM port names, the
# assignment files, poll's textfile and wait, the version record and icon read back by the
# program that carries them); the Win32 serial port on COM1 mapped to the Linux simulator, and
# `vr52.exe read`, `ports`, `scan` and `poll` compared with the Linux vr52 there
# (scripts/test-windows-line.sh); `vr52.exe decode` against a Linux vr52 on the same replies,
# byte for byte, plain and JSON, with the decimal separator set to "." and to "," in the
# registry as a Windows user sets it; the resources read back with icoutils. Prints how long
# it took.
#
# Usage: scripts/test-windows.sh [LINUX_VR52]
#   LINUX_VR52  a vr52 built for Linux to compare with, e.g. build/default/tools/vr52/vr52, with
#               the simulator beside it in ../vr52-sim; without it a Qt-free one is built in
#               build/windows-host, and the checks on COM1 are skipped.
set -Eeuo pipefail
# A step that fails without a message of its own still says where.
trap 'echo "$0: line $LINENO: \"$BASH_COMMAND\" failed with status $?" >&2' ERR
cd "$(dirname "$0")/.."
started=$SECONDS

bash scripts/install-packages.sh

# Debian keeps Wine's 64-bit launcher out of PATH.
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver64

work=$(mktemp -d)
source scripts/own-environment.sh
own_environment "$work"
# A Wine of our own: no display, no questions about Mono or Gecko, no debug chatter.
export WINEPREFIX="$work/wine" WINEDEBUG=-all DISPLAY= WAYLAND_DISPLAY=
export WINEDLLOVERRIDES="mscoree,mshtml="
sim_pid=
cleanup() {
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# Generous limits: only a hung Wine reaches them.
run_wine() { timeout -k 10 600 "$wine" "$@"; }

echo "== Wine prefix (at $((SECONDS - started)) s)"
mkdir -p "$WINEPREFIX"
run_wine wineboot --init >"$work/wineboot.log" 2>&1 || {
    cat "$work/wineboot.log" >&2
    exit 1
}

echo "== cross build (mingw-w64) and its tests under Wine (at $((SECONDS - started)) s)"
cmake --preset windows-cross
cmake --build --preset windows-cross -j "$(nproc)"
ctest --preset windows-cross -j "$(nproc)"
cross=build/windows-cross
vr52_exe=$cross/tools/vr52/vr52.exe

set_separator() {
    run_wine reg add 'HKCU\Control Panel\International' /v sDecimal /d "$1" /f >/dev/null 2>&1
}

echo "== the Win32 serial port on COM1, mapped to the simulator (at $((SECONDS - started)) s)"
sim=
[ $# -ge 1 ] && sim=$(dirname "$1")/../vr52-sim/vr52-sim
if [ -n "$sim" ] && [ -x "$sim" ]; then
    "$sim" >"$work/sim.out" 2>"$work/sim.err" &
    sim_pid=$!
    # The simulator prints its pseudo-terminal once it serves.
    for _ in $(seq 100); do
        [ -s "$work/sim.out" ] && break
        sleep 0.1
    done
    pty=$(head -1 "$work/sim.out")
    if [ -z "$pty" ]; then
        echo "the simulator printed no device" >&2
        cat "$work/sim.err" >&2
        exit 1
    fi
    # Wine makes its COM ports from this key at every start of its server.
    run_wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$pty" /f >/dev/null 2>&1
    "$wineserver" -k >/dev/null 2>&1 || true
    timeout 60 "$wineserver" -w >/dev/null 2>&1 || true
    VR52_TEST_COM=COM1 run_wine "$cross/tests/windows/win_com_port_tests.exe" >"$work/com.log" 2>&1 || {
        cat "$work/com.log" >&2
        exit 1
    }
    # Ctrl+C needs a console, which Wine gives a program on a terminal: script(1) lends one.
    VR52_TEST_COM=COM1 timeout -k 10 600 script -qec \
        "$wine $cross/tests/windows/win_com_port_stop_tests.exe" "$work/stop.log" >/dev/null 2>&1 || {
        echo "Ctrl+C did not end the wait on COM1 the clean way:" >&2
        sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$work/stop.log" | tr -d '\r' >&2
        exit 1
    }
    echo "ok: Ctrl+C in the console ends a wait on COM1 with \"interrupted by SIGINT\""
    # The same over a network link, against a gateway on the loopback: here the case must run,
    # not skip for want of a console.
    link_stop_ok=true
    timeout -k 10 600 script -qec \
        "$wine $cross/tests/windows/win_network_link_tests.exe --gtest_filter=*CtrlC* --gtest_color=no" \
        "$work/link-stop.log" >/dev/null 2>&1 || link_stop_ok=false
    # Wine's console draws blanks as cursor moves: the words are matched without them.
    sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$work/link-stop.log" | tr -d '\r' >"$work/link-stop.txt"
    grep -q 'OK.*WinNetworkLink\.CtrlCEndsTheWaitForAReply' "$work/link-stop.txt" &&
        ! grep -q 'SKIPPED' "$work/link-stop.txt" || link_stop_ok=false
    if ! $link_stop_ok; then
        echo "Ctrl+C did not end the wait for a reply over a network link the clean way:" >&2
        cat "$work/link-stop.txt" >&2
        exit 1
    fi
    echo "ok: Ctrl+C in the console ends a wait for a reply over a network link"
    kill "$sim_pid"
    wait "$sim_pid" || true
    sim_pid=
    grep -E '^\[  (PASSED|SKIPPED) ' "$work/com.log" || true
    # Only what Wine cannot show was skipped.
    if grep -q '^\[  SKIPPED \] WinComPort\.\(Reads\|ASilent\)' "$work/com.log"; then
        echo "the reads on COM1 were skipped" >&2
        exit 1
    fi
    echo "== vr52.exe read, scan and poll compared with Linux on COM1 (at $((SECONDS - started)) s)"
    bash scripts/test-windows-line.sh "$vr52_exe" "$1" "$sim"
    echo "== the window on Windows, driven with key presses (at $((SECONDS - started)) s)"
    linux_reader=$(dirname "$1")/../../src/ui/vr52-reader
    [ -x "$linux_reader" ] || linux_reader=
    bash scripts/test-windows-window.sh "$cross" "$sim" ${linux_reader:+"$linux_reader"}
else
    echo "skipped: no Linux vr52-sim beside the given vr52"
fi

echo "== the user's decimal separator through the registry (at $((SECONDS - started)) s)"
worked="01 03 14 34 3B 00 12 E2 40 00 01 4C CC 00 7B 83 A2 40 00 00 7F 84 48 8B D4"
for separator in , . , .; do
    set_separator "$separator"
    # The texts take the separator; the exact values never do.
    expected="{\"accepted\":true,\"time\":\"4660:59\",\"volume\":\"123456\",\"flowRate\":\"0${separator}100\",\"temperature\":\"-20${separator}25\",\"pressure\":\"1${separator}500\",\"frequency\":\"50${separator}000\",\"values\":{\"timeMajor\":4660,\"timeMinor\":59,\"volume\":123456,\"flowRate\":0.09999847412109375,\"temperature\":-20.25,\"pressure\":1.5,\"frequency\":50}}"
    got=$(run_wine "$vr52_exe" decode --json $worked)
    if [ "$got" != "$expected" ]; then
        echo "separator '$separator': expected $expected, got $got" >&2
        exit 1
    fi
done
echo "worked example with ',' and '.' as the user's setting: as expected"

echo "== vr52.exe decode compared with Linux (at $((SECONDS - started)) s)"
if [ $# -ge 1 ]; then
    linux_vr52=$1
else
    cmake -S . -B build/windows-host -G Ninja -DCMAKE_BUILD_TYPE=Release -DVR52_WITH_QT=OFF \
        -DVR52_TESTS=OFF -DVR52_BENCH=OFF -DVR52_WARNINGS_AS_ERRORS=ON >/dev/null
    cmake --build build/windows-host -j "$(nproc)" --target vr52
    linux_vr52=build/windows-host/tools/vr52/vr52
fi
run_wine "$cross/tests/windows/hard_frames.exe" >"$work/frames.txt"
# The worked example, and lines that are no reply for the messages and the exit status.
printf '%s\n' "$worked" "01 03" "zz" "" "$worked 00" >>"$work/frames.txt"
frames=$(wc -l <"$work/frames.txt")
compared=0
for separator in . ,; do
    set_separator "$separator"
    [ "$separator" = , ] && locale=ru_RU.UTF-8 || locale=C
    for options in "" "--json" "--address 1" "--json --address 1"; do
        name="sep$separator${options// /}"
        linux_status=0
        LC_ALL=$locale "$linux_vr52" decode $options <"$work/frames.txt" \
            >"$work/$name.linux.out" 2>"$work/$name.linux.err" || linux_status=$?
        wine_status=0
        run_wine "$vr52_exe" decode $options <"$work/frames.txt" \
            >"$work/$name.wine.out" 2>"$work/$name.wine.err" || wine_status=$?
        for stream in out err; do
            if ! cmp "$work/$name.linux.$stream" "$work/$name.wine.$stream"; then
                echo "separator '$separator', options '$options': standard $stream differs" >&2
                diff "$work/$name.linux.$stream" "$work/$name.wine.$stream" >"$work/diff" || true
                head -20 "$work/diff" >&2
                exit 1
            fi
        done
        if [ "$linux_status" != "$wine_status" ]; then
            echo "separator '$separator', options '$options': exit $linux_status on Linux," \
                "$wine_status under Wine" >&2
            exit 1
        fi
        compared=$((compared + 1))
    done
done
set_separator .
echo "$frames lines in $compared runs (plain and JSON, with and without --address, separators '.' and ','): byte-identical, same exit status"

echo "== version record and icon read back with icoutils (at $((SECONDS - started)) s)"
carrier=$cross/tests/windows/windows_tests.exe
wrestool -x --raw --type=16 "$carrier" >"$work/version.bin"
version_hex=$(od -An -tx1 -v "$work/version.bin" | tr -d ' \n')
check_version() {
    if [[ "$version_hex" != *"$2"* ]]; then
        echo "version record: $1 not found" >&2
        exit 1
    fi
}
# Fixed part: signature, structure version, file version 1.0.0.3, product version 1.0.0.3.
check_version "file and product version 1.0.0.3" bd04effe0000010000000100030000000000010003000000
check_version "language Russian with code page 1251" 1904e304
utf16() { printf '%s' "$1" | iconv -f ASCII -t UTF-16LE | od -An -tx1 -v | tr -d ' \n'; }
check_version "string block 041904E3" "$(utf16 041904E3)"
check_version "FileVersion 1.0.0.3" "$(utf16 1.0.0.3)"
check_version "ProductVersion text 1.0.0.0" "$(utf16 1.0.0.0)"
wrestool -x --type=14 -o "$work/mainicon.ico" "$carrier"
icons=$(icotool -l "$work/mainicon.ico")
if [ "$icons" != "--icon --index=1 --width=32 --height=32 --bit-depth=4 --palette-size=16" ]; then
    echo "MAINICON: expected one 32 x 32 image in 16 colours, got: $icons" >&2
    exit 1
fi
icotool -x -o "$work/mainicon.png" "$work/mainicon.ico"
# Every pixel, transparency included, as the window's own picture draws it.
differing=$(compare -metric AE "$work/mainicon.png" src/ui/vr52-reader.xpm null: 2>&1 || true)
if [ "$differing" != 0 ]; then
    echo "MAINICON differs from src/ui/vr52-reader.xpm in $differing pixels" >&2
    exit 1
fi
echo "version 1.0.0.3 (product text 1.0.0.0), Russian 1251, icon 32 x 32 x 16 colours matching the window's picture"

echo "== Windows parts passed in $((SECONDS - started)) s"
