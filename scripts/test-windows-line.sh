#!/usr/bin/env bash
# `vr52.exe read`, `scan` and `poll` under Wine against the Linux simulator, on COM1 mapped to
# its pseudo-terminal, compared with the Linux `vr52` on the same simulator: the same texts
# and exit statuses for every way a read ends, the same records, Ctrl+C ending a poll the
# clean way, and a Prometheus textfile that promtool accepts. Called by scripts/test-windows.sh
# with its Wine prefix in WINEPREFIX.
#
# Usage: scripts/test-windows-line.sh VR52_EXE LINUX_VR52 LINUX_VR52_SIM
set -Eeuo pipefail
# A step that fails without a message of its own still says where.
trap 'echo "$0: line $LINENO: \"$BASH_COMMAND\" failed with status $?" >&2' ERR
vr52_exe=$1
linux_vr52=$2
sim=$3

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver64
# Generous limits: only a hung program reaches them.
run_wine() { timeout -k 10 300 "$wine" "$@"; }

work=$(mktemp -d)
sim_pid=
stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=
    fi
}
cleanup() {
    stop_sim
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "$@" >&2
    exit 1
}

# The simulator behind a link that survives its restarts; waits (bounded) until it serves.
link=$work/com1
start_sim() {
    : >"$work/sim.out"
    "$sim" --link "$link" "$@" >"$work/sim.out" 2>>"$work/sim.err" &
    sim_pid=$!
    for _ in $(seq 300); do
        [ -s "$work/sim.out" ] && return 0
        sleep 0.1
    done
    cat "$work/sim.err" >&2
    fail "the simulator did not start"
}

# Meters at 1 to 6: one that answers, each way a reply can fail, and another that answers with
# values of its own.
meters=(--address 1,2,3,4,5,6 --for 2 --silent --for 3 --bad-crc
        --for 4 --reply-address 9 --reply-function 4 --for 5 --short 10
        --for 6 --volume -7 --temperature 99.5 --time 1:2)
start_sim "${meters[@]}"

# Wine makes its COM ports from this key at every start of its server.
run_wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$link" /f >/dev/null 2>&1
"$wineserver" -k >/dev/null 2>&1 || true
timeout 60 "$wineserver" -w >/dev/null 2>&1 || true
run_wine reg add 'HKCU\Control Panel\International' /v sDecimal /d . /f >/dev/null 2>&1

# Runs a command on both systems; `name` keeps the outputs. The Linux side reaches the same
# simulator as COM-1 through VR52_COM1.
both() {
    local name=$1
    shift
    linux_status=0
    LC_ALL=C VR52_COM1=$link "$linux_vr52" "$@" >"$work/$name.linux.out" \
        2>"$work/$name.linux.err" || linux_status=$?
    wine_status=0
    run_wine "$vr52_exe" "$@" >"$work/$name.wine.out" 2>"$work/$name.wine.err" || wine_status=$?
    # The Linux side names the device behind COM-1; Windows names COM1. When each read
    # started is no difference between the systems.
    sed -i "s|$link|COM1|g" "$work/$name.linux.out" "$work/$name.linux.err"
    sed -Ei 's/"timestamp":"[0-9T:.Z-]+",//' "$work/$name.linux.out" "$work/$name.wine.out"
}

same() {
    local name=$1
    for stream in out err; do
        if ! cmp -s "$work/$name.linux.$stream" "$work/$name.wine.$stream"; then
            diff "$work/$name.linux.$stream" "$work/$name.wine.$stream" | head -20 >&2 || true
            fail "$name: standard $stream differs between Linux and Wine"
        fi
    done
    [ "$linux_status" = "$wine_status" ] ||
        fail "$name: exit $linux_status on Linux, $wine_status under Wine"
}

echo "-- read: every way a read ends"
rows=0
for address in 1 2 3 4 5 6; do
    for json in "" --json; do
        both "read$address$json" read --port 1 --address "$address" $json
        same "read$address$json"
        rows=$((rows + 1))
    done
done
grep -q 'Упс. Не то что-то считалось' "$work/read3.wine.err" || fail "read3: no rejection text"
grep -q 'получено байт: 10 из 25' "$work/read5.wine.err" || fail "read5: no short-reply text"
# A reply that stops short ends in the wait's deadline, where the event of the ended wait can
# come before its result: each of many such reads is the short reply, never a lost line.
# Under a heavy load (two runs of these checks at once) Wine once in a while let the program's
# standard error go nowhere while the read itself ended as it should (exit 1): such a read is
# read once more and counted, and only a text that is there and wrong, or another status, fails.
lost=0
for _ in $(seq 20); do
    for _ in 1 2; do
        status=0
        run_wine "$vr52_exe" read --port 1 --address 5 2>"$work/short.err" >"$work/short.out" ||
            status=$?
        [ "$status" = 1 ] && [ ! -s "$work/short.err" ] && [ ! -s "$work/short.out" ] || break
        lost=$((lost + 1))
    done
    [ "$status" = 1 ] && grep -q 'no reply: .*получено байт: 10 из 25' "$work/short.err" ||
        fail "a short reply read again: exit $status, $(cat "$work/short.err" "$work/short.out")"
done
[ "$lost" = 0 ] || echo "note: $lost of the short reply's reads under Wine had no standard error; read again"
echo "ok: $rows reads (values, silent, bad CRC, wrong address and function, short, other values; plain and JSON): same texts and exit statuses"

echo "-- read of the six meters on one opening, and an echoing adapter"
for json in "" --json; do
    both "bus$json" read --port 1 --address 1-6 --timeout 500 $json
    same "bus$json"
done
[ "$wine_status" = 1 ] || fail "bus: exit $wine_status, expected 1 (some meters fail)"
[ "$(grep -c '"outcome":"values read"' "$work/bus--json.wine.out")" = 2 ] ||
    fail "bus: not the 2 meters that answer: $(cat "$work/bus--json.wine.out")"
# COM1 behind an adapter that echoes every request, as two-wire RS-485 adapters do. (Another COM
# port of Wine's would move the numbers it gives the machine's own serial ports.)
stop_sim
start_sim --echo
both echo read --port 1 --address 1
same echo
grep -q 'hint: the reply began with the request itself' "$work/echo.wine.err" ||
    fail "echo: no hint: $(cat "$work/echo.wine.err")"
both echoskipped read --port 1 --address 1 --echo --json
same echoskipped
[ "$wine_status" = 0 ] || fail "echo skipped: exit $wine_status: $(cat "$work/echoskipped.wine.err")"
stop_sim
start_sim "${meters[@]}"
echo "ok: read of meters 1 to 6 on one opening (plain and JSON) and an echoing adapter with and without --echo: same texts and exit statuses"

# A COM port that does not exist: the same text and status; Windows adds its reason.
both noport read --port 3 --address 1
LC_ALL=C VR52_COM3=COM3 "$linux_vr52" read --port 3 --address 1 2>"$work/noport.linux.err" ||
    linux_status=$?
expected=$(cat "$work/noport.linux.err")
got=$(cat "$work/noport.wine.err")
[ "$linux_status" = 3 ] && [ "$wine_status" = 3 ] ||
    fail "no such port: exit $linux_status on Linux, $wine_status under Wine"
[[ "$got" == "$expected"* ]] || fail "no such port: expected '$expected…', got '$got'"
echo "ok: a COM port that does not exist: exit 3, \"$got\""

echo "-- ports: the COM ports, and COM-2 assigned to COM1 in the user's file"
run_wine "$vr52_exe" ports --assign 2 COM1 >"$work/assign.out"
grep -q '^COM-2: COM1 (user file C:\\users\\.*\\AppData\\Roaming\\vr52\\ports.ini)$' "$work/assign.out" ||
    fail "ports --assign: $(cat "$work/assign.out")"
run_wine "$vr52_exe" ports >"$work/ports.out"
grep -A3 '^COM1$' "$work/ports.out" | grep -q 'window port: COM-1, COM-2' ||
    fail "ports: COM1 is not listed as COM-1 and COM-2: $(cat "$work/ports.out")"
# A generous bound: only what the file names is under test here, not the reply's timing.
status=0
run_wine "$vr52_exe" read --port 2 --address 1 --timeout 10000 >"$work/read-port2.out" \
    2>"$work/read-port2.err" || status=$?
[ "$status" = 0 ] || fail "read --port 2 through the file: exit $status, $(cat "$work/read-port2.err")"
cmp -s "$work/read-port2.out" "$work/read1.wine.out" || fail "read --port 2 through the file differs"
status=0
run_wine "$vr52_exe" ports --assign 3 COM55 2>"$work/assign-bad.err" || status=$?
[ "$status" = 2 ] || fail "ports --assign of a missing COM port: exit $status, expected 2"
run_wine "$vr52_exe" ports --unassign 2 >/dev/null
echo "ok: COM1 listed; COM-2 assigned to it in %APPDATA%\\vr52\\ports.ini read the meter; $(cat "$work/assign-bad.err")"

echo "-- a gateway: COM-3 assigned to a loopback tcp:// link"
"$sim" --tcp 127.0.0.1:0 --address 1,2 --for 2 --silent >"$work/gateway.out" 2>"$work/gateway.err" &
gateway_pid=$!
for _ in $(seq 300); do
    [ -s "$work/gateway.out" ] && break
    sleep 0.1
done
gateway=$(head -1 "$work/gateway.out")
[[ "$gateway" == tcp://127.0.0.1:* ]] || fail "the gateway did not start: $(cat "$work/gateway.err")"
run_wine "$vr52_exe" ports --assign 3 "$gateway" >"$work/assign-gateway.out"
grep -q "^COM-3: $gateway (user file " "$work/assign-gateway.out" ||
    fail "ports --assign of a link: $(cat "$work/assign-gateway.out")"
for json in "" --json; do
    status=0
    run_wine "$vr52_exe" read --port 3 --address 1,2 --timeout 1000 $json \
        >"$work/gateway$json.wine.out" 2>"$work/gateway$json.wine.err" || status=$?
    linux_status=0
    LC_ALL=C VR52_COM3=$gateway "$linux_vr52" read --port 3 --address 1,2 --timeout 1000 $json \
        >"$work/gateway$json.linux.out" 2>"$work/gateway$json.linux.err" || linux_status=$?
    sed -Ei 's/"timestamp":"[0-9T:.Z-]+",//' "$work/gateway$json.linux.out" "$work/gateway$json.wine.out"
    [ "$status" = 1 ] && [ "$linux_status" = 1 ] ||
        fail "read through the gateway: exit $status under Wine, $linux_status on Linux"
    for stream in out err; do
        cmp -s "$work/gateway$json.linux.$stream" "$work/gateway$json.wine.$stream" ||
            fail "read through the gateway ($json): standard $stream differs: $(diff "$work/gateway$json.linux.$stream" "$work/gateway$json.wine.$stream" | head -10)"
    done
done
grep -q '"port":"COM-3 (tcp://127.0.0.1:' "$work/gateway--json.wine.out" ||
    fail "read through the gateway: the port is not named: $(cat "$work/gateway--json.wine.out")"
run_wine "$vr52_exe" ports --unassign 3 >/dev/null
kill "$gateway_pid" 2>/dev/null || true
wait "$gateway_pid" 2>/dev/null || true
echo "ok: COM-3 assigned to $gateway read a meter and a silent address as Linux does (plain and JSON)"

echo "-- scan over the six meters"
both scan scan --port 1 --from 1 --to 7
same scan
[ "$(grep -c '^address' "$work/scan.wine.out")" = 2 ] || fail "scan: not the 2 meters that answer"
both scanjson scan --port 1 --from 1 --to 7 --json
same scanjson
echo "ok: scan 1 to 7 finds the same 2 meters (plain and JSON), exit $wine_status"

echo "-- poll through a restart of the simulator"
# Waits (bounded) until `file` holds `count` lines.
wait_lines() {
    for _ in $(seq 2400); do
        [ "$(wc -l <"$1")" -ge "$2" ] && return 0
        sleep 0.05
    done
    fail "$1: fewer than $2 lines in time"
}
# The simulator stops after the second record, between two reads, and comes back after the
# fourth.
poll_through_restart() {
    local name=$1
    shift
    : >"$work/$name.out"
    "$@" poll --port 1 --address 1 --every 0.5s --count 8 --format jsonl >"$work/$name.out" \
        2>"$work/$name.err" &
    local poller=$!
    wait_lines "$work/$name.out" 2
    stop_sim
    wait_lines "$work/$name.out" 4
    start_sim "${meters[@]}"
    local status=0
    wait "$poller" || status=$?
    [ "$status" = 0 ] || { cat "$work/$name.err" >&2; fail "$name: poll ended with $status"; }
    # Times aside: when each record was made and how late.
    sed -E 's/"timestamp":"[^"]*",//; s/"lateMs":[0-9]+,//; s|'"$link"'|COM1|' \
        "$work/$name.out" >"$work/$name.records"
    [ "$(wc -l <"$work/$name.records")" = 8 ] || fail "$name: not 8 records"
    grep -q '"outcome":"cannot open"' "$work/$name.records" ||
        fail "$name: no failed opening while the simulator was away"
    tail -1 "$work/$name.records" | grep -q '"outcome":"values read"' ||
        fail "$name: no good read after the restart"
    # What the reads came to. A read that a busy machine let run into the stop may have lost
    # its line or its reply instead, which is no difference between the systems.
    grep -o '"outcome":"[^"]*"' "$work/$name.records" | grep -Ev 'line lost|no reply' |
        sort -u >"$work/$name.outcomes"
    grep '"outcome":"values read"' "$work/$name.records" | sort -u >"$work/$name.good"
}
poll_through_restart poll.linux env LC_ALL=C VR52_COM1="$link" "$linux_vr52"
poll_through_restart poll.wine run_wine "$vr52_exe"
for kind in outcomes good; do
    if ! cmp -s "$work/poll.linux.$kind" "$work/poll.wine.$kind"; then
        diff "$work/poll.linux.$kind" "$work/poll.wine.$kind" >&2 || true
        fail "poll: the records ($kind) differ between Linux and Wine"
    fi
done
echo "ok: 8 records through a restart on both systems: the same good records and the same outcomes ($(tr '\n' ' ' <"$work/poll.wine.outcomes"))"
echo "   a failed opening: Linux: $(grep -m1 -o '"error":"[^"]*"' "$work/poll.linux.records"), Wine: $(grep -m1 -o '"error":"[^"]*"' "$work/poll.wine.records")"

echo "-- Ctrl+C ends a read, a scan and a poll, and the poll's Prometheus textfile"
# Prints the processes below `pid`, children first.
descendants() {
    local child
    for child in $(pgrep -P "$1" || true); do
        echo "$child"
        descendants "$child"
    done
}
# Ctrl+C needs a console, which Wine gives a program on a terminal: script(1) lends one. The
# signal to the Windows program's process is the console's Ctrl+C.
# Usage: ctrl_c NAME READY_FILE COMMAND...: runs COMMAND on a console, presses Ctrl+C once
# READY_FILE is not empty, and sets `status` to the command's exit status.
ctrl_c() {
    local name=$1 ready=$2
    shift 2
    rm -f "$ready"
    timeout -k 10 300 script -qec "$*" "$work/$name.log" >/dev/null 2>&1 &
    local console=$!
    for _ in $(seq 2400); do
        [ -s "$ready" ] && break
        sleep 0.05
    done
    [ -s "$ready" ] || fail "$name: nothing came before Ctrl+C"
    local program
    # The Windows program's own process, not the script or timeout around it, and among the
    # console's own descendants: another run of the checks beside this one has its own.
    program=$(descendants "$console" | while read -r pid; do
        pgrep -f "^[^ ]*vr52\.exe $name" | grep -qx "$pid" && echo "$pid"
    done | head -1 || true)
    [ -n "$program" ] || fail "$name: no process to stop"
    kill -INT "$program"
    status=0
    wait "$console" || status=$?
}
read_trace=$WINEPREFIX/drive_c/read.txt
ctrl_c read "$read_trace" "$wine $vr52_exe read --port 1 --address 2 --timeout 60000 --verbose \
    2>'$read_trace'"
[ "$status" = 130 ] || fail "read of a silent meter after Ctrl+C: exit $status, expected 130"
grep -q 'interrupted by SIGINT' "$read_trace" || fail "read after Ctrl+C: $(cat "$read_trace")"
echo "ok: Ctrl+C ended a read waiting 60 s for a silent meter with 130: $(tail -1 "$read_trace")"

scan_out=$WINEPREFIX/drive_c/scan.txt
ctrl_c scan "$scan_out" "$wine $vr52_exe scan --port 1 --from 1 --to 247 >'$scan_out'"
[ "$status" = 130 ] || fail "scan after Ctrl+C: exit $status, expected 130"
grep -q '^address 1 ' "$scan_out" || fail "scan after Ctrl+C: the meter found was not printed"
echo "ok: Ctrl+C ended scan with 130, what it had found printed"

prom=$WINEPREFIX/drive_c/vr52.prom
ctrl_c poll "$prom" "$wine $vr52_exe poll --port 1 --address 1 --every 0.3s \
    --format prometheus --output 'C:\vr52.prom'"
# A stop signal ends a poll as its --count does.
[ "$status" = 0 ] || {
    tr -d '\r' <"$work/poll.log" >&2
    fail "poll after Ctrl+C: exit $status, expected 0"
}
promtool check metrics <"$prom" || fail "promtool refused the textfile"
grep -q 'port="COM-1 (COM1)"' "$prom" || fail "textfile: no COM-1 (COM1) label"
if ls -A "$(dirname "$prom")" | grep -i vr52 | grep -qv '^vr52\.prom$'; then
    fail "a temporary file was left beside the textfile"
fi
echo "ok: Ctrl+C ended poll with 0; the textfile passes promtool"
