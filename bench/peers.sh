#!/usr/bin/env bash
# Whole-process speed of the converter against the tools it replaces, every case in one run:
# each pair of commands runs in turns (converter, peer, converter, peer...) on the same
# input, and the median of the paired ratios (converter time / peer time) is printed with
# the goal. Peers: GNU FriBidi's `fribidi --nopad --nobreak` for the table mode, HarfBuzz's
# `hb-shape --no-glyph-names --ned --no-positions` (its fastest form) for the layout, and
# `hb-view` for the preview. Text: real Arabic lines (bench/real_text.py).
#   bench/peers.sh [BUILD_DIR]        RUNS=5 pairs a case; SIZE=2500000 bytes of lines;
#                                     CASES=REGEX runs only the cases whose names match
# Needs fribidi (libfribidi-bin), hb-shape and hb-view (libharfbuzz-bin), fc-match.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=${1:-build}
size=${SIZE:-2500000}
bench_need fribidi libfribidi-bin
bench_need hb-shape libharfbuzz-bin
bench_need hb-view libharfbuzz-bin
bench_need fc-match fontconfig
bench_need python3 python3
bench_build "$build" tazu-convert corpus_text
convert=$(realpath "$build/cli/tazu-convert")
bench_work

text() {  # text NAME BYTES [--one-line]
    python3 bench/real_text.py "$work/$1" "$2" "${@:3}" --corpus-text "$build/bench/corpus_text"
}
text lines.txt "$size"
text line1M.txt 1000000 --one-line
text line4M.txt 4000000 --one-line
head -n 200 "$work/lines.txt" >"$work/200.txt"
# hb-view draws each line once; the preview draws each line twice (proper and as the target
# draws it), so the peer draws the 200 lines twice.
cat "$work/200.txt" "$work/200.txt" >"$work/400.txt"

dejavu=$(font_file "DejaVu Sans:style=Book")
naskh=$(font_file "Noto Naskh Arabic:style=Regular")
amiri=$(font_file "Amiri:style=Regular")

paired_header "case ($(wc -c <"$work/lines.txt") bytes of lines)"
paired "--mode table vs fribidi --nopad --nobreak" "<= 0.5" \
    "$convert --mode table $work/lines.txt" "fribidi --nopad --nobreak $work/lines.txt"
for face in "DejaVu Sans:$dejavu" "Noto Naskh Arabic:$naskh" "Amiri:$amiri"; do
    paired "layout, ${face%%:*} 30, vs hb-shape" "<= 1.0" \
        "$convert --font '${face%%:*}' $work/lines.txt" "$(hb_shape "${face#*:}" "$work/lines.txt")"
done
paired "--preset flash, DejaVu Sans, vs hb-shape" "<= 1.0" \
    "$convert --preset flash --font 'DejaVu Sans' $work/lines.txt" \
    "$(hb_shape "$dejavu" "$work/lines.txt")"
for face in "DejaVu Sans:$dejavu" "Noto Naskh Arabic:$naskh"; do
    paired "--preset flash --justify 400, ${face%%:*}, vs hb-shape" "<= 1.3" \
        "$convert --preset flash --justify 400 --font '${face%%:*}' $work/lines.txt" \
        "$(hb_shape "${face#*:}" "$work/lines.txt")"
done
for line in line1M line4M; do
    paired "one real line of ${line#line}B, default options, vs hb-shape" "<= 1.2" \
        "$convert --font 'DejaVu Sans' $work/$line.txt" "$(hb_shape "$dejavu" "$work/$line.txt")" \
        "$work/$line.txt"
done
paired "the 4 MB line against the 1 MB line (linear: about 4)" "<= 5" \
    "$convert --font 'DejaVu Sans' $work/line4M.txt" \
    "$convert --font 'DejaVu Sans' $work/line1M.txt"
"$convert" --font "DejaVu Sans" "$work/line1M.txt" >"$work/line1M.converted" 2>/dev/null
paired "--restore of the 1 MB line vs converting it" "<= 3" \
    "$convert --restore --font 'DejaVu Sans' $work/line1M.converted" \
    "$convert --font 'DejaVu Sans' $work/line1M.txt"
paired "--preview of 200 lines vs hb-view drawing 400" "<= 1.3" \
    "$convert --font 'DejaVu Sans' --preview $work/preview.png $work/200.txt" \
    "hb-view --font-file=$dejavu --font-size=30 --text-file=$work/400.txt -O png -o $work/view.png"
paired "start-up: --mode table --text vs fribidi" "<= 1.5" \
    "$convert --mode table --text سلام" "echo سلام | fribidi --nopad --nobreak"
paired "start-up: default layout --text vs hb-shape" "<= 2" \
    "$convert --text سلام" \
    "hb-shape --font-file=$dejavu --no-glyph-names --ned --no-positions --text=سلام"
