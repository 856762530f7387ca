#!/usr/bin/env bash
# Builds the Debian packages (vr52, the command line; vr52-sim, the simulator; vr52-reader, the
# window) and the source tarball from a configured build directory and checks them as an
# administrator would meet them: lintian, the desktop entry and AppStream metadata as installed, the programs and manual
# pages run from an unpacked copy, the icon against the Windows icon, and a build of the source
# tarball from its own contents.
#   usage: scripts/test-package.sh BUILD_DIR
set -euo pipefail

if (($# != 1)); then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
check="$build/package-check"
rm -rf "$check"
mkdir -p "$check"
source "$source_dir/scripts/own-environment.sh"
own_environment "$check"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
cli_name="vr52_${version}-1_amd64.deb"
sim_name="vr52-sim_${version}-1_amd64.deb"
window_name="vr52-reader_${version}-1_amd64.deb"
deb_names=("$cli_name" "$sim_name" "$window_name")

echo "== Debian packages"
cmake --build "$build" --target vr52-reader vr52 vr52-sim vr52_install_data
rm -f "$build"/vr52_*.deb "$build"/vr52-sim_*.deb "$build"/vr52-reader_*.deb
(cd "$build" && cpack -G DEB) > "$check/cpack.log"
for deb_name in "${deb_names[@]}"; do
    deb="$build/$deb_name"
    [ -f "$deb" ] || { cat "$check/cpack.log"; echo "FAIL: no $deb_name" >&2; exit 1; }
    dpkg-deb --info "$deb"
    echo "$deb_name: $(stat -c %s "$deb") bytes, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
    # Errors fail, and so does any warning but the one a package outside Debian's archive
    # cannot avoid: its first changelog entry closes no "intent to package" bug.
    if lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs \
        --display-info "$deb" > "$check/lintian.txt" 2>&1; then
        pass "lintian $deb_name: no error or warning"
    else
        fail "lintian $deb_name"
    fi
    cat "$check/lintian.txt"
done
cli_deb="$build/$cli_name"
# The command line needs the C and C++ run-time only: no Qt, no desktop library, no libmodbus.
runtime='^(libc6|libgcc-s1|libstdc\+\+6)$'
others=$(dpkg-deb -f "$cli_deb" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' |
    grep -Ev "$runtime" || true)
if [ -z "$others" ]; then pass "vr52 depends on the C and C++ run-time only"; else
    fail "vr52 depends on more than the C and C++ run-time: $(echo $others)"; fi
dpkg-deb -f "$build/$sim_name" Depends | grep -q 'libmodbus5' &&
    pass "vr52-sim depends on libmodbus5" || fail "vr52-sim does not depend on libmodbus5"
dpkg-deb -f "$build/$window_name" Depends | grep -q "vr52 (= ${version}-1)" &&
    pass "vr52-reader depends on vr52 of its version" || fail "vr52-reader does not depend on vr52"

echo "== unpacked into a staging root"
stage="$check/root"
for deb_name in "${deb_names[@]}"; do dpkg -x "$build/$deb_name" "$stage"; done
desktop="$stage/usr/share/applications/vr52-reader.desktop"
if desktop-file-validate "$desktop"; then pass "desktop-file-validate"; else fail "desktop entry"; fi
metainfo=$(find "$stage/usr/share/metainfo" -name '*.metainfo.xml')
if appstreamcli validate --no-net "$metainfo"; then pass "appstreamcli validate"; else fail "metainfo"; fi
# The tree as a whole: the launchable desktop entry and the icon the metadata refers to.
if appstreamcli validate-tree --no-net "$stage"; then pass "appstreamcli validate-tree"; else
    fail "installed tree"
fi
unit="$stage/usr/lib/systemd/system/vr52-poll@.service"
grep -qx 'ExecStart=/usr/bin/vr52 poll $VR52_POLL_OPTIONS' "$unit" &&
    pass "the service's unit starts the installed vr52" || fail "unit: $(grep Exec "$unit")"
grep -qx 'Name=Read VR-52' "$desktop" && grep -qx 'Icon=vr52-reader' "$desktop" ||
    fail "desktop entry: name or icon"

# No display: --version and --help must not reach Qt.
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C.UTF-8)
for program in vr52-reader vr52 vr52-sim; do
    out=$("${headless[@]}" "$stage/usr/bin/$program" --version) || fail "$program --version: status $?"
    [ "$out" = "$program $version" ] && pass "$program --version: $out" ||
        fail "$program --version printed '$out'"
    "${headless[@]}" "$stage/usr/bin/$program" --help > "$check/$program.help" ||
        fail "$program --help: status $?"
    grep -q -- '--version' "$check/$program.help" || fail "$program --help does not list --version"
done
grep -q -- '--bad-crc' "$check/vr52-sim.help" || fail "vr52-sim --help lacks its fault options"

# The worked example; the expected texts are the ones the device's documentation gives.
expected='Время наработки: 4660:59
Объем: 123456
Расход: 0.100
Температура: -20.25
Давление: 1.500
Частота: 50.000'
out=$("${headless[@]}" "$stage/usr/bin/vr52" decode 01 03 14 34 3B 00 12 E2 40 00 01 4C CC 00 7B \
    83 A2 40 00 00 7F 84 48 8B D4) || fail "vr52 decode: status $?"
[ "$out" = "$expected" ] && pass "vr52 decode of the worked example" ||
    fail "vr52 decode printed: $out"

# One vr52 runs every command itself and loads no Qt: no program of its own beside it.
if ldd "$stage/usr/bin/vr52" | grep -qi 'libQt'; then
    fail "vr52 links Qt: $(ldd "$stage/usr/bin/vr52" | grep -i 'libQt' | awk '{print $1}' | xargs)"
else
    pass "vr52 links no Qt library"
fi
if [ -e "$stage/usr/libexec/vr52" ]; then fail "the package holds /usr/libexec/vr52"; else
    pass "no program in /usr/libexec/vr52"; fi
status=0
out=$("${headless[@]}" "$stage/usr/bin/vr52" read --device /nonexistent --address 1 2>&1) ||
    status=$?
[ "$status" = 3 ] && [[ "$out" == *"ie_BadId"* ]] &&
    pass "the installed vr52 read runs in vr52 itself" ||
    fail "vr52 read from the package: status $status: $out"

for page in vr52-reader vr52 vr52-sim; do
    file="$stage/usr/share/man/man1/$page.1.gz"
    # groff's own warnings (line too long, unknown escapes) come on standard error.
    if LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" > "$check/$page.txt" \
        2> "$check/$page.man-warnings" && [ ! -s "$check/$page.man-warnings" ]; then
        pass "man -l $page.1 without a warning"
    else
        fail "man -l $page.1: $(cat "$check/$page.man-warnings")"
    fi
    grep -q "$version" "$check/$page.txt" || fail "$page.1 does not show version $version"
done

echo "== icon"
# At 32 pixels the SVG is the window's XPM icon pixel for pixel, transparency included, and
# has the colours of the Windows icon (whose mask is empty: black where the XPM is clear).
icon32="$stage/usr/share/icons/hicolor/32x32/apps/vr52-reader.png"
same_pixels() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = "0" ]; }
convert "$icon32" -alpha extract "$check/icon32-alpha.png"
convert "$source_dir/src/ui/vr52-reader.xpm" -alpha extract "$check/xpm-alpha.png"
if same_pixels "$source_dir/src/ui/vr52-reader.xpm" "$icon32" &&
    same_pixels "$check/xpm-alpha.png" "$check/icon32-alpha.png" &&
    same_pixels "$source_dir/src/ui/vr52-reader.ico" "$icon32"; then
    pass "32 x 32 icon equals the window's and the Windows icon"
else
    fail "32 x 32 icon differs from the window's or the Windows icon"
fi
# For a person to look at: the installed icon at 48 and 256 pixels beside the Windows icon
# (enlarged without smoothing), on a light background as in a menu.
mkdir -p "$build/artifacts"
icons="$stage/usr/share/icons/hicolor"
convert \( "$source_dir/src/ui/vr52-reader.ico" -filter point -resize 256x256 \) \
    \( "$icons/48x48/apps/vr52-reader.png" -gravity center -background none -extent 256x256 \) \
    "$icons/256x256/apps/vr52-reader.png" \
    -background '#d8d8d8' -alpha remove +append "$build/artifacts/icon-windows-48-256.png"
echo "icon preview: $build/artifacts/icon-windows-48-256.png"

echo "== source tarball"
rm -f "$build"/vr52-reader-*.tar.xz
(cd "$build" && cpack --config CPackSourceConfig.cmake) > "$check/cpack-source.log"
tarball="$build/vr52-reader-$version.tar.xz"
[ -f "$tarball" ] || { cat "$check/cpack-source.log"; echo "FAIL: no source tarball" >&2; exit 1; }
if tar -tJf "$tarball" | grep -E '/(\.git|build[^/]*|artifacts)/' > "$check/tarball-strays"; then
    fail "source tarball holds build or repository files: $(head -3 "$check/tarball-strays")"
fi
tar -xJf "$tarball" -C "$check"
unpacked="$check/vr52-reader-$version"
# The programs and everything installed, without the tests: the package is what is proven here.
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$unpacked" -B "$unpacked/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVR52_TESTS=OFF -DVR52_BENCH=OFF "${launcher[@]}" > "$check/tarball-configure.log"
CCACHE_BASEDIR="$unpacked" CCACHE_NOHASHDIR=1 cmake --build "$unpacked/build" \
    > "$check/tarball-build.log"
(cd "$unpacked/build" && cpack -G DEB) > "$check/tarball-cpack.log"
for deb_name in "${deb_names[@]}"; do
    if diff <(dpkg-deb -c "$build/$deb_name" | awk '{print $6}') \
        <(dpkg-deb -c "$unpacked/build/$deb_name" | awk '{print $6}'); then
        pass "the source tarball builds the same contents of $deb_name"
    else
        fail "$deb_name built from the source tarball differs in its files"
    fi
done

if ((failures)); then
    echo "== $failures package check(s) failed" >&2
    exit 1
fi
echo "== package checks passed: ${deb_names[*]}"
