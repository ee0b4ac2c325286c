#!/usr/bin/env bash
# Checks of the Debian package: packaging_test.sh BUILD_DIR DATA_DIR PACKAGE_DIR CASE
#   build       makes the package with CPack into PACKAGE_DIR
#   files       its file list against DATA_DIR/files.txt, and what the desktop files name
#   control     its control fields; Depends against the libraries the programs load
#   lintian     lintian finds neither errors nor warnings
#   manpage     tazu-convert(1) names every option the converter's --help lists
#   completion  the packaged bash completion, loaded by bash-completion from the package
set -u
build=$1
data=$2
package_dir=$3
case_name=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

package() {
    local debs=("$package_dir"/tazu_*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one package in $package_dir"
    printf '%s\n' "${debs[0]}"
}

# The package's files under $work/root.
unpack() {
    dpkg-deb -x "$(package)" "$work/root" || fail "dpkg-deb -x"
}

# Runs the completion function of tazu-convert for the words given (the last is the one
# being completed) and prints what it offers, one a line. Runs in a bash that loaded
# bash-completion and found the completion through XDG_DATA_DIRS, as a user's bash does.
complete_words() {
    (
        cd "$work/cwd" || exit 1
        PATH=$work/root/usr/bin:$PATH XDG_DATA_DIRS=$work/root/usr/share \
            BASH_COMPLETION_USER_DIR=$work/none bash --norc --noprofile -c '
            . /usr/share/bash-completion/bash_completion
            __load_completion tazu-convert || { echo "no completion found" >&2; exit 1; }
            [[ $(complete -p tazu-convert) == *"-F _tazu_convert"* ]] || exit 1
            COMP_WORDS=("$@")
            COMP_CWORD=$(($# - 1))
            COMP_LINE="$*"
            COMP_POINT=${#COMP_LINE}
            COMPREPLY=()
            _tazu_convert tazu-convert "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}"
        ' completion tazu-convert "$@"
    ) || fail "completing: $*"
}

# expect_offered WORDS... -- EXPECTED...: the completion offers exactly EXPECTED.
expect_offered() {
    local words=()
    while [ "$1" != -- ]; do
        words+=("$1")
        shift
    done
    shift
    complete_words "${words[@]}" | sort >"$work/got"
    printf '%s\n' "$@" | sed '/^$/d' | sort >"$work/want"
    diff -u "$work/want" "$work/got" >&2 || fail "completing '${words[*]}'"
}

case $case_name in
build)
    rm -rf "$package_dir"
    cpack --config "$build/CPackConfig.cmake" -B "$package_dir" >"$work/log" 2>&1 ||
        fail "cpack: $(cat "$work/log")"
    deb=$(package)
    [ "${deb##*/}" = "tazu_2.1.0.0_$(dpkg --print-architecture).deb" ] ||
        fail "the package is named ${deb##*/}"
    ;;
files)
    deb=$(package)
    dpkg-deb -c "$deb" >"$work/list" || fail "dpkg-deb -c"
    awk '$1 ~ /^-/ { print $1, $6 }' "$work/list" | sort >"$work/got"
    grep -v '^#' "$data/files.txt" | sort >"$work/want"
    diff -u "$work/want" "$work/got" >&2 || fail "the package's files differ from files.txt"
    awk '$2 != "root/root" || ($1 !~ /^-/ && $1 != "drwxr-xr-x") || $6 !~ /^\.\/(usr\/.*)?$/' \
        "$work/list" >"$work/odd"
    [ ! -s "$work/odd" ] || fail "entries not owned by root, of odd mode or outside /usr: $(cat "$work/odd")"

    unpack
    share=$work/root/usr/share
    for gz in "$share"/man/man1/*.gz "$share"/doc/tazu/changelog.gz; do
        gzip -t "$gz" || fail "$gz is not gzip"
    done
    [ "$(head -c 5 "$share/tazu/help_arabic.pdf")" = "%PDF-" ] || fail "the manual is no PDF"
    # What the menu entry, the AppStream record and the file type name is in the package.
    desktop=$share/applications/com.velmora.Tazu.desktop
    exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$work/root/usr/bin/$exec_program" ] || fail "Exec=$exec_program is not in /usr/bin"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    compgen -G "$share/icons/hicolor/*/apps/$icon.*" >/dev/null || fail "no icon $icon"
    mime_icon=$(sed -n 's/.*<icon name="\([^"]*\)".*/\1/p' "$share/mime/packages/com.velmora.Tazu.xml")
    [ "$mime_icon" = "$icon" ] || fail "the file type's icon is '$mime_icon'"
    mime=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$share/mime/packages/com.velmora.Tazu.xml")
    grep -q "^MimeType=.*$mime;" "$desktop" || fail "the menu entry does not open $mime"
    launchable=$(sed -n 's/.*<launchable type="desktop-id">\(.*\)<\/launchable>.*/\1/p' \
        "$share/metainfo/com.velmora.Tazu.metainfo.xml")
    [ -f "$share/applications/$launchable" ] || fail "the AppStream record launches '$launchable'"
    ;;
control)
    deb=$(package)
    while IFS='|' read -r field want; do
        got=$(dpkg-deb -f "$deb" "$field")
        [ "$got" = "$want" ] || fail "$field is '$got', wanted '$want'"
    done <<EOF
Package|tazu
Version|2.1.0.0
Architecture|$(dpkg --print-architecture)
Section|text
Priority|optional
Homepage|https://www.velmora.example/tazu
EOF
    dpkg-deb -f "$deb" Maintainer | grep -qE '^[^<>]+ <[^@ <>]+@[^@ <>]+\.[a-z]+>$' ||
        fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
    dpkg-deb -f "$deb" Description >"$work/description"
    [ "$(head -1 "$work/description")" = "Arabic text for programs that neither join nor order it" ] ||
        fail "synopsis: $(head -1 "$work/description")"
    tail -n +2 "$work/description" | grep -q 'tazu-convert' || fail "no English description"
    tail -n +2 "$work/description" | grep -qP '\p{Arabic}{3,}' || fail "no Arabic description"

    # Depends names, for every library a program loads, a package that holds that library.
    dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*//; s/[[:space:]]//g' |
        sed '/^$/d' | sort -u >"$work/depends"
    grep -- '-dev$' "$work/depends" && fail "depends on development packages"
    unpack
    for program in "$work"/root/usr/bin/*; do
        head -c 4 "$program" | grep -q 'ELF' || continue
        readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' >"$work/needed"
        [ -s "$work/needed" ] || fail "${program##*/} loads no library"
        while read -r soname; do
            dpkg -S "*/$soname" 2>/dev/null | cut -d: -f1 | tr ', ' '\n\n' | sed '/^$/d' |
                sort -u >"$work/owners"
            [ -s "$work/owners" ] || fail "no installed package holds $soname"
            comm -12 "$work/owners" "$work/depends" | grep -q . ||
                fail "${program##*/} loads $soname of $(paste -sd' ' "$work/owners"), which Depends lacks"
        done <"$work/needed"
    done
    # The window's icons are SVG files, drawn through Qt's plugins, which no program links.
    for plugin in iconengines/libqsvgicon.so imageformats/libqsvg.so; do
        dpkg -S "*/qt6/plugins/$plugin" 2>/dev/null | cut -d: -f1 | tr ', ' '\n\n' |
            sed '/^$/d' | sort -u >"$work/owners"
        [ -s "$work/owners" ] || fail "no installed package holds the Qt plugin $plugin"
        comm -12 "$work/owners" "$work/depends" | grep -q . ||
            fail "the Qt plugin $plugin of $(paste -sd' ' "$work/owners") is not in Depends"
    done
    ;;
lintian)
    deb=$(package)
    lintian --fail-on error,warning "$deb" >"$work/tags" 2>&1 ||
        fail "lintian: $(grep -v 'root privileges' "$work/tags")"
    ;;
manpage)
    unpack
    zcat "$work/root/usr/share/man/man1/tazu-convert.1.gz" |
        groff -man -Tutf8 -rLL=300n -P -cbou >"$work/page" 2>"$work/groff" ||
        fail "groff: $(cat "$work/groff")"
    "$work/root/usr/bin/tazu-convert" --help | sed -nE 's/^ +(-[^ ].*)/\1/p' | sed 's/  .*//' |
        grep -oE '(^|, )--?[A-Za-z0-9][A-Za-z0-9-]*' | sed 's/^, //' >"$work/options"
    [ "$(wc -l <"$work/options")" -gt 30 ] || fail "read only $(wc -l <"$work/options") options"
    while read -r option; do
        grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|\$)" "$work/page" ||
            fail "$option is not described in packaging/man/tazu-convert.1"
    done <"$work/options"
    ;;
completion)
    unpack
    mkdir -p "$work/cwd/folder" "$work/none"
    touch "$work/cwd/saved.txd" "$work/cwd/notes.txt" "$work/cwd/shot.png" "$work/cwd/font.ttf"
    convert=$work/root/usr/bin/tazu-convert

    # Every option offered is one the converter knows; the ones a user looks for are there.
    complete_words -- >"$work/options"
    [ "$(wc -l <"$work/options")" -gt 30 ] || fail "only $(wc -l <"$work/options") options offered"
    while read -r option; do
        "$convert" "$option" x --version >/dev/null 2>"$work/err"
        ! grep -q 'not expected' "$work/err" || fail "$option offered but unknown: $(cat "$work/err")"
    done <"$work/options"
    for option in --text --font --size --mode --digits --preset --settings --list --redo \
        --utf16 --crlf --version --help --list-fonts --list-presets --no-justify \
        --logical-embedding --no-preserve-spaces --escape-3dsmax --no-escape-autocad; do
        grep -qx -- "$option" "$work/options" || fail "$option is not offered"
    done
    expect_offered --mo -- --mode

    # Values: each offered one is taken by the converter.
    expect_offered --mode '' -- layout table layout-table table-layout
    expect_offered --mode table- -- table-layout
    for mode in layout table layout-table table-layout; do
        "$convert" --mode "$mode" --font "DejaVu Sans" --text "سلام" >/dev/null ||
            fail "--mode $mode refused"
    done
    expect_offered --digits '' -- context english arabic
    expect_offered --preset autocad-rev -- autocad-reversed-words autocad-reversed-letters
    complete_words --preset '' >"$work/presets"
    [ "$(wc -l <"$work/presets")" -eq 7 ] || fail "presets offered: $(cat "$work/presets")"
    while read -r preset; do
        "$convert" --preset "$preset" --mode table --text "سلام" >/dev/null ||
            fail "--preset $preset refused"
    done <"$work/presets"

    # Font families: the Arabic ones fontconfig itself lists, and each is taken.
    fc-list --format '%{family[0]}\n' :lang=ar | sort -u >"$work/arabic-families"
    grep -qx 'Noto Sans Arabic' "$work/arabic-families" || fail "fc-list lacks Noto Sans Arabic"
    mapfile -t families <"$work/arabic-families"
    expect_offered --font '' -- "${families[@]}"
    grep -qx 'DejaVu Serif' "$work/got" && fail "DejaVu Serif has no Arabic letters but is offered"
    while read -r family; do
        "$convert" --font "$family" --text "سلام" >/dev/null 2>"$work/err" ||
            fail "--font '$family' refused: $(cat "$work/err")"
    done <"$work/got"
    expect_offered --font 'Noto\ Sans\ A' -- 'Noto Sans Arabic'
    expect_offered --font "'DejaVu Sans M" -- 'DejaVu Sans Mono'
    expect_offered --make-font 'Noto\ Sans\ A' -- 'Noto Sans Arabic'

    # Files: of the value's FILE.ext type (and folders) after --list, --preview and --output,
    # anything as an input, nothing for a number.
    expect_offered --list '' -- saved.txd folder
    expect_offered --preview '' -- shot.png folder
    expect_offered --make-font Amiri --output '' -- font.ttf folder
    expect_offered '' -- saved.txd notes.txt shot.png font.ttf folder
    expect_offered --size '' --
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
