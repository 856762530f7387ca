#!/bin/sh
# Runs each fuzz target for a bounded time on a scratch copy of its seed corpus.
# Usage: fuzz/run-short.sh BUILD_DIR SECONDS   (BUILD_DIR configured with the fuzz preset)
# Exits non-zero when a target finds a crash or an invariant breaks; the input that did it
# stays in the scratch directory, whose path is printed.
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
build_dir=$1
seconds=$2
corpus_root=$(cd "$(dirname "$0")" && pwd)/corpus

status=0
for target in fuzz_reply fuzz_address fuzz_decode_lines fuzz_modbus_tcp_stream fuzz_link_address fuzz_port_assignment; do
    binary=$build_dir/fuzz/$target
    if [ ! -x "$binary" ]; then
        echo "$0: $binary not found; build the fuzz preset first" >&2
        exit 2
    fi
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/vr52-$target.XXXXXX")
    mkdir "$scratch/corpus"
    cp "$corpus_root/$target"/* "$scratch/corpus/"
    echo "== $target for $seconds s in $scratch"
    if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$scratch/" "$scratch/corpus" \
        >"$scratch/log" 2>&1; then
        grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+.*DONE)' \
            "$scratch/log" || true
        rm -rf "$scratch"
    else
        tail -n 40 "$scratch/log" >&2
        echo "$0: $target failed; input and log kept in $scratch" >&2
        status=1
    fi
done
exit $status
