#!/usr/bin/env bash
# Screenshots of the main window as a user sees it: under Xvfb with the openbox window
# manager, at 1366x768 and 1920x1080, once at the default size on a fresh profile and once
# maximised, with the worked example list loaded into the history.
#   scripts/screenshots.sh [build-dir] [output-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/screenshots}
program=$build/app/tazu
[[ -x $program ]] || { echo "no $program: build first" >&2; exit 1; }
mkdir -p "$out"
list=$PWD/tests/data/worked_example.txd

# One screenshot: $1 screen size, $2 file name, $3 profile lines (may be empty).
shoot() {
    local size=$1 name=$2 profile=$3
    local home
    home=$(mktemp -d)
    mkdir -p "$home/.config/Velmora Soft"
    if [[ -n $profile ]]; then
        printf '[General]\n%s\n' "$profile" > "$home/.config/Velmora Soft/tazu.conf"
    fi
    HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
            openbox >/dev/null 2>&1 &
            sleep 1
            "$1" "$2" >/dev/null 2>&1 &
            app=$!
            sleep 4
            import -window root "$3"
            kill $app
        ' _ "$PWD/$program" "$list" "$out/$name"
    rm -rf "$home"
    echo "$out/$name"
}

for size in 1366x768 1920x1080; do
    shoot "$size" "default-$size.png" ""
    shoot "$size" "maximised-$size.png" "wnd_maximized=1"
done
