#!/usr/bin/env bash
# Whole-process speed of justification: `tazu-convert --preset flash --justify 400` against
# hb-shape in its fastest form (--no-glyph-names --ned --no-positions) on the same text and
# font, in DejaVu Sans and Noto Naskh Arabic. The text is the catalogue lines of the tests
# (Arabic and Persian) repeated to BYTES. Runs go in pairs, one of each, RUNS times; the
# ratio printed is the median of the pairs' ratios. Goal: 1.3 or less.
#   bench/justify_vs_hbshape.sh [BUILD_DIR] [BYTES] [RUNS]
set -eu
build=${1:-build}
bytes=${2:-2500000}
runs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v hb-shape >/dev/null || { echo "hb-shape is missing: apt-get install libharfbuzz-bin" >&2; exit 1; }
: >"$work/text.txt"
while [ "$(wc -c <"$work/text.txt")" -lt "$bytes" ]; do
    cat "$here/../tests/data/catalogue-lines.txt" >>"$work/text.txt"
done

seconds() {  # seconds COMMAND...: wall time of one run, output discarded
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf 'text: %s bytes, %s lines; %s paired runs\n' "$(wc -c <"$work/text.txt")" \
    "$(wc -l <"$work/text.txt")" "$runs"
for face in "DejaVu Sans" "Noto Naskh Arabic"; do
    font_file=$(fc-match -f '%{file}' "$face")
    : >"$work/ratios"
    : >"$work/tazu"
    : >"$work/peer"
    for _ in $(seq "$runs"); do
        a=$(seconds "$build/cli/tazu-convert" --preset flash --justify 400 --font "$face" "$work/text.txt")
        b=$(seconds hb-shape --no-glyph-names --ned --no-positions "$font_file" \
            --text-file="$work/text.txt")
        echo "$a" >>"$work/tazu"
        echo "$b" >>"$work/peer"
        awk -v a="$a" -v b="$b" 'BEGIN { print a / b }' >>"$work/ratios"
    done
    printf '%-18s tazu-convert %.2f s, hb-shape %.2f s, ratio %.2f (goal: 1.3 or less)\n' "$face" \
        "$(median <"$work/tazu")" "$(median <"$work/peer")" "$(median <"$work/ratios")"
done
