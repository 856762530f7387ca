#!/usr/bin/env bash
# Installs the packages built by scripts/test-package.sh into a minimal Debian 12 root, as an
# administrator of a small box in a metering cabinet would: `vr52` alone first (at most 2
# packages and 2 MiB, no Qt and no desktop library may come with it), then `vr52-sim` and
# `vr52-reader`, with the package count and installed size of each step. Checks the poll
# service's unit with systemd-analyze in that root (valid, and exposed no more than 2.0 on
# systemd's scale of hardening) and, where the machine can boot the root as a container
# (systemd-nspawn), runs the unit for real against the simulator: it starts, writes the
# textfile, logs a failed read and the recovery, and stops.
#   usage: scripts/test-minimal-root.sh BUILD_DIR
set -euo pipefail

if (($# != 1)); then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
cli_deb="$build/vr52_${version}-1_amd64.deb"
sim_deb="$build/vr52-sim_${version}-1_amd64.deb"
window_deb="$build/vr52-reader_${version}-1_amd64.deb"
for deb in "$cli_deb" "$sim_deb" "$window_deb"; do
    [ -f "$deb" ] || { echo "FAIL: no $deb (run scripts/test-package.sh first)" >&2; exit 1; }
done

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

root="$build/minimal-root"
mounted=()
container=
cleanup() {
    if [ -n "$container" ]; then
        kill -KILL "$container" 2> /dev/null || true
    fi
    local m
    for m in "${mounted[@]}"; do umount -l "$m" 2> /dev/null || true; done
}
trap cleanup EXIT

# A minimal root made once per build folder and kept as a tarball: later runs unpack it.
base="$build/minimal-root-base.tar"
rm -rf "$root"
if [ ! -s "$base" ]; then
    echo "== a minimal Debian 12 root (debootstrap --variant=minbase)"
    timeout 900 debootstrap --variant=minbase bookworm "$root" > "$build/debootstrap.log" 2>&1 ||
        { tail -20 "$build/debootstrap.log"; echo "FAIL: debootstrap" >&2; exit 1; }
    rm -rf "$root/var/cache/apt/archives/"*.deb
    tar -C "$root" -cf "$base.part" . && mv "$base.part" "$base"
    rm -rf "$root"
fi
mkdir -p "$root"
tar -C "$root" -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# `vr52 read` tells its port's holders and systemd-analyze finds its units through /proc.
have_proc=false
if mount -t proc proc "$root/proc" 2> "$build/minimal-root-mount.log"; then
    mounted+=("$root/proc")
    have_proc=true
else
    echo "note: /proc cannot be mounted in the root here: $(cat "$build/minimal-root-mount.log")"
fi

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }
installed_packages() {
    in_root dpkg-query -W -f='${Status} ${Package}\n' | awk '/install ok installed/ {print $4}' |
        sort
}
package_count() { installed_packages | wc -l; }
installed_kib() { in_root dpkg-query -W -f='${Installed-Size}\n' | awk '{s += $1} END {print s}'; }
apt_install() {
    in_root env DEBIAN_FRONTEND=noninteractive timeout 900 \
        apt-get install -y -q --no-install-recommends "$@" > "$build/minimal-root-apt.log" 2>&1 ||
        { tail -20 "$build/minimal-root-apt.log"; return 1; }
}

echo "== vr52 alone"
in_root timeout 600 apt-get update -q > "$build/minimal-root-apt.log" 2>&1 ||
    { tail -20 "$build/minimal-root-apt.log"; echo "FAIL: apt-get update" >&2; exit 1; }
count0=$(package_count)
size0=$(installed_kib)
installed_packages > "$build/minimal-root-packages0"
cp "$cli_deb" "$sim_deb" "$window_deb" "$root/tmp/"
apt_install "/tmp/$(basename "$cli_deb")" || { echo "FAIL: installing vr52" >&2; exit 1; }
count1=$(package_count)
size1=$(installed_kib)
added=$(installed_packages | comm -13 "$build/minimal-root-packages0" -)
echo "minimal root: $count0 packages, $size0 KiB installed"
echo "vr52 alone: +$((count1 - count0)) packages, +$((size1 - size0)) KiB: $(echo $added)"
# The command line needs the C and C++ run-time, which a minimal root has: itself and at most
# one more package, 2 MiB in all (Installed-Size counts KiB).
max_packages=2
max_kib=2048
if ((count1 - count0 <= max_packages)); then
    pass "vr52 adds $((count1 - count0)) package(s) (at most $max_packages)"
else
    fail "vr52 adds $((count1 - count0)) packages (at most $max_packages): $(echo $added)"
fi
if ((size1 - size0 <= max_kib)); then
    pass "vr52 adds $((size1 - size0)) KiB installed (at most $max_kib)"
else
    fail "vr52 adds $((size1 - size0)) KiB installed (at most $max_kib)"
fi
qt=$(grep -Ei '^(libqt|qt6-|qt5-|libicu)' <<< "$added" || true)
if [ -z "$qt" ]; then pass "vr52 pulls in no Qt library (nor its ICU)"; else
    fail "vr52 pulls in: $(echo $qt)"; fi
# Libraries of a desktop: none may come with the command line.
gui=$(grep -E '^(libqt6gui|libqt6widgets|qt6-qpa-plugins|libx11-|libxcb|libgl1|libegl|libwayland|libfontconfig|libfreetype|libxkbcommon)' <<< "$added" ||
    true)
if [ -z "$gui" ]; then pass "vr52 pulls in no desktop library"; else
    fail "vr52 pulls in: $(echo $gui)"; fi

out=$(in_root vr52 --version) && [ "$out" = "vr52 $version" ] && pass "vr52 --version: $out" ||
    fail "vr52 --version: $out"
if $have_proc; then
    status=0
    out=$(in_root vr52 read --device /nonexistent --address 1 2>&1) || status=$?
    [ "$status" = 3 ] && [[ "$out" == *"ie_BadId"* ]] && pass "vr52 read runs in the root" ||
        fail "vr52 read in the minimal root: status $status: $out"
else
    echo "skipped: vr52 read in the root (no /proc there)"
fi

echo "== vr52-sim beside it"
apt_install "/tmp/$(basename "$sim_deb")" || { echo "FAIL: installing vr52-sim" >&2; exit 1; }
count_sim=$(package_count)
size_sim=$(installed_kib)
echo "vr52-sim then: +$((count_sim - count1)) packages, +$((size_sim - size1)) KiB"
out=$(in_root vr52-sim --version) && [ "$out" = "vr52-sim $version" ] &&
    pass "vr52-sim --version: $out" || fail "vr52-sim --version: $out"
count1=$count_sim
size1=$size_sim

echo "== the poll service's unit"
apt_install systemd dbus || { echo "FAIL: installing systemd" >&2; exit 1; }
mkdir -p "$root/etc/vr52/poll"
cat > "$root/etc/vr52/poll/cabinet1.conf" << 'EOF'
VR52_POLL_OPTIONS=--device /run/vr52-sim/line --address 1 --every 1s --format prometheus --output /run/vr52-poll/cabinet1/vr52.prom
EOF
if ! $have_proc; then
    echo "skipped: systemd-analyze verify in the root (no /proc there)"
elif out=$(in_root systemd-analyze verify --man=no vr52-poll@cabinet1.service 2>&1) &&
    [ -z "$out" ]; then
    pass "systemd-analyze verify vr52-poll@cabinet1.service"
else
    fail "systemd-analyze verify: $out"
fi
# How exposed the service is, as the root's own systemd rates it (0 to 10, lower is safer):
# the unit's hardening must not slip back unnoticed. --threshold counts in tenths.
exposure_limit=2.0
security=(systemd-analyze security --offline=true --threshold=20 vr52-poll@cabinet1.service)
status=0
if $have_proc; then
    out=$(in_root "${security[@]}" 2>&1) || status=$?
else
    out=$(systemd-analyze "${security[@]:1}" --root="$root" 2>&1) || status=$?
fi
exposure=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p' <<< "$out")
if [ -z "$exposure" ]; then
    fail "systemd-analyze security gave no exposure level (status $status): $(tail -3 <<< "$out")"
elif [ "$status" = 0 ]; then
    pass "the service's exposure level is $exposure (at most $exposure_limit)"
else
    fail "the service's exposure level is $exposure, above $exposure_limit:
$(grep '✗' <<< "$out")"
fi

echo "== vr52-reader beside it"
apt_install "/tmp/$(basename "$window_deb")" || { echo "FAIL: installing vr52-reader" >&2; exit 1; }
count2=$(package_count)
size2=$(installed_kib)
echo "vr52-reader then: +$((count2 - count1)) packages, +$((size2 - size1)) KiB"

if $have_proc; then umount -l "$root/proc"; fi
mounted=()

echo "== the service run by systemd in a container"
if ! command -v systemd-nspawn > /dev/null; then
    echo "skipped: no systemd-nspawn on this machine"
elif ! bash "$(dirname "$0")/test-service-run.sh" "$root"; then
    fail "the service in a container"
fi

if ((failures)); then
    echo "== $failures minimal-root check(s) failed" >&2
    exit 1
fi
echo "== minimal-root checks passed"
