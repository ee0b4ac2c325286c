#!/usr/bin/env bash
# Whole-process speed of the preview: tazu-convert --preview of 200 real lines against
# hb-view (package libharfbuzz-bin) drawing the same 400 lines (each original line and its
# converted line) in the same font, in turns, one run each per round. Goal: a median ratio
# of 1.3 or less.
#   bench/preview_vs_hbview.sh [BUILD_DIR] [ROUNDS]
set -eu
build=${1:-build}
rounds=${2:-7}
face="DejaVu Sans"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v hb-view >/dev/null || { echo "hb-view is missing: apt-get install libharfbuzz-bin" >&2; exit 1; }
"$build/bench/corpus_text" 100000 | head -n 200 >"$work/lines.txt"
"$build/cli/tazu-convert" --font "$face" --preset flash "$work/lines.txt" >"$work/converted.txt"
cat "$work/lines.txt" "$work/converted.txt" >"$work/both.txt"
font_file=$(fc-match -f '%{file}' "$face:style=Book")
# The pixels per em of size 30 in this face, as the preview draws it: the size is the
# height of the font's Windows ascent and descent.
ppem=$(python3 - "$font_file" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
tables = {data[12 + 16 * i:16 + 16 * i]: struct.unpack(">I", data[20 + 16 * i:24 + 16 * i])[0]
          for i in range(struct.unpack(">H", data[4:6])[0])}
upem = struct.unpack(">H", data[tables[b"head"] + 18:tables[b"head"] + 20])[0]
ascent, descent = struct.unpack(">HH", data[tables[b"OS/2"] + 74:tables[b"OS/2"] + 78])
print(round(30 * upem / (ascent + descent), 3))
PY
)

seconds() {  # seconds COMMAND...: wall time of one run, output discarded
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

: >"$work/times"
for ((i = 0; i < rounds; ++i)); do
    tazu=$(seconds "$build/cli/tazu-convert" --font "$face" --preset flash --preview-scale 1 \
        --preview "$work/tazu.png" "$work/lines.txt")
    view=$(seconds hb-view --font-file="$font_file" --font-size="$ppem" \
        --text-file="$work/both.txt" --output-file="$work/hb.png")
    echo "$tazu $view" >>"$work/times"
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
tazu=$(awk '{ print $1 }' "$work/times" | median)
view=$(awk '{ print $2 }' "$work/times" | median)
ratio=$(awk '{ print $1 / $2 }' "$work/times" | median)
printf 'lines:                 200 (%s bytes), hb-view draws 400\n' "$(wc -c <"$work/lines.txt")"
printf 'tazu-convert --preview: %.3f s (median of %d)\n' "$tazu" "$rounds"
printf 'hb-view:               %.3f s\n' "$view"
printf 'ratio:                 %.2f (goal: 1.3 or less)\n' "$ratio"
