#!/usr/bin/env bash
# Screenshots of the main window as a user sees it: under Xvfb with the openbox window
# manager, at 1366x768 and 1920x1080. For each screen: the default size on a fresh
# profile, with Arabic text typed and converted and the worked example list in the
# history; the same maximised; a small window that scrolls. At 1366x768 also a message
# box, the update dialog, the load-or-merge dialog, the file dialog and the About box,
# opened with the mouse and the keyboard; the text at sizes 50 and 70 in a tall face; an
# escaped result; the File menu with its keys; the save question on closing; the font list
# open in a tall face; the warning line after switching to a face that lacks forms; a line
# whose words the target would show reversed, with its figure.
#   scripts/screenshots.sh [build-dir] [output-dir]
# Needs xvfb-run, openbox, xdotool and imagemagick's import.
set -euo pipefail
# Clicks at x, y of the main window's client area; a negative x counts from its right edge.
click_at() {
    local x=$1 y=$2 repeat=${3:-1}
    if ((x < 0)); then
        x=$((width + x))
    fi
    xdotool mousemove --window "$window" "$x" "$y" click --repeat "$repeat" 1
    sleep 0.4
}

# The steps run inside the X server: $1 scene, $2 program, $3 list, $4 output file.
scene() {
    local scene=$1 program=$2 list=$3 shot=$4
    openbox >/dev/null 2>&1 &
    sleep 1
    "$program" "$list" >/dev/null 2>&1 &
    local app=$!
    sleep 3
    window=$(xdotool search --sync --pid "$app" --onlyvisible | tail -1)
    eval "$(xdotool getwindowgeometry --shell "$window" | tr 'A-Z' 'a-z' | grep -E '^(width|height)=')"
    case $scene in
        default|maximised|small|large|large50|escaped|reversed|warning)
            if [[ $scene == small ]]; then
                xdotool windowsize --sync "$window" 640 420
                eval "$(xdotool getwindowgeometry --shell "$window" | tr 'A-Z' 'a-z' |
                        grep -E '^(width|height)=')"
            fi
            # Into the original-text box (the top right of the panel), then Tab to the
            # converted box and to Convert, which Space presses.
            click_at -150 175
            # Slowly: each Arabic letter is mapped to a spare key code as it is typed.
            if [[ $scene == reversed ]]; then
                xdotool type --delay 150 'السلام عليكم ورحمة الله'
            else
                xdotool type --delay 150 'سلام عليكم (1) يا أصدقاء، هذا نص للتجربة'
            fi
            xdotool key --delay 100 Tab Tab space
            if [[ $scene == warning ]]; then
                # The font box (its list closed again), then Amiri typed into it.
                click_at -150 85
                xdotool key Escape
                sleep 0.3
                xdotool type --delay 100 'Amiri'
                sleep 1
            fi
            ;;
        fontlist)
            click_at -150 85  # the font box
            ;;
        message)
            # Redo the first history row, whose font is not installed here.
            click_at -300 $((height - 103)) 2
            ;;
        update)
            click_at -216 46  # the update button of the toolbar
            ;;
        load|files)
            click_at -115 46  # the load button of the toolbar
            if [[ $scene == files ]]; then
                # From Cancel to "load a new list", then the file dialog.
                xdotool key --delay 200 Tab Tab space
            fi
            ;;
        about)
            click_at -75 10  # the Help menu
            xdotool key --delay 150 Up Return
            ;;
        menu)
            click_at -20 10  # the File menu
            ;;
        question)
            # A new row (Add), then Ctrl+Q: the question with its three answers.
            click_at -150 175
            xdotool type --delay 150 'سلام'
            click_at -61 $((height - 76))
            xdotool key --delay 200 ctrl+q
            ;;
    esac
    sleep 1.5
    import -window root "$shot"
    kill "$app" 2>/dev/null || true
}

# Inside the X server: this script again, with --scene.
if [[ ${1:-} == --scene ]]; then
    shift
    scene "$@"
    exit
fi

cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/screenshots}
program=$PWD/$build/app/tazu
[[ -x $program ]] || { echo "no $program: build first" >&2; exit 1; }
for tool in xvfb-run openbox xdotool import; do
    command -v "$tool" >/dev/null || {
        echo "missing $tool: apt-get install xvfb xauth openbox xdotool imagemagick" >&2
        exit 1
    }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
list=$PWD/tests/data/worked_example.txd
self=$PWD/scripts/screenshots.sh

# One screenshot: $1 screen size, $2 scene, $3 profile lines (may be empty).
shoot() {
    local size=$1 name=$2 profile=$3
    local home
    home=$(mktemp -d)
    mkdir -p "$home/.config/Velmora Soft"
    if [[ -n $profile ]]; then
        printf '[General]\n%s\n' "$profile" > "$home/.config/Velmora Soft/tazu.conf"
    fi
    HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 ${size}x24" "$self" --scene \
        "$name" "$program" "$list" "$out/$name-$size.png"
    rm -rf "$home"
    echo "$out/$name-$size.png"
}

# TAZU_SHOT_SIZES and TAZU_SHOT_SCENES choose fewer screens or scenes.
sizes=${TAZU_SHOT_SIZES:-1366x768 1920x1080}
scenes=${TAZU_SHOT_SCENES:-default maximised small large large50 escaped reversed warning fontlist message update load files about menu question}
for size in $sizes; do
    for scene in $scenes; do
        case $scene in
            default|small) shoot "$size" "$scene" "" ;;
            maximised) shoot "$size" "$scene" "wnd_maximized=1" ;;
            large) shoot "$size" "$scene" $'font_face=Amiri\nfont_size=70' ;;
            large50) shoot "$size" "$scene" $'font_face=Amiri\nfont_size=50' ;;
            reversed) shoot "$size" "$scene" "font_face=AlArabiya" ;;
            warning) shoot "$size" "$scene" "font_face=DejaVu Sans" ;;
            fontlist) shoot "$size" "$scene" "font_face=Amiri" ;;
            escaped) shoot "$size" "$scene" "options_word=$((0x242032))" ;;
            *) if [[ $size == 1366x768 ]]; then shoot "$size" "$scene" ""; fi ;;
        esac
    done
done
