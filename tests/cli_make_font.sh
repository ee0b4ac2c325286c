#!/usr/bin/env bash
# End-to-end runs of tazu-convert --make-font: cli_make_font.sh CONVERTER CASE
# Each runs with a home, a font folder and a fontconfig configuration of its own, so the
# user's real fonts are never touched; the fonts made are checked with ots-sanitize and
# fontconfig's own tools.
set -u
convert=$1
case_name=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

mkdir -p "$work/home" "$work/cache"
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <cachedir>$work/cache</cachedir>
</fontconfig>
CONF
export FONTCONFIG_FILE=$work/fonts.conf HOME=$work/home
unset XDG_DATA_HOME
# The converter keeps the faces fontconfig resolved in a cache of its own: not in the home
# folder, which must show only what was installed.
export XDG_CACHE_HOME=$work/cache

# run EXPECTED_EXIT [ARGS...]: output into $work/out and $work/err.
run() {
    local expected=$1
    shift
    "$convert" "$@" </dev/null >"$work/out" 2>"$work/err"
    local status=$?
    [ "$status" -eq "$expected" ] || fail "exit $status, wanted $expected; stderr: $(cat "$work/err")"
}

expect_out() {
    [ "$(cat "$work/out")" = "$1" ] || fail "output '$(cat "$work/out")', wanted '$1'"
}

expect_err() {
    grep -qF -- "$1" "$work/err" || fail "stderr lacks '$1': $(cat "$work/err")"
}

case $case_name in
output)
    run 0 --make-font 'Noto Kufi Arabic' --output "$work/kufi.ttf"
    expect_out 'Noto Kufi Arabic Tazu'
    ots-sanitize "$work/kufi.ttf" "$work/sanitized.ttf" >/dev/null || fail "ots-sanitize"
    [ "$(fc-query -f '%{family}' "$work/kufi.ttf")" = 'Noto Kufi Arabic Tazu' ] ||
        fail "family: $(fc-query -f '%{family}' "$work/kufi.ttf")"
    fc-query -f '%{lang}\n' "$work/kufi.ttf" | tr '|' '\n' | grep -qx ar || fail "not Arabic"
    run 0 --make-font 'noto kufi arabic' --name 'كوفي للبرامج' --output "$work/named.ttf"
    expect_out 'كوفي للبرامج'
    [ "$(fc-query -f '%{family}' "$work/named.ttf")" = 'كوفي للبرامج' ] || fail "named"
    run 0 --make-font 'Noto Kufi Arabic' --output "$work/again.ttf"
    cmp -s "$work/kufi.ttf" "$work/again.ttf" || fail "the same font gave other bytes"
    ;;
install)
    run 0 --make-font Amiri --install
    expect_out 'Amiri Tazu'
    run 0 --make-font amiri --install --verbose
    expect_out 'Amiri Tazu'
    expect_err "$work/home/.local/share/fonts/AmiriTazu-Regular.ttf"
    [ "$(ls "$work/home/.local/share/fonts")" = 'AmiriTazu-Regular.ttf' ] ||
        fail "font folder: $(ls "$work/home/.local/share/fonts")"
    [ "$(fc-list 'Amiri Tazu' file | wc -l)" -eq 1 ] || fail "listed: $(fc-list 'Amiri Tazu' file)"
    fc-list :lang=ar family | grep -qx 'Amiri' || fail "the original family is gone"
    run 0 --list-fonts
    grep -qE '^  Amiri Tazu +100 %' "$work/out" || fail "list: $(cat "$work/out")"
    run 0 --font 'Amiri Tazu' --preset flash --check --text 'السلام عليكم ورحمة الله'
    # Its Private Use characters restore through the font, and without it are said.
    cp "$work/out" "$work/companion"
    grep -q $'\xee' "$work/companion" || fail "no Private Use character: $(cat "$work/companion")"
    run 0 --restore --preset flash --font 'Amiri Tazu' --check "$work/companion"
    expect_out 'السلام عليكم ورحمة الله'
    run 3 --restore --preset flash --check "$work/companion"
    expect_err 'خط مرافق'
    # XDG_DATA_HOME, when set, is where the user's fonts are.
    export XDG_DATA_HOME=$work/data
    run 0 --make-font Scheherazade --install
    [ -f "$work/data/fonts/ScheherazadeTazu-Regular.ttf" ] || fail "not in XDG_DATA_HOME"
    [ "$(fc-list 'Scheherazade Tazu' file | wc -l)" -eq 1 ] || fail "Scheherazade Tazu not listed"
    ;;
refused)
    run 2 --make-font 'Amiry' --output "$work/x.ttf"
    expect_err 'The font "Amiry" is not installed'
    expect_err 'the closest installed Arabic fonts: "Amiri"'
    run 1 --make-font Amiri --name amiri --output "$work/x.ttf"
    expect_err 'needs a name of its own'
    run 2 --make-font Amiri --output "$work/missing/x.ttf"
    expect_err 'Cannot write the font file'
    [ -z "$(ls -A "$work" | grep -v -e '^home$' -e '^cache$' -e '^fonts.conf$' -e '^out$' -e '^err$')" ] ||
        fail "something was written: $(ls -A "$work")"
    [ -z "$(ls -A "$work/home")" ] || fail "something was installed: $(ls -AR "$work/home")"
    ln -s /dev/null "$work/null.ttf"
    run 2 --make-font Amiri --output "$work/null.ttf"
    expect_err 'is not a regular file'
    [ -c /dev/null ] && [ -L "$work/null.ttf" ] || fail "the device or its link was replaced"
    run 2 --make-font Amiri
    expect_err '--make-font needs --output FILE.ttf or --install'
    run 2 --make-font Amiri --install --output "$work/x.ttf"
    run 2 --name 'X' --text 'سلام'
    ;;
*)
    fail "no case $case_name"
    ;;
esac
