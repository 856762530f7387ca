#!/bin/sh
# Runs each fuzz target for a bounded time on a scratch copy of its seed corpus: every
# fuzz/fuzz_NAME.cpp, with its seeds in fuzz/corpus/fuzz_NAME/.
# Usage: fuzz/run-short.sh BUILD_DIR SECONDS   (BUILD_DIR configured with the fuzz preset)
# Exits non-zero when a target finds a crash or an invariant breaks, and when a target has no
# binary or no seeds; the input that did it stays in the scratch directory, whose path is
# printed.
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
build_dir=$1
seconds=$2
fuzz_dir=$(cd "$(dirname "$0")" && pwd)
corpus_root=$fuzz_dir/corpus

targets=$(cd "$fuzz_dir" && ls fuzz_*.cpp 2>/dev/null | sed 's/\.cpp$//')
if [ -z "$targets" ]; then
    echo "$0: no fuzz_*.cpp in $fuzz_dir" >&2
    exit 2
fi
# Every target must be there before any runs: a missing one is a broken build, not a skip.
for target in $targets; do
    if [ ! -x "$build_dir/fuzz/$target" ]; then
        echo "$0: $build_dir/fuzz/$target not found; build the fuzz preset first" >&2
        exit 2
    fi
    if [ -z "$(ls -A "$corpus_root/$target" 2>/dev/null)" ]; then
        echo "$0: $target has no seeds in $corpus_root/$target" >&2
        exit 2
    fi
done

status=0
for target in $targets; do
    binary=$build_dir/fuzz/$target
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
