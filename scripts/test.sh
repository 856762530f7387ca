#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the normal build (GCC), the same tests
# under AddressSanitizer and UBSan, the tests built with clang, and a short bounded run of each
# fuzz target; the Debian packages are built and checked as installed (also in a minimal root,
# with the poll service run by systemd in a container where the machine can boot one), and the
# Windows parts are cross-built and run under Wine. Our presets treat warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh

jobs=$(nproc)

echo "== normal build and tests"
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

echo "== Debian package, installed files and source tarball"
bash scripts/test-package.sh build/default
echo "== the packages in a minimal Debian 12 root, the poll service run by systemd"
bash scripts/test-minimal-root.sh build/default

echo "== Windows parts: cross-built with mingw-w64, run under Wine"
bash scripts/test-windows.sh build/default/tools/vr52/vr52

echo "== AddressSanitizer and UBSan build and tests"
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

echo "== clang build and tests"
cmake --preset clang
cmake --build --preset clang -j "$jobs"
ctest --preset clang -j "$jobs"

echo "== fuzz targets, a few seconds each"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
bash fuzz/run-short.sh build/fuzz 10

echo "== all tests passed"
