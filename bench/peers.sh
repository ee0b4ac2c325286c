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
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-5}
size=${SIZE:-2500000}
for tool in fribidi hb-shape hb-view fc-match python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target tazu-convert corpus_text >/dev/null
convert=$(realpath "$build/cli/tazu-convert")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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

font() { fc-match -f '%{file}' "$1"; }
dejavu=$(font "DejaVu Sans:style=Book")
naskh=$(font "Noto Naskh Arabic:style=Regular")
amiri=$(font "Amiri:style=Regular")
shape() {  # shape FONT_FILE FILE: the fastest hb-shape
    echo "hb-shape --font-file=$1 --font-size=30 --no-glyph-names --ned --no-positions" \
        "--text-file=$2 --output-file=/dev/null"
}

# paired NAME GOAL 'TAZU COMMAND' 'PEER COMMAND' [INPUT]: runs them in turns, prints the
# median ratio and each median time; with INPUT, also the converter's peak resident memory
# over the input's size (goal: 10 times).
paired() {
    if [ -n "${CASES:-}" ] && ! grep -qE -- "$CASES" <<<"$1"; then
        return 0
    fi
    python3 - "$runs" "$@" <<'EOF'
import os, statistics, subprocess, sys, time
runs, name, goal, ours, peer = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
given = sys.argv[6] if len(sys.argv) > 6 else None
def seconds(command):
    start = time.perf_counter()
    child = subprocess.Popen(command, shell=True, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    child.returncode = 0
    return time.perf_counter() - start, usage.ru_maxrss * 1024
seconds(ours), seconds(peer)  # warm the page cache and the font caches
a, b, peak = [], [], 0
for _ in range(runs):
    t, m = seconds(ours)
    a.append(t)
    peak = max(peak, m)
    b.append(seconds(peer)[0])
ratio = statistics.median(x / y for x, y in zip(a, b))
memory = ""
if given:
    size = os.path.getsize(given)
    memory = f"   peak {peak / 1e6:.0f} MB = {peak / size:.1f}x the input (<= 10)"
print(f"{name:<62} {statistics.median(a):8.3f} s {statistics.median(b):8.3f} s "
      f"{ratio:6.2f}   {goal}{memory}")
EOF
}

printf '%-62s %10s %10s %6s   %s\n' "case ($(wc -c <"$work/lines.txt") bytes of lines)" \
    "tazu" "peer" "ratio" "goal"
paired "--mode table vs fribidi --nopad --nobreak" "<= 0.5" \
    "$convert --mode table $work/lines.txt" "fribidi --nopad --nobreak $work/lines.txt"
for face in "DejaVu Sans:$dejavu" "Noto Naskh Arabic:$naskh" "Amiri:$amiri"; do
    paired "layout, ${face%%:*} 30, vs hb-shape" "<= 1.0" \
        "$convert --font '${face%%:*}' $work/lines.txt" "$(shape "${face#*:}" "$work/lines.txt")"
done
paired "--preset flash, DejaVu Sans, vs hb-shape" "<= 1.0" \
    "$convert --preset flash --font 'DejaVu Sans' $work/lines.txt" \
    "$(shape "$dejavu" "$work/lines.txt")"
for face in "DejaVu Sans:$dejavu" "Noto Naskh Arabic:$naskh"; do
    paired "--preset flash --justify 400, ${face%%:*}, vs hb-shape" "<= 1.3" \
        "$convert --preset flash --justify 400 --font '${face%%:*}' $work/lines.txt" \
        "$(shape "${face#*:}" "$work/lines.txt")"
done
for line in line1M line4M; do
    paired "one real line of ${line#line}B, default options, vs hb-shape" "<= 1.2" \
        "$convert --font 'DejaVu Sans' $work/$line.txt" "$(shape "$dejavu" "$work/$line.txt")" \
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
