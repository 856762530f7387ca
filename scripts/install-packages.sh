#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need; only what is missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    clang libclang-rt-14-dev            # libFuzzer targets
    libgtest-dev libgmock-dev libbenchmark-dev
    mbpoll                              # the plain Modbus read the command line is measured against
    qt6-base-dev libgl-dev
    libcli11-dev nlohmann-json3-dev     # options and JSON, header-only (the Windows build too)
    libasio-dev                         # TCP links and the simulator's gateway, header-only too
    qt6-translations-l10n               # Qt's own texts (context menus) in Russian
    libmodbus-dev                       # the simulator's honest device
    xvfb xauth xdotool x11-utils imagemagick fonts-liberation   # window tests and screenshots
    scdoc librsvg2-bin gzip xz-utils    # manual pages and icons, made at build time
    dpkg-dev file lintian desktop-file-utils appstream man-db   # the Debian packages and their checks
    debootstrap systemd-container       # the packages in a minimal root, the service in a container
    g++-mingw-w64-x86-64-posix googletest wine64 icoutils       # the Windows parts, under Wine
    nsis zip openbox                    # the Windows installer and zip; a window manager for Wine
    python3 prometheus                  # vr52 poll's records read back: csv/json, promtool
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "install-packages: run as root (or install these packages yourself)" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
