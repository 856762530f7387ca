#!/usr/bin/env bash
# Boots ROOT (a Debian root with vr52, systemd and /etc/vr52/poll/cabinet1.conf, as
# scripts/test-minimal-root.sh leaves it) as a container under systemd-nspawn and runs the poll
# service there for real against the simulator: it starts in its sandbox, writes the textfile,
# logs a failed read once the simulator has gone and the recovery once it is back, and stops
# cleanly; a second instance reads through a Modbus TCP gateway, the network its sandbox allows.
# Exits 0 when all held, 1 when one did not; a machine that cannot boot a container is told
# and skipped (exit 0).
#   usage: scripts/test-service-run.sh ROOT
set -euo pipefail

if (($# != 1)); then
    echo "usage: $0 ROOT" >&2
    exit 2
fi
root=$(cd "$1" && pwd)
log="$root.boot.log"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

systemd-nspawn -q -D "$root" -b --register=no --keep-unit --console=pipe > "$log" 2>&1 &
nspawn=$!
init=
cleanup() {
    # The container's init ends its whole process namespace.
    if [ -n "$init" ]; then kill -KILL "$init" 2> /dev/null || true; fi
    kill -KILL "$nspawn" 2> /dev/null || true
    wait "$nspawn" 2> /dev/null || true
}
trap cleanup EXIT

# The container's init is the systemd that nspawn started.
for _ in $(seq 60); do
    init=$(pgrep -P "$nspawn" -x systemd || true)
    [ -n "$init" ] && break
    kill -0 "$nspawn" 2> /dev/null || break
    sleep 1
done
if [ -z "$init" ]; then
    echo "skipped: this machine cannot boot a container: $(tail -3 "$log" | tr '\n' ' ')"
    exit 0
fi
inside() {
    timeout 60 nsenter -t "$init" -m -u -i -n -p -r -w \
        env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"
}
state=$(inside systemctl is-system-running --wait 2> /dev/null || true)
case "$state" in
    running | degraded) pass "the container booted ($state)" ;;
    *)
        echo "skipped: the container did not come up ($state): $(tail -3 "$log" | tr '\n' ' ')"
        exit 0
        ;;
esac

# Waits up to 30 s for a condition run inside the container.
wait_inside() {
    local i
    for i in $(seq 60); do
        inside sh -c "$1" > /dev/null 2>&1 && return 0
        sleep 0.5
    done
    return 1
}
start_simulator() {
    inside systemd-run --quiet --unit=vr52-sim --property=RuntimeDirectory=vr52-sim \
        vr52-sim --link /run/vr52-sim/line
    wait_inside 'test -e /run/vr52-sim/line' || return 1
    # The service's own user reaches serial devices through the dialout group.
    inside sh -c 'tty=$(readlink -f /run/vr52-sim/line) && chgrp dialout "$tty" && chmod 660 "$tty"'
}
# This boot's lines only: the root's journal may keep those of an earlier run.
journal() { inside journalctl -b -q -o cat -u vr52-poll@cabinet1 --no-pager; }

start_simulator || fail "the simulator did not start"
inside systemctl start vr52-poll@cabinet1 || fail "systemctl start vr52-poll@cabinet1"
textfile=/run/vr52-poll/cabinet1/vr52.prom
if wait_inside "grep -q '^vr52_read_success{.*} 1\$' $textfile"; then
    pass "the service wrote the textfile with a good read"
    inside stat -c 'textfile: %U %a %n' "$textfile"
    inside grep '^vr52_volume' "$textfile" || true
else
    fail "no good read in the textfile: $(inside cat "$textfile" 2>&1 | tail -5)"
fi
user=$(inside systemctl show -p User --value vr52-poll@cabinet1)
pid=$(inside systemctl show -p MainPID --value vr52-poll@cabinet1)
echo "the service's process: $(inside grep -E '^(Uid|Gid|Groups):' "/proc/$pid/status" | tr -s '\t\n' '  ')"
# The unit's sandbox is in force on the process that reads, not only written in the unit.
sandbox=$(inside grep -E '^(NoNewPrivs|Seccomp|CapBnd):' "/proc/$pid/status" | tr -s '\t\n' '  ')
proc=$(inside awk '$5 == "/proc" {print $NF}' "/proc/$pid/mountinfo" | tail -1)
if [[ "$sandbox" == *"NoNewPrivs: 1 "* && "$sandbox" == *"Seccomp: 2 "* &&
    "$sandbox" == *"CapBnd: 0000000000000000 "* && "$proc" == *hidepid=invisible* ]]; then
    pass "the service reads in its sandbox: $sandbox/proc $proc"
else
    fail "the service's sandbox is not in force: $sandbox/proc $proc"
fi
# The device policy: a device outside its list is refused to whatever runs in the service's
# control group, even to root; /dev/net/tun is one that every container has, open to all.
# systemd can keep that policy only where it has a device controller for the unit: the
# unified hierarchy, or the legacy one's devices controller given to the container.
cgroup=$(inside systemctl show -p ControlGroup --value vr52-poll@cabinet1)
groups=
for tree in /sys/fs/cgroup /sys/fs/cgroup/devices; do
    if inside test -f "$tree$cgroup/cgroup.procs"; then groups="$groups '$tree$cgroup/cgroup.procs'"; fi
done
if [ -z "$groups" ] || ! inside test -f /sys/fs/cgroup/cgroup.controllers -o -d "/sys/fs/cgroup/devices$cgroup"; then
    echo "skipped: the container has no device controller for the service (cgroup tree $(inside stat -f -c %T /sys/fs/cgroup))"
else
    out=$(inside sh -c "for g in $groups; do echo \$\$ > \"\$g\"; done && exec 3<> /dev/net/tun" 2>&1 || true)
    if [[ "$out" == *"Operation not permitted"* ]]; then
        pass "the service may not open /dev/net/tun"
    else
        fail "the service's device policy let /dev/net/tun be opened: ${out:-no error}"
    fi
fi

inside systemctl stop vr52-sim
if wait_inside "journalctl -b -q -o cat -u vr52-poll@cabinet1 | grep -q 'address 1: cannot open'"; then
    pass "the failed read is in the journal: $(journal | grep -m1 'cannot open')"
else
    fail "no failed read in the journal: $(journal | tail -5)"
fi
start_simulator || fail "the simulator did not start again"
if wait_inside "journalctl -b -q -o cat -u vr52-poll@cabinet1 | grep -q 'address 1: read again'"; then
    pass "the recovery is in the journal: $(journal | grep -m1 'read again')"
else
    fail "no recovery in the journal: $(journal | tail -5)"
fi
failed_lines=$(journal | grep -c 'cannot open' || true)
echo "journal: $failed_lines failure line(s), $(journal | grep -c 'read again' || true) recovery line(s)"

# Stopped by its signal before the unit's stop timeout (systemd would have killed it then and
# called the result a timeout), ending with status 0.
stop_instance() {
    local unit=vr52-poll@$1 started stopped result status
    started=$(date +%s%N)
    inside systemctl stop "$unit" || fail "systemctl stop $unit"
    stopped=$(date +%s%N)
    result=$(inside systemctl show -p Result --value "$unit")
    status=$(inside systemctl show -p ExecMainStatus --value "$unit")
    if [ "$result" = success ] && [ "$status" = 0 ]; then
        pass "$unit stopped cleanly in $(((stopped - started) / 1000000)) ms (exit status 0)"
    else
        fail "stop of $unit: result $result, exit status $status"
    fi
}
stop_instance cabinet1
echo "the service ran as: ${user:-a dynamic user}"

# A meter behind a Modbus TCP gateway: the simulator as one on the loopback, on a free port.
inside systemd-run --quiet --unit=vr52-sim-gateway vr52-sim --modbus-tcp 127.0.0.1:0
if wait_inside "journalctl -b -q -o cat -u vr52-sim-gateway | grep -q '^modbus-tcp://'"; then
    link=$(inside journalctl -b -q -o cat -u vr52-sim-gateway | grep -m1 '^modbus-tcp://')
    inside sh -c "echo 'VR52_POLL_OPTIONS=--device $link --address 1 --every 1s --format prometheus --output /run/vr52-poll/gateway/vr52.prom' > /etc/vr52/poll/gateway.conf"
    inside systemctl start vr52-poll@gateway || fail "systemctl start vr52-poll@gateway"
    if wait_inside "grep -q '^vr52_read_success{.*} 1\$' /run/vr52-poll/gateway/vr52.prom"; then
        pass "the service read through the gateway $link"
    else
        fail "no good read through the gateway: $(inside journalctl -b -q -o cat -u vr52-poll@gateway | tail -5)"
    fi
    stop_instance gateway
else
    fail "the gateway simulator did not start: $(inside journalctl -b -q -o cat -u vr52-sim-gateway | tail -3)"
fi
inside systemctl stop vr52-sim-gateway || true

inside systemctl poweroff || true
for _ in $(seq 60); do
    kill -0 "$nspawn" 2> /dev/null || break
    sleep 0.5
done

if ((failures)); then exit 1; fi
