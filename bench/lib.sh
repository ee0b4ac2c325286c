# What the bench scripts share; each sources it: . "$(dirname "$0")/lib.sh"
# It moves to the repository's root. RUNS sets how many pairs of runs `paired` times.

cd "$(dirname "${BASH_SOURCE[0]}")/.."

# bench_build BUILD_DIR TARGET...: configures BUILD_DIR (RelWithDebInfo) when it has never
# been, and builds the targets.
bench_build() {
    local build=$1
    shift
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$build" --target "$@" >/dev/null
}

# bench_work: $work is a new folder, removed when the script ends.
bench_work() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
}

# bench_need TOOL PACKAGE: stops with a hint when TOOL is missing.
bench_need() {
    command -v "$1" >/dev/null || {
        echo "$1 is missing: apt-get install $2" >&2
        exit 2
    }
}

# font_file FACE: the file fontconfig gives for FACE.
font_file() {
    fc-match -f '%{file}' "$1"
}

# hb_shape FONT_FILE TEXT_FILE [SIZE]: the command line of hb-shape in its fastest form.
hb_shape() {
    echo "hb-shape --font-file=$1 --font-size=${3:-30} --no-glyph-names --ned --no-positions" \
        "--text-file=$2 --output-file=/dev/null"
}

# paired_header TEXT: the heading of the rows `paired` prints.
paired_header() {
    printf '%-62s %10s %10s %6s   %s\n' "$1" "tazu" "peer" "ratio" "goal"
}

# paired NAME GOAL 'TAZU COMMAND' 'PEER COMMAND' [INPUT]: runs each command once to warm the
# caches, then both in turns RUNS times (default 5), and prints the median of each one's times
# and the median of the pairs' ratios (tazu's time over the peer's) beside the goal; with
# INPUT, also the converter's peak resident memory over the input's size (goal: 10 times).
# CASES=REGEX runs only the cases whose names match.
paired() {
    if [ -n "${CASES:-}" ] && ! grep -qE -- "$CASES" <<<"$1"; then
        return 0
    fi
    python3 - "${RUNS:-5}" "$@" <<'EOF'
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
