#!/usr/bin/env bash
# Whole-process speed of justification: `tazu-convert --preset flash --justify 400` against
# hb-shape in its fastest form (--no-glyph-names --ned --no-positions) on the same text and
# font, in DejaVu Sans and Noto Naskh Arabic. The text is the catalogue lines of the tests
# (Arabic and Persian) repeated to BYTES. Runs go in pairs, one of each, RUNS times; the
# ratio printed is the median of the pairs' ratios. Goal: 1.3 or less.
#   bench/justify_vs_hbshape.sh [BUILD_DIR] [BYTES] [RUNS]
set -eu
. "$(dirname "$0")/lib.sh"
build=${1:-build}
bytes=${2:-2500000}
export RUNS=${3:-5}
bench_need hb-shape libharfbuzz-bin
bench_build "$build" tazu-convert
bench_work

: >"$work/text.txt"
while [ "$(wc -c <"$work/text.txt")" -lt "$bytes" ]; do
    cat tests/data/catalogue-lines.txt >>"$work/text.txt"
done

paired_header "text: $(wc -c <"$work/text.txt") bytes, $(wc -l <"$work/text.txt") lines"
for face in "DejaVu Sans" "Noto Naskh Arabic"; do
    paired "--preset flash --justify 400, $face, vs hb-shape" "<= 1.3" \
        "$build/cli/tazu-convert --preset flash --justify 400 --font '$face' $work/text.txt" \
        "hb-shape --no-glyph-names --ned --no-positions $(font_file "$face") --text-file=$work/text.txt"
done
