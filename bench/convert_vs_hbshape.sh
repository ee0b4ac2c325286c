#!/usr/bin/env bash
# Whole-process speed: tazu-convert on a generated 3 MB text against hb-shape (package
# libharfbuzz-bin) on the same file and font, side by side. Goal: a ratio of 2 or less.
#   bench/convert_vs_hbshape.sh [BUILD_DIR] [BYTES]
set -eu
build=${1:-build}
bytes=${2:-3000000}
face="DejaVu Sans"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v hb-shape >/dev/null || { echo "hb-shape is missing: apt-get install libharfbuzz-bin" >&2; exit 1; }
"$build/bench/corpus_text" "$bytes" >"$work/corpus.txt"
font_file=$(fc-match -f '%{file}' "$face:style=Book")

seconds() {  # seconds COMMAND...: wall time of one run, output discarded
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

convert=$(seconds "$build/cli/tazu-convert" --font "$face" "$work/corpus.txt")
shape=$(seconds hb-shape --font-file="$font_file" --font-size=26 --no-glyph-names \
    --text-file="$work/corpus.txt" --output-file=/dev/null)
printf 'text:          %s bytes, %s lines\n' "$(wc -c <"$work/corpus.txt")" "$(wc -l <"$work/corpus.txt")"
printf 'tazu-convert:  %.2f s\n' "$convert"
printf 'hb-shape:      %.2f s\n' "$shape"
printf 'ratio:         %.2f (goal: 2 or less)\n' "$(awk -v a="$convert" -v b="$shape" 'BEGIN { print a / b }')"
