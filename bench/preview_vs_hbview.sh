#!/usr/bin/env bash
# Whole-process speed of the preview: tazu-convert --preview of 200 real lines against
# hb-view (package libharfbuzz-bin) drawing the same 400 lines (each original line and its
# converted line) in the same font at the same pixels per em, in turns, RUNS pairs (default
# 7). Goal: a median ratio of 1.3 or less.
#   bench/preview_vs_hbview.sh [BUILD_DIR] [RUNS]
set -eu
. "$(dirname "$0")/lib.sh"
build=${1:-build}
export RUNS=${2:-7}
face="DejaVu Sans"
bench_need hb-view libharfbuzz-bin
bench_build "$build" tazu-convert corpus_text
bench_work

"$build/bench/corpus_text" 100000 | head -n 200 >"$work/lines.txt"
"$build/cli/tazu-convert" --font "$face" --preset flash "$work/lines.txt" >"$work/converted.txt"
cat "$work/lines.txt" "$work/converted.txt" >"$work/both.txt"
font=$(font_file "$face:style=Book")
# The pixels per em of size 30 in this face, as the preview draws it: the size is the
# height of the font's Windows ascent and descent.
ppem=$(python3 - "$font" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
tables = {data[12 + 16 * i:16 + 16 * i]: struct.unpack(">I", data[20 + 16 * i:24 + 16 * i])[0]
          for i in range(struct.unpack(">H", data[4:6])[0])}
upem = struct.unpack(">H", data[tables[b"head"] + 18:tables[b"head"] + 20])[0]
ascent, descent = struct.unpack(">HH", data[tables[b"OS/2"] + 74:tables[b"OS/2"] + 78])
print(round(30 * upem / (ascent + descent), 3))
PY
)

paired_header "200 lines ($(wc -c <"$work/lines.txt") bytes)"
paired "--preview of 200 lines vs hb-view drawing 400" "<= 1.3" \
    "$build/cli/tazu-convert --font '$face' --preset flash --preview-scale 1 --preview $work/tazu.png $work/lines.txt" \
    "hb-view --font-file=$font --font-size=$ppem --text-file=$work/both.txt --output-file=$work/hb.png"
