#!/usr/bin/env bash
# Runs the table benchmarks, then times the whole process of `tazu-convert --mode table`
# against GNU FriBidi's `fribidi --nopad --nobreak` on the same generated 3 MB file.
#   bench/compare_fribidi.sh [BUILD_DIR]      (default: build)
# Each tool runs RUNS times (default 7); the fastest run of each counts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-7}

if ! command -v fribidi >/dev/null; then
    echo "fribidi is missing: sudo apt-get install libfribidi-bin" >&2
    exit 2
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target tazu-convert table_bench make_corpus >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus.txt
"$build/bench/make_corpus" "$corpus" 3145728

echo "== Google Benchmark: table conversion and the final rewrites"
"$build/bench/table_bench" --benchmark_min_time=0.2

# fastest RUNS wall-clock seconds of a command, output discarded
fastest() {
    local best="" i start end elapsed
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        elapsed=$((end - start))
        if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then
            best=$elapsed
        fi
    done
    echo "$best"
}

"$build/cli/tazu-convert" --mode table "$corpus" >/dev/null  # warm the page cache
tazu_ns=$(fastest "$build/cli/tazu-convert" --mode table "$corpus")
fribidi_ns=$(fastest fribidi --nopad --nobreak "$corpus")
bytes=$(stat -c %s "$corpus")
lines=$(wc -l <"$corpus")

echo
echo "== Whole process on $bytes bytes, $lines lines (fastest of $runs runs)"
awk -v t="$tazu_ns" -v f="$fribidi_ns" -v b="$bytes" 'BEGIN {
    printf "tazu-convert --mode table      %8.1f ms  %7.1f MB/s\n", t / 1e6, b / (t / 1e9) / 1e6
    printf "fribidi --nopad --nobreak      %8.1f ms  %7.1f MB/s\n", f / 1e6, b / (f / 1e9) / 1e6
    printf "ratio (fribidi time / tazu time) %.2f\n", f / t
}'
