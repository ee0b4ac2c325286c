#!/usr/bin/env bash
# Whole-process figures of --restore, each against its goal, for this build and (given) a
# reference build in the same run:
# - one real line of 1 MB and 4 MB, restored under the General and Flash presets, against
#   converting it (median of RUNS paired runs; goal: at most 3);
# - the peak memory of restoring that line above the converter's own, over the line's size
#   in UTF-16 (goal: at most 10);
# - hostile text: 10 MB (UTF-16) of 300-unit lines mixing presentation forms, brackets,
#   digits and Latin, restored under the Flash preset (goal: at least 2 MB/s).
#   bench/restore_rows.sh [BUILD_DIR] [REFERENCE_CONVERTER]        RUNS=3
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
reference=${2:-}
runs=${RUNS:-3}
cmake --build "$build" --target tazu-convert corpus_text >/dev/null
convert=$(realpath "$build/cli/tazu-convert")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 1000000 4000000; do
    python3 bench/real_text.py "$work/line$size.txt" "$size" --one-line \
        --corpus-text "$build/bench/corpus_text"
done
# The same text as restore_bench's hostile text: a fixed seed, 300 units a line.
python3 - "$work/hostile.txt" <<'EOF'
import sys
pool = [0xFE8D, 0xFE91, 0xFE92, 0xFE90, 0xFEDF, 0xFEE0, 0xFEFB, 0xFEFC, 0xFEE3, 0xFEE4, 0xFEEA,
        0xFEB3, 0xFEB4] + [ord(c) for c in "()[]{}<>  12"] + [0x0661] + [ord(c) for c in "aZ%.-"] + [0x060C]
state, lines, units = 2024, [], 0
while units + 302 <= 5_000_000:
    line = []
    for _ in range(300):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        line.append(chr(pool[(state >> 8) % len(pool)]))
    lines.append("".join(line))
    units += 302
open(sys.argv[1], "w", encoding="utf-8", newline="").write("\r\n".join(lines) + "\r\n")
EOF

python3 - "$work" "$runs" "$convert" "$reference" <<'EOF'
import os, resource, statistics, subprocess, sys, time
work, runs, ours, reference = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
builds = [("this build", ours)] + ([("reference", reference)] if reference else [])

def run(command, path, out=subprocess.DEVNULL):
    """Seconds and peak resident kilobytes of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    with open(path, "rb") as source:
        subprocess.run(command, stdin=source, stdout=out, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    return seconds, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss

def utf16_bytes(path):
    return len(open(path, encoding="utf-8", newline="").read().encode("utf-16-le"))

print(f"{'case':<58} {'build':<11} {'restore':>9} {'convert':>9} {'ratio':>6}  goal")
for size in (1000000, 4000000):
    text = f"{work}/line{size}.txt"
    for preset in ("general", "flash"):
        flags = ["--preset", preset, "--font", "DejaVu Sans"]
        converted = f"{work}/line{size}.{preset}"
        with open(converted, "wb") as out:
            subprocess.run([ours, *flags, text], stdout=out, stderr=subprocess.DEVNULL)
        for name, binary in builds:
            ratios, restores, converts = [], [], []
            for _ in range(runs):
                r, _ = run([binary, "--restore", *flags, "-"], converted)
                c, _ = run([binary, *flags, "-"], text)
                ratios.append(r / c)
                restores.append(r)
                converts.append(c)
            print(f"--restore of one {size // 1000000} MB line, {preset:<8} vs converting it"
                  f"{'':<9} {name:<11} {statistics.median(restores):8.2f}s "
                  f"{statistics.median(converts):8.2f}s {statistics.median(ratios):6.2f}  <= 3")
print()
# Peak memory: each measured in a fresh process (ru_maxrss of the children is their peak).
def peak_kb(command, path):
    code = ("import resource, subprocess, sys\n"
            "with open(sys.argv[1], 'rb') as f:\n"
            "    subprocess.run(sys.argv[2:], stdin=f, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    return int(subprocess.run([sys.executable, "-c", code, path, *command],
                              capture_output=True, text=True).stdout)
empty = f"{work}/empty.txt"
open(empty, "w").write("x\n")
for size in (1000000, 4000000):
    converted = f"{work}/line{size}.flash"
    for name, binary in builds:
        base = peak_kb([binary, "--restore", "--preset", "flash", "-"], empty)
        peak = peak_kb([binary, "--restore", "--preset", "flash", "-"], converted)
        over = (peak - base) * 1024 / utf16_bytes(converted)
        print(f"{'peak memory of restoring one %d MB line, flash, over its size' % (size // 1000000):<58} "
              f"{name:<11} {peak / 1024:7.1f} MB {'':>9} {over:6.2f}  <= 10")
print()
hostile = f"{work}/hostile.txt"
for name, binary in builds:
    seconds = statistics.median(run([binary, "--restore", "--preset", "flash", "-"], hostile)[0]
                                for _ in range(runs))
    rate = utf16_bytes(hostile) / 1e6 / seconds
    print(f"{'hostile text, 10 MB of 300-unit lines, flash (MB/s)':<58} {name:<11} "
          f"{seconds:8.2f}s {'':>9} {rate:6.2f}  >= 2")
EOF
