#!/usr/bin/env bash
# Checks that a converter gives byte for byte what another build of it gives: every preset,
# every mode and the options that change the road a line takes, in four fonts, on real
# Arabic text (the Arabic message catalogues installed on this system, when msgunfmt is
# there), on the generated corpus, on long lines and on small texts with every kind of line end.
#   bench/same_output.sh REFERENCE_CONVERTER [BUILD_DIR]
# Prints each case that differs and the count of cases compared; exits 1 on a difference.
set -euo pipefail
reference=$(realpath "$1")
. "$(dirname "$0")/lib.sh"
build=${2:-build}
jobs=${TAZU_JOBS:-4}
bench_build "$build" tazu-convert corpus_text
converter=$(realpath "$build/cli/tazu-convert")
bench_work

# Real text: the translated messages of the installed programs.
if command -v msgunfmt >/dev/null; then
    for catalogue in /usr/share/locale/ar*/LC_MESSAGES/*.mo; do
        [ -f "$catalogue" ] && msgunfmt "$catalogue" 2>/dev/null || true
    done | sed -n 's/^msgstr\(\[[0-9]*\]\)\? "\(.*\)"$/\2/p' |
        sed 's/\\n/\n/g; s/\\t/\t/g; s/\\"/"/g' | grep -P '[\x{0600}-\x{06FF}]' >"$work/real.txt" || true
fi
"$build/bench/corpus_text" 1000000 >"$work/corpus.txt"
python3 - "$work" <<'EOF'
import sys, os
work = sys.argv[1]
lines = []
if os.path.exists(f"{work}/real.txt"):
    lines = open(f"{work}/real.txt", encoding="utf-8").read().splitlines()
lines = lines or open(f"{work}/corpus.txt", encoding="utf-8").read().splitlines()
def joined(n):
    out, size, i = [], 0, 0
    while size < n:
        out.append(lines[i % len(lines)]); size += len(out[-1].encode()) + 1; i += 1
    return " ".join(out)
open(f"{work}/long.txt", "w", encoding="utf-8").write(joined(300000) + "\n" + joined(100000))
open(f"{work}/embedded.txt", "w", encoding="utf-8").write("\u202b" + joined(200000) + "\u202c\n")
small = ["سلام عليكم", "", "abc (مرحبا) 123", "\tكتاب\t\tقلم", "لا إله إلا الله", "", ""]
for name, end in (("lf", "\n"), ("crlf", "\r\n"), ("cr", "\r")):
    text = end.join(small)
    open(f"{work}/small-{name}.txt", "w", encoding="utf-8", newline="").write(text)
    open(f"{work}/small-{name}-end.txt", "w", encoding="utf-8", newline="").write(text + end + "x" + end)
for name, end in (("cr", "\r"), ("crlf", "\r\n")):
    text = end.join(lines[:6000]) + end
    open(f"{work}/real-{name}.txt", "w", encoding="utf-8", newline="").write(text)
open(f"{work}/mixed-ends.txt", "w", encoding="utf-8", newline="").write("أ\r\nب\nج\rد\r\n\r\n\nه")
open(f"{work}/utf16.txt", "wb").write("\ufeff".encode("utf-16-le") + "سلام\r\nعليكم\r\n".encode("utf-16-le"))
EOF

fonts=("DejaVu Sans" "Noto Naskh Arabic" "Amiri" "KacstOne")
settings=(
    "--preset 0" "--preset 1" "--preset 2" "--preset 3" "--preset 4" "--preset 5" "--preset 6"
    "--mode table" "--mode table --visual-order" "--mode layout-table" "--mode table-layout"
    "--justify 400" "--preset 1 --justify 300" "--visual-order" "--no-preserve-spaces"
    "--reverse-words --digits english" "--digits arabic --tab 4" "--visual-embedding --tab 0"
    "--keep-joined-letters --keep-bracket-direction" "--ignore-right-left-order --crlf"
    "--utf16 --join-first-to-previous --join-last-to-next" "--match"
)
cases=$work/cases
: >"$cases"
for input in "$work"/*.txt; do
    for font in "${fonts[@]}"; do
        for setting in "${settings[@]}"; do
            # The table mode draws on no font: once is enough.
            if [[ $setting == "--mode table"* && $font != "${fonts[0]}" ]]; then
                continue
            fi
            printf '%s\t%s\t%s\n' "$input" "$font" "$setting" >>"$cases"
        done
    done
done

compare() {  # compare INPUT FONT SETTING: output, messages and exit code
    local a b
    # shellcheck disable=SC2086
    a=$({ "$reference" --font "$2" $3 "$1" 2>&3 | md5sum; echo "exit ${PIPESTATUS[0]}"; } 3>&1)
    # shellcheck disable=SC2086
    b=$({ "$converter" --font "$2" $3 "$1" 2>&3 | md5sum; echo "exit ${PIPESTATUS[0]}"; } 3>&1)
    if [ "$a" != "$b" ]; then
        printf 'DIFFERS: %s --font "%s" %s\n' "$(basename "$1")" "$2" "$3"
    fi
}
export -f compare
export reference converter
differences=$(tr '\n' '\0' <"$cases" |
    xargs -0 -P "$jobs" -I{} bash -c 'IFS=$'"'"'\t'"'"' read -r i f s <<<"$1"; compare "$i" "$f" "$s"' _ {})
count=$(wc -l <"$cases")
bytes=$(cat "$work"/*.txt | wc -c)
if [ -n "$differences" ]; then
    echo "$differences"
    echo "$(echo "$differences" | wc -l) of $count cases differ"
    exit 1
fi
echo "all $count cases give the same bytes and exit codes ($(ls "$work"/*.txt | wc -l) inputs, $bytes bytes)"
