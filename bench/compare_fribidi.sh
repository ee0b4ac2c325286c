#!/usr/bin/env bash
# Runs the table benchmarks, then times the whole process of `tazu-convert --mode table`
# against GNU FriBidi's `fribidi --nopad --nobreak` on the same generated 3 MB file, in
# turns, RUNS pairs (default 7).
#   bench/compare_fribidi.sh [BUILD_DIR]      (default: build)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=${1:-build}
export RUNS=${RUNS:-7}
bench_need fribidi libfribidi-bin
bench_build "$build" tazu-convert table_bench make_corpus
bench_work

corpus=$work/corpus.txt
"$build/bench/make_corpus" "$corpus" 3145728

echo "== Google Benchmark: table conversion and the final rewrites"
"$build/bench/table_bench" --benchmark_min_time=0.2

echo
paired_header "whole process on $(stat -c %s "$corpus") bytes, $(wc -l <"$corpus") lines"
paired "--mode table vs fribidi --nopad --nobreak" "<= 0.5" \
    "$build/cli/tazu-convert --mode table $corpus" "fribidi --nopad --nobreak $corpus"
