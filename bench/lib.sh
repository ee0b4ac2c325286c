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

# paired NAME GOAL 'TAZU COMMAND' 'PEER COMMAND': runs each command once to warm the caches,
# then both in turns RUNS times (default 5), and prints the median of each one's times and
# the median of the pairs' ratios (tazu's time over the peer's) beside the goal.
paired() {
    python3 - "${RUNS:-5}" "$@" <<'EOF'
import statistics, subprocess, sys, time
runs, name, goal, ours, peer = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
def seconds(command):
    start = time.perf_counter()
    subprocess.run(command, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start
seconds(ours), seconds(peer)  # warm the page cache and the font caches
a, b = [], []
for _ in range(runs):
    a.append(seconds(ours))
    b.append(seconds(peer))
ratio = statistics.median(x / y for x, y in zip(a, b))
print(f"{name:<62} {statistics.median(a):8.3f} s {statistics.median(b):8.3f} s "
      f"{ratio:6.2f}   {goal}")
EOF
}
