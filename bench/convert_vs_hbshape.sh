#!/usr/bin/env bash
# Whole-process speed: tazu-convert on a generated 3 MB text against hb-shape (package
# libharfbuzz-bin) on the same file and font, in turns, RUNS pairs (default 3). Goal: a
# ratio of 2 or less.
#   bench/convert_vs_hbshape.sh [BUILD_DIR] [BYTES]
set -eu
. "$(dirname "$0")/lib.sh"
build=${1:-build}
bytes=${2:-3000000}
export RUNS=${RUNS:-3}
face="DejaVu Sans"
bench_need hb-shape libharfbuzz-bin
bench_build "$build" tazu-convert corpus_text
bench_work

"$build/bench/corpus_text" "$bytes" >"$work/corpus.txt"
paired_header "text: $(wc -c <"$work/corpus.txt") bytes, $(wc -l <"$work/corpus.txt") lines"
paired "layout, $face, vs hb-shape" "<= 2" \
    "$build/cli/tazu-convert --font '$face' $work/corpus.txt" \
    "hb-shape --font-file=$(font_file "$face:style=Book") --font-size=26 --no-glyph-names --text-file=$work/corpus.txt --output-file=/dev/null"
