#!/usr/bin/env bash
# End-to-end runs of tazu-convert: cli_run.sh CONVERTER DATA_DIR CASE
# Each case checks the exact output bytes, the exit code and, for errors, the message.
set -u
convert=$1
data=$2
case_name=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# run EXPECTED_EXIT [ARGS...]: runs the converter with stdin from $work/in (when present),
# output into $work/out and $work/err.
run() {
    local expected=$1
    shift
    local input=/dev/null
    [ -f "$work/in" ] && input=$work/in
    "$convert" "$@" <"$input" >"$work/out" 2>"$work/err"
    local status=$?
    [ "$status" -eq "$expected" ] || fail "exit $status, wanted $expected; stderr: $(cat "$work/err")"
}

# expect_out PRINTF_FORMAT: the output must be exactly these bytes.
expect_out() {
    printf "$1" >"$work/want"
    cmp -s "$work/want" "$work/out" ||
        fail "output: $(od -An -tx1 "$work/out" | head -c 300) wanted: $(od -An -tx1 "$work/want" | head -c 300)"
}

expect_err() {
    grep -qF -- "$1" "$work/err" || fail "stderr lacks '$1': $(cat "$work/err")"
}

# The UTF-8 of U+FEB3 U+FEFC U+FEE1 U+0020 U+FECB U+FEE0 U+FEF4 U+FEDC U+FEE2
salam='\xef\xba\xb3\xef\xbb\xbc\xef\xbb\xa1 \xef\xbb\x8b\xef\xbb\xa0\xef\xbb\xb4\xef\xbb\x9c\xef\xbb\xa2'

case $case_name in
stdin)
    printf 'سلام عليكم\n' >"$work/in"
    run 0 --mode table
    expect_out "$salam\n"
    ;;
file-crlf)
    run 0 --mode table "$data/crlf.txt"
    expect_out "$salam\r\n\xef\xbb\xbb 123 abc\r\n"
    ;;
files-and-stdin)
    printf 'لا' >"$work/in"
    run 0 --mode table "$data/utf16le.txt" - "$data/utf16le.txt"
    expect_out '\xef\xbb\xbb\n\xef\xbb\xbb\xef\xbb\xbb\n'
    ;;
utf16-out)
    run 0 --mode table --utf16 --crlf "$data/utf16le.txt"
    expect_out '\xff\xfe\xfb\xfe\r\x00\n\x00'
    ;;
preset-escapes)
    printf 'سلام عليكم\n' >"$work/in"
    run 0 --mode table --preset 3dsmax
    expect_out '\\U+fee2\\U+fedc\\U+fef4\\U+fee0\\U+fecb\\U+0020\\U+fee1\\U+fefc\\U+feb3\n'
    ;;
preset-by-name-then-flag)
    run 0 --no-escape-autocad --preset "اوتوكاد - قلب جزئي للحروف" --mode table --text 'ab لا'
    expect_out '\xef\xbb\xbb ab\n'
    ;;
line-end)
    # The escapes write the line break the input has, when asked; CR LF by default.
    printf 'a\nb\n' >"$work/in"
    run 0 --mode table --escape-autocad
    expect_out '\\U+0061\\U+000d\\U+000a\\U+0062\n'
    run 0 --mode table --escape-autocad --line-end input
    expect_out '\\U+0061\\U+000a\\U+0062\n'
    printf 'a\r\nb\r\n' >"$work/in"
    run 0 --mode table --escape-autocad --line-end input
    expect_out '\\U+0061\\U+000d\\U+000a\\U+0062\r\n'
    run 0 --mode table --escape-autocad --line-end lf
    expect_out '\\U+0061\\U+000a\\U+0062\n'
    # Without escapes it is the output's line end.
    run 0 --mode table --line-end lf
    expect_out 'a\nb\n'
    printf 'a\nb\n' >"$work/in"
    run 0 --mode table --line-end crlf
    expect_out 'a\r\nb\r\n'
    ;;
settings-word)
    run 0 --settings 0x48000 --text 'ل'
    expect_out '\\U+fedd\n'
    ;;
empty-input)
    : >"$work/in"
    run 0 --mode table
    expect_out ''
    ;;
invalid-utf8)
    run 2 --mode table "$data/invalid-utf8.txt"
    expect_out ''
    expect_err "invalid-utf8.txt': invalid UTF-8 at line 2, column 2 (byte 16)"
    ;;
unreadable-file)
    run 2 --mode table "$data/crlf.txt" "$work/missing.txt"
    expect_out ''
    expect_err "cannot open '$work/missing.txt'"
    ;;
unknown-preset)
    run 2 --mode table --preset autocad --text x
    expect_err "unknown preset 'autocad'"
    expect_err "autocad-reversed-letters"
    ;;
unknown-option)
    run 2 --mode table --reverse-lines
    expect_err "--reverse-lines"
    expect_err "--reverse-letters"
    ;;
layout-table)
    # laid out: meem, lam-alef, seen (U+0645 U+FEFC U+FEB3); then shaped again by table
    printf 'سلام\n' >"$work/in"
    run 0 --font 'DejaVu Sans' --mode layout-table
    expect_out '\xef\xbb\xa3\xef\xbb\xbc\xef\xba\xb1\n'
    ;;
layout-font)
    run 0 --font 'DejaVu Sans' --size 40 --verbose --text 'سلام'
    expect_out '\xd9\x85\xef\xbb\xbc\xef\xba\xb3\n'
    # 40 px of cell height: DejaVu Sans's 2048 units per em over its 1901 + 483 units of
    # ascent and descent give an em of 34.4 px.
    expect_err "font: DejaVu Sans, 40 px cell height (em 34.4 px)"
    run 0 --help
    grep -q -- '--size N.*cell height' "$work/out" || fail "--help does not call --size a cell height"
    ;;
redo-table)
    # The table conversion needs no font, so a row's font that is not installed (Arial) does
    # not stop it; each output ends with a line end, as the row's text breaks its lines.
    run 0 --list "$data/../worked_example.txd" --redo 1 --mode table
    expect_out '\xef\xba\xb3\xef\xbb\xbc\xef\xbb\xa1\n'
    run 0 --list "$data/../worked_example.txd" --redo 2 --mode table
    expect_out '\\U+0061\\U+0062\\U+0063\\U+000d\\U+000a\\U+0064\\U+0065\r\n'
    ;;
layout-default-font)
    run 0 --verbose --text 'سلام'
    expect_err "(the default Arabic sans-serif font)"
    ;;
unknown-font)
    run 2 --font 'Dejavu Sanz' --text 'سلام'
    expect_out ''
    expect_err 'The font "Dejavu Sanz" is not installed'
    expect_err 'the closest installed Arabic fonts: "DejaVu Sans"'
    ;;
size-out-of-range)
    run 2 --size 9 --text 'سلام'
    expect_err "--size"
    ;;
list-fonts)
    run 0 --list-fonts
    grep -qE '^  DejaVu Sans +100 %' "$work/out" || fail "list: $(cat "$work/out")"
    grep -qE '^  Amiri +[0-9]+ %' "$work/out" || fail "list: $(cat "$work/out")"
    ;;
trace)
    run 0 --font 'DejaVu Sans' --trace --text 'سلام'
    expect_err "run 0 first=0 length=4 level=1 rtl script=Arab"
    expect_err "char=U+FEB3"
    ;;
check)
    run 3 --font 'DejaVu Sans' --check --text 'سلام 中'
    expect_err "warning: لا يحتوي الخط الذي اخترته على كل الرموز"
    run 0 --font 'DejaVu Sans' --check --text 'سلام'
    # Persian with ZWNJ, RLM, ZWJ, ALM and a byte-order mark: none of them is drawn, so none
    # is missing.
    run 0 --font 'Noto Naskh Arabic' --check --text "$(printf 'می\u200cخواهم\u200f \u200dب \u061cو\ufeff')"
    ;;
preview)
    run 0 --preset flash --font 'DejaVu Sans' --preview "$work/p.png" --text 'بسم الله'
    expect_out '\xef\xbb\xaa\xef\xbb\xa0\xef\xbb\x9f\xd8\xa7 \xef\xbb\xa2\xef\xba\xb4\xef\xba\x91\n'
    [ "$(head -c 8 "$work/p.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
        fail "not a PNG file"
    # IHDR: width and height, big-endian, from byte 16: both lines of the preview fit
    height=$(od -An -tu1 -j 20 -N 4 "$work/p.png" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
    [ "$height" -ge 60 ] || fail "picture height $height"
    ;;
preview-many-lines)
    # More lines than a picture can show: it is the picture of the lines it shows alone (a
    # longer line after them widens nothing), the warning counts every line, and the
    # figures cover them all.
    { yes 'سلام عليكم كتاب' | head -n 1399; printf 'بسم الله الرحمن الرحيم %.0s' $(seq 20);
      echo; yes 'كتاب' | head -n 100; } >"$work/in"
    run 0 --font 'DejaVu Sans' --preview "$work/all.png" --match --min-match 0 "$work/in"
    shown=$(sed -n 's/^tazu-convert: warning: the preview shows the first \([0-9]*\) of 1500 lines$/\1/p' "$work/err")
    [ -n "$shown" ] && [ "$shown" -lt 1399 ] || fail "no warning of the lines left out: $(tail -3 "$work/err")"
    [ "$(grep -c '^tazu-convert: match: line ' "$work/err")" -eq 1500 ] || fail "not a figure for every line"
    head -n "$shown" "$work/in" >"$work/shown"
    "$convert" --font 'DejaVu Sans' --preview "$work/shown.png" "$work/shown" >/dev/null 2>&1 ||
        fail "the preview of the lines shown"
    cmp -s "$work/all.png" "$work/shown.png" || fail "the picture is not that of the lines it shows"
    ;;
match)
    run 0 --preset flash --font 'DejaVu Sans' --match --text 'بسم الله'
    expect_err "match: line 1: 100 %"
    expect_err "match: all lines: 100 % (minimum 90 %)"
    # Most joined forms of this font have no code point.
    run 3 --preset flash --font 'Noto Kufi Arabic' --match --text 'بسم الله'
    expect_err "(below the minimum)"
    run 0 --preset flash --font 'Noto Kufi Arabic' --min-match 0 --text 'بسم الله'
    ;;
preview-unwritable)
    run 2 --font 'DejaVu Sans' --preview "$work/missing/p.png" --text 'سلام'
    expect_out '\xd9\x85\xef\xbb\xbc\xef\xba\xb3\n'
    expect_err "cannot write the preview"
    ;;
preview-failed-write)
    # A write that fails part way (here a file size limit) leaves the old file as it was,
    # and no new file beside it.
    printf 'keep' >"$work/keep.png"
    lines=$(printf 'بسم الله الرحمن الرحيم %s\n' $(seq 1 40))
    (trap '' XFSZ; ulimit -f 1; "$convert" --font 'DejaVu Sans' --size 70 \
        --preview "$work/keep.png" --text "$lines" >/dev/null 2>"$work/err")
    status=$?
    [ "$status" -eq 2 ] || fail "exit $status, wanted 2"
    expect_err "cannot write the preview"
    [ "$(cat "$work/keep.png")" = keep ] || fail "the old file was changed"
    [ -z "$(find "$work" -name '.tazu-*')" ] || fail "a temporary file was left"
    # Through a link, the file it names is replaced and the link stays.
    ln -s keep.png "$work/link.png"
    run 0 --font 'DejaVu Sans' --preview "$work/link.png" --text 'سلام'
    [ -L "$work/link.png" ] || fail "the link was replaced"
    [ "$(head -c 4 "$work/keep.png" | od -An -tx1 | tr -d ' ')" = 89504e47 ] ||
        fail "the file the link names is not the picture"
    # Only regular files are replaced: a device node stays as it is.
    if mknod "$work/node" c 1 3 2>/dev/null; then
        run 2 --font 'DejaVu Sans' --preview "$work/node" --text 'سلام'
        expect_err "not a regular file"
        [ -c "$work/node" ] || fail "the device node was replaced"
    fi
    ;;
preview-scale)
    png_height() {
        od -An -tu1 -j 20 -N 4 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4}'
    }
    run 0 --font 'DejaVu Sans' --size 10 --preview-scale 1 --preview "$work/1.png" --text 'سلام'
    run 0 --font 'DejaVu Sans' --size 10 --preview-scale 3 --preview "$work/3.png" --text 'سلام'
    run 0 --font 'DejaVu Sans' --size 10 --preview "$work/legible.png" --text 'سلام'
    one=$(png_height "$work/1.png")
    [ "$(png_height "$work/3.png")" -eq $((3 * one)) ] || fail "scale 3: $(png_height "$work/3.png") for $one"
    # Small letters are enlarged unless asked otherwise.
    [ "$(png_height "$work/legible.png")" -ge $((2 * one)) ] || fail "not enlarged"
    run 2 --font 'DejaVu Sans' --preview-scale 9 --preview "$work/9.png" --text 'سلام'
    ;;
preview-model)
    # The table conversion keeps the text's order: right for a program that orders it by
    # the bidi algorithm, reversed for one that draws strictly left to right.
    # (The digits stay as the table conversion writes them, in the reference too.)
    run 0 --mode table --font 'DejaVu Sans' --match --min-match 95 --text 'غرفة 12 (أ)'
    expect_err "match: as drawn by a program that orders text by the bidi algorithm"
    run 3 --mode table --font 'DejaVu Sans' --match --preview-model left-to-right --text 'غرفة 12 (أ)'
    expect_err "strictly left to right"
    expect_err "(below the minimum)"
    run 0 --preset flash --font 'DejaVu Sans' --match --min-match 95 --preview-model auto \
        --text 'غرفة 12 (أ)'
    expect_err "strictly left to right"
    run 2 --font 'DejaVu Sans' --match --preview-model sideways --text 'سلام'
    expect_err "--preview-model: 'sideways' is not one of auto, left-to-right, bidi"
    ;;
list-to-full)
    # Every write is checked: a full disk is an error, not a silent success.
    "$convert" --list "$data/../worked_example.txd" >/dev/full 2>"$work/err"
    status=$?
    [ "$status" -eq 2 ] || fail "exit $status, wanted 2"
    expect_err "cannot write the output"
    "$convert" --list-fonts >/dev/full 2>"$work/err"
    status=$?
    [ "$status" -eq 2 ] || fail "--list-fonts: exit $status, wanted 2"
    expect_err "cannot write the output"
    ;;
endless-input)
    # Decoded while read: the first NUL ends the run, however much more would follow.
    run 2 --mode table /dev/zero
    expect_err "'/dev/zero': contains a NUL character at line 1, column 1 (byte 0)"
    ;;
redo-huge-widths)
    # A row with widths far past any drawing converts as one at the ranges' ends.
    printf '\xff\xfe' >"$work/huge.txd"
    printf -- '----- encode 1-----\r\n10\r\nسلام\tعليكم\r\nDejaVu Sans\r\n30\r\n2147483647\r\n2147483647\r\n24624\r\n' |
        iconv -f UTF-8 -t UTF-16LE >>"$work/huge.txd"
    run 0 --list "$work/huge.txd" --redo 1
    cp "$work/out" "$work/from-row"
    run 0 --font 'DejaVu Sans' --size 30 --settings 24624 --justify 10000 --tab 100 --text 'سلام	عليكم'
    cmp -s "$work/from-row" "$work/out" || fail "the row's conversion differs from the ranges' ends"
    [ "$(wc -c <"$work/out")" -lt 100000 ] || fail "$(wc -c <"$work/out") bytes"
    ;;
restore-escapes)
    # AutoCAD's escapes of U+0645 U+FEFC U+FEB3, the line drawn left to right; no font needed.
    printf '\\U+0645\\U+fefc\\U+feb3\n' >"$work/in"
    run 0 --restore --preset autocad-standard --font 'No Such Font'
    expect_out '\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85\n'
    ;;
restore-table)
    printf "$salam\r\n" >"$work/in"
    run 0 --restore --mode table
    expect_out 'سلام عليكم\r\n'
    ;;
restore-round-trip)
    printf 'می‌توانم (Hello) سلام\nالسعر ١٠٠ ريال\n' >"$work/text"
    # The presets as they are, and with word reversal as they had it before whole-line order.
    for order in "" --no-visual-order; do
        for preset in general flash 3dsmax autocad-reversed-letters autocad-partial; do
            "$convert" --preset "$preset" $order --font 'DejaVu Sans' "$work/text" \
                >"$work/in" || fail "converting with $preset $order"
            run 0 --restore --preset "$preset" $order
            cmp -s "$work/text" "$work/out" || fail "$preset $order: restored $(cat "$work/out")"
        done
    done
    ;;
out-of-memory)
    # Under every memory limit from too little to start to enough, a long line either
    # converts whole (exit 0, the same text as without a limit) or fails with an error
    # (exit 1): never exit 0 with a text cut short or empty.
    { printf 'سلامعليكم%.0s' $(seq 58254) && echo; } >"$work/in"
    # Short of memory, fontconfig can fail to read a folder's cache and then write a cache
    # of that folder found empty in its place; run as root, that lands in the system's cache
    # folder and hides the folder's fonts from every later program. These runs read the
    # system's caches but write theirs into the work folder, which comes first, and keep
    # the converter's resolved fonts there too.
    mkdir "$work/fontconfig"
    printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s</cachedir><include>%s</include></fontconfig>\n' \
        "$work/fontconfig-cache" /etc/fonts/fonts.conf >"$work/fontconfig/fonts.conf"
    touch -d '1 hour ago' "$work/fontconfig/fonts.conf" "$work/fontconfig"
    export FONTCONFIG_FILE=$work/fontconfig/fonts.conf XDG_CACHE_HOME=$work/cache
    run 0 --font 'DejaVu Sans'
    mv "$work/out" "$work/whole"
    failed=0
    started=
    try_limit() {
        { (ulimit -v "$1" && exec "$convert" --font 'DejaVu Sans' <"$work/in" >"$work/out" 2>"$work/err"); } 2>/dev/null
        status=$?
        if [ "$status" -eq 0 ]; then
            cmp -s "$work/whole" "$work/out" ||
                fail "limit $1: exit 0 with $(wc -c <"$work/out") bytes of $(wc -c <"$work/whole")"
        elif [ "$status" -eq 1 ]; then
            grep -q '^tazu-convert: error: ' "$work/err" || fail "limit $1: exit 1 without an error"
            failed=$((failed + 1))
        elif [ "$status" -eq 127 ] || { [ "$status" -eq 134 ] && grep -q '^GLib' "$work/err"; }; then
            return  # too little memory to load the libraries, or for GLib to start them
        else
            fail "limit $1: exit $status: $(head -c 300 "$work/err")"
        fi
        started=${started:-$1}
    }
    for limit in $(seq 40000 2000 140000); do
        try_limit "$limit"
    done
    [ "$failed" -gt 0 ] || fail "no limit was low enough to fail the conversion"
    # Just above the least memory it starts in, the converter reads and prepares the font:
    # memory that runs out there is out of memory as well, never a font that cannot be read.
    for limit in $(seq $((started - 2000)) 40 $((started + 2000))); do
        try_limit "$limit"
    done
    ;;
*)
    fail "no case $case_name"
    ;;
esac
