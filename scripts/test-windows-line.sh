#!/usr/bin/env bash
# `vr52.exe read`, `scan` and `poll` under Wine against the Linux simulator, on COM1 mapped to
# its pseudo-terminal, compared with the Linux `vr52` on the same simulator: the same texts
# and exit statuses for every way a read ends, the same records, Ctrl+C ending a poll the
# clean way, and a Prometheus textfile that promtool accepts. Called by scripts/test-windows.sh
# with its Wine prefix in WINEPREFIX.
#
# Usage: scripts/test-windows-line.sh VR52_EXE LINUX_VR52 LINUX_VR52_SIM
set -euo pipefail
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
    for _ in $(seq 100); do
        [ -s "$work/sim.out" ] && return 0
        sleep 0.1
    done
    cat "$work/sim.err" >&2
    fail "the simulator did not start"
}

# Meters at 1 to 5: one that answers, then each way a reply can fail.
meters=(--address 1,2,3,4,5 --for 2 --silent --for 3 --bad-crc
        --for 4 --reply-address 9 --reply-function 4 --for 5 --short 10)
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
    # The Linux side names the device behind COM-1; Windows names COM1.
    sed -i "s|$link|COM1|g" "$work/$name.linux.out" "$work/$name.linux.err"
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
for address in 1 2 3 4 5; do
    for json in "" --json; do
        both "read$address$json" read --port 1 --address "$address" $json
        same "read$address$json"
        rows=$((rows + 1))
    done
done
grep -q 'Упс. Не то что-то считалось' "$work/read3.wine.err" || fail "read3: no rejection text"
grep -q 'получено байт: 10 из 25' "$work/read5.wine.err" || fail "read5: no short-reply text"
echo "ok: $rows reads (values, silent, bad CRC, wrong address and function, short; plain and JSON): same texts and exit statuses"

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

echo "-- scan over the five meters"
both scan scan --port 1 --from 1 --to 6
same scan
echo "ok: scan 1 to 6 gives the same $(grep -c '^address' "$work/scan.wine.out") meters and exit $wine_status"

echo "-- poll through a restart of the simulator"
poll_through_restart() {
    local name=$1
    shift
    "$@" poll --port 1 --address 1 --every 0.5s --count 8 --format jsonl >"$work/$name.out" \
        2>"$work/$name.err" &
    local poller=$!
    sleep 1.2
    stop_sim
    sleep 1.2
    start_sim "${meters[@]}"
    local status=0
    wait "$poller" || status=$?
    [ "$status" = 0 ] || { cat "$work/$name.err" >&2; fail "$name: poll ended with $status"; }
    # Times aside: when each record was made and how late.
    sed -E 's/"timestamp":"[^"]*",//; s/"lateMs":[0-9]+,//; s|'"$link"'|COM1|' \
        "$work/$name.out" >"$work/$name.records"
}
poll_through_restart poll.linux env LC_ALL=C VR52_COM1="$link" "$linux_vr52"
poll_through_restart poll.wine run_wine "$vr52_exe"
[ "$(wc -l <"$work/poll.wine.records")" = 8 ] || fail "poll under Wine: not 8 records"
grep -qv '"outcome":"values read"' "$work/poll.wine.records" ||
    fail "poll under Wine: the restart left no failed read"
[ "$(tail -1 "$work/poll.wine.records" | grep -c '"outcome":"values read"')" = 1 ] ||
    fail "poll under Wine: no good read after the restart"
# Each kind of record, good or failed, is the same on both systems.
sort -u "$work/poll.linux.records" >"$work/poll.linux.kinds"
sort -u "$work/poll.wine.records" >"$work/poll.wine.kinds"
if ! cmp -s "$work/poll.linux.kinds" "$work/poll.wine.kinds"; then
    diff "$work/poll.linux.kinds" "$work/poll.wine.kinds" >&2 || true
    fail "poll: the records differ between Linux and Wine"
fi
echo "ok: 8 records through a restart; the same $(wc -l <"$work/poll.wine.kinds") kinds of record as on Linux"

echo "-- Ctrl+C ends a poll, and its Prometheus textfile"
# Ctrl+C needs a console, which Wine gives a program on a terminal: script(1) lends one.
prom_windows='C:\vr52.prom'
prom=$WINEPREFIX/drive_c/vr52.prom
timeout -k 10 300 script -qec "$wine $vr52_exe poll --port 1 --address 1 --every 0.3s \
    --format prometheus --output '$prom_windows'" "$work/ctrlc.log" >/dev/null 2>&1 &
script_pid=$!
for _ in $(seq 300); do
    [ -s "$prom" ] && break
    sleep 0.1
done
[ -s "$prom" ] || fail "poll wrote no textfile"
poller=$(pgrep -f "vr52.exe poll" | head -1 || true)
[ -n "$poller" ] || fail "no poll process to stop"
kill -INT "$poller"
status=0
wait "$script_pid" || status=$?
[ "$status" = 130 ] || {
    tr -d '\r' <"$work/ctrlc.log" >&2
    fail "poll after Ctrl+C: exit $status, expected 130"
}
promtool check metrics <"$prom" || fail "promtool refused the textfile"
grep -q 'port="COM-1 (COM1)"' "$prom" || fail "textfile: no COM-1 (COM1) label"
if ls -A "$(dirname "$prom")" | grep -i vr52 | grep -qv '^vr52\.prom$'; then
    fail "a temporary file was left beside the textfile"
fi
echo "ok: Ctrl+C ended poll with 130; the textfile passes promtool"
