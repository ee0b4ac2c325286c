#!/usr/bin/env bash
# Checks that `--restore` gives byte for byte what another build gives: texts converted by
# the reference under every preset and mode in four fonts, then restored by both builds
# with the same options; plus unconverted and hostile text restored as it is. Inputs: real
# Arabic text (the installed message catalogues, with and without its marks), the generated
# corpus, long lines, and lines mixing presentation forms and brackets.
#   bench/same_restore.sh REFERENCE_CONVERTER [BUILD_DIR]
# Prints each case that differs and the count of cases compared; exits 1 on a difference.
set -euo pipefail
cd "$(dirname "$0")/.."
reference=$(realpath "$1")
build=${2:-build}
converter=$(realpath "$build/cli/tazu-convert")
jobs=${TAZU_JOBS:-4}

cmake --build "$build" --target tazu-convert corpus_text >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 bench/real_text.py "$work/real.txt" 400000 --corpus-text "$build/bench/corpus_text"
python3 bench/real_text.py "$work/line.txt" 300000 --one-line \
    --corpus-text "$build/bench/corpus_text"
"$build/bench/corpus_text" 300000 >"$work/corpus.txt"
python3 - "$work" <<'EOF'
import random, sys
work = sys.argv[1]
pool = ("\ufe8d\ufe91\ufe92\ufe90\ufedf\ufee0\ufefb\ufefc\ufee3\ufee4\ufeea\ufeb3\ufeb4"
        "()[]{}<>  12\u0661aZ%.-\u060c\u202b\u202c\u200f")
rng = random.Random(7)
lines = ["".join(rng.choice(pool) for _ in range(rng.choice((20, 60, 300)))) for _ in range(1500)]
open(f"{work}/hostile.raw", "w", encoding="utf-8").write("\n".join(lines) + "\n")
# The real text without its marks: most of its lines then hold no character the restore's
# own bidi pass leaves to ICU.
import unicodedata
real = open(f"{work}/real.txt", encoding="utf-8").read()
open(f"{work}/unmarked.txt", "w", encoding="utf-8").write(
    "".join(c for c in real if unicodedata.category(c) != "Mn"))
EOF

fonts=("DejaVu Sans" "Noto Naskh Arabic" "Amiri" "KacstOne")
settings=(
    "--preset 0" "--preset 1" "--preset 2" "--preset 3" "--preset 4" "--preset 5" "--preset 6"
    "--mode table" "--mode table --visual-order" "--mode layout-table" "--mode table-layout"
    "--justify 400" "--preset 1 --justify 300" "--visual-order" "--no-preserve-spaces"
    "--reverse-words --digits english" "--digits arabic" "--visual-embedding"
    "--keep-joined-letters --keep-bracket-direction" "--ignore-right-left-order"
    "--join-first-to-previous --join-last-to-next"
)
cases=$work/cases
: >"$cases"
n=0
for input in "$work"/*.txt; do
    for font in "${fonts[@]}"; do
        for setting in "${settings[@]}"; do
            if [[ $setting == "--mode table"* && $font != "${fonts[0]}" ]]; then
                continue
            fi
            n=$((n + 1))
            printf '%s\t%s\t%s\t%s\n' "$input" "$font" "$setting" "$work/c$n" >>"$cases"
        done
    done
done
# Text restored as it stands: the input itself and the hostile lines.
for input in "$work"/*.txt "$work/hostile.raw"; do
    for setting in "${settings[@]}"; do
        n=$((n + 1))
        printf '%s\t%s\t%s\t%s\n' "$input" "DejaVu Sans" "$setting" "-" >>"$cases"
    done
done

compare() {  # compare INPUT FONT SETTING CONVERTED: restored text, messages and exit code
    local a b restored=$1
    if [ "$4" != "-" ]; then
        # shellcheck disable=SC2086
        "$reference" --font "$2" $3 "$1" >"$4" 2>/dev/null || true
        restored=$4
    fi
    # shellcheck disable=SC2086
    a=$({ "$reference" --restore $3 "$restored" 2>&3 | md5sum; echo "exit ${PIPESTATUS[0]}"; } 3>&1)
    # shellcheck disable=SC2086
    b=$({ "$converter" --restore $3 "$restored" 2>&3 | md5sum; echo "exit ${PIPESTATUS[0]}"; } 3>&1)
    if [ "$a" != "$b" ]; then
        printf 'DIFFERS: %s --font "%s" %s\n' "$(basename "$1")" "$2" "$3"
    fi
    [ "$4" = "-" ] || rm -f "$4"
}
export -f compare
export reference converter
differences=$(tr '\n' '\0' <"$cases" |
    xargs -0 -P "$jobs" -I{} bash -c \
        'IFS=$'"'"'\t'"'"' read -r i f s c <<<"$1"; compare "$i" "$f" "$s" "$c"' _ {})
count=$(wc -l <"$cases")
if [ -n "$differences" ]; then
    echo "$differences"
    echo "$(echo "$differences" | wc -l) of $count restores differ"
    exit 1
fi
echo "all $count restores give the same bytes, messages and exit codes"
