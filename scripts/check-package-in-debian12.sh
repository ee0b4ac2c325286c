#!/usr/bin/env bash
# Installs the Debian package in a fresh Debian 12 root made by debootstrap (minbase) and
# checks it there as a user would meet it: apt installs it with its dependencies, the
# converter runs, `man tazu-convert` reads its page, the menu entry and the file type are
# registered, the program starts; then `apt remove tazu` leaves nothing behind.
#
#   sudo scripts/check-package-in-debian12.sh [PACKAGE.deb]
#
# Without an argument it checks build/package/tazu_*.deb, made first if missing
# (./run.sh --package). Needs root, debootstrap and the Debian mirror
# (TAZU_MIRROR, default http://deb.debian.org/debian); takes a few minutes. The root is
# made under /var/tmp and removed at the end (TAZU_KEEP_ROOT=1 keeps it).
set -euo pipefail
cd "$(dirname "$0")/.."

mirror=${TAZU_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { echo "Run as root (debootstrap and chroot need it)." >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "Install debootstrap first." >&2; exit 2; }

deb=${1:-}
if [ -z "$deb" ]; then
    compgen -G 'build/package/tazu_*.deb' >/dev/null || ./run.sh --package
    deb=$(echo build/package/tazu_*.deb)
fi
[ -f "$deb" ] || { echo "No package $deb" >&2; exit 2; }
deb=$(realpath "$deb")

root=$(mktemp -d /var/tmp/tazu-debian12.XXXXXX)
chmod 755 "$root"  # the root's users (_apt, man) must reach its files
cleanup() {
    umount "$root/dev/pts" 2>/dev/null || true
    umount "$root/proc" 2>/dev/null || true
    if [ "${TAZU_KEEP_ROOT:-0}" = 1 ]; then
        echo "The root is kept in $root" >&2
    else
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT

failures=0
ok() { echo "ok    $*"; }
bad() {
    echo "FAIL  $*"
    failures=$((failures + 1))
}
# in_root COMMAND...: runs a shell command line in the root as an ordinary session would.
in_root() {
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive /bin/bash -c "$1"
}
# Every apt call waits for the dpkg lock rather than failing when another apt holds it.
apt='apt-get -o DPkg::Lock::Timeout=600'

echo "== Debian 12 minbase root in $root from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
    { tail -20 "$root.log" >&2; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --bind /dev/pts "$root/dev/pts"
echo "Debian $(cat "$root/etc/debian_version"), $(in_root 'dpkg-query -W | wc -l') packages"

# What a desktop user has besides minbase: man, the menu and file-type databases, bash
# completion. Their triggers then register what the package brings.
echo "== apt-get install man-db desktop-file-utils shared-mime-info bash-completion"
in_root "$apt update -qq && $apt install -y -qq --no-install-recommends man-db \
    desktop-file-utils shared-mime-info bash-completion" >/dev/null

echo "== apt install ./${deb##*/}"
cp "$deb" "$root/tmp/"
in_root "$apt install -y -q /tmp/${deb##*/}" >"$root/tmp/install.log" 2>&1 ||
    { cat "$root/tmp/install.log"; exit 1; }
grep -E 'newly installed' "$root/tmp/install.log" || true
in_root 'dpkg -L tazu' >"$root/tmp/tazu.files"

status=$(in_root "dpkg-query -W -f='\${Status} \${Version}' tazu") || true
[ "$status" = "install ok installed 2.1.0.0" ] && ok "dpkg: $status" || bad "dpkg: $status"

version=$(in_root 'tazu-convert --version') || true
[ "$version" = "tazu-convert 2.1.0.0" ] && ok "tazu-convert --version: $version" ||
    bad "tazu-convert --version: $version"

# Presentation forms of "سلام عليكم": U+FEB3 U+FEFC U+FEE1, U+FECB U+FEE0 U+FEF4 U+FEDC U+FEE2.
table=$(in_root "tazu-convert --mode table --text 'سلام عليكم'") || true
[ "$table" = "ﺳﻼﻡ ﻋﻠﻴﻜﻢ" ] && ok "tazu-convert --mode table: $table" ||
    bad "tazu-convert --mode table: $table"
if layout=$(in_root "tazu-convert --check --verbose --text 'سلام عليكم' 2>/tmp/verbose"); then
    ok "tazu-convert (layout, $(in_root 'head -1 /tmp/verbose')): $layout"
else
    bad "tazu-convert (layout): $(in_root 'cat /tmp/verbose')"
fi

page=$(in_root 'MANWIDTH=80 man tazu-convert 2>&1') || true
if grep -qE 'tazu-convert +- +convert Arabic text' <<<"$page" && grep -q -- '--preset' <<<"$page"; then
    ok "man tazu-convert: $(in_root 'man -w tazu-convert'), $(wc -l <<<"$page") lines"
else
    bad "man tazu-convert: $(head -5 <<<"$page")"
fi
in_root 'man -w tazu' >/dev/null && ok "man tazu: $(in_root 'man -w tazu')" || bad "man tazu"
in_root 'apropos tazu' | sed 's/^/      /' || true

[ "$(head -c 5 "$root/usr/share/tazu/help_arabic.pdf")" = "%PDF-" ] &&
    ok "the manual Help opens: /usr/share/tazu/help_arabic.pdf" || bad "no manual in /usr/share/tazu"

desktop=/usr/share/applications/com.velmora.Tazu.desktop
if report=$(in_root "desktop-file-validate $desktop 2>&1") && [ -z "$report" ]; then
    ok "desktop-file-validate $desktop"
else
    bad "desktop-file-validate: $report"
fi
exec_program=$(in_root "sed -n 's/^Exec=\([^ ]*\).*/\1/p' $desktop")
in_root "command -v $exec_program" >/dev/null && ok "Exec=$exec_program is $(in_root "command -v $exec_program")" ||
    bad "Exec=$exec_program is not on PATH"
handler=$(in_root "grep '^application/x-tazu-list=' /usr/share/applications/mimeinfo.cache" || true)
[ "$handler" = "application/x-tazu-list=com.velmora.Tazu.desktop;" ] && ok "menu entry opens list files: $handler" ||
    bad "mimeinfo.cache: '$handler'"
[ -f "$root/usr/share/mime/application/x-tazu-list.xml" ] && ok "file type application/x-tazu-list registered (*.txd)" ||
    bad "file type not registered"
completion=$(in_root '. /usr/share/bash-completion/bash_completion; __load_completion tazu-convert && complete -p tazu-convert') || true
[[ $completion == *"-F _tazu_convert tazu-convert" ]] && ok "bash completion: $completion" ||
    bad "bash completion: $completion"

missing=$(in_root 'ldd /usr/bin/tazu /usr/bin/tazu-convert | grep "not found"' || true)
[ -z "$missing" ] && ok "ldd: every library of tazu and tazu-convert is installed" ||
    bad "ldd: $missing"
set +e
in_root 'mkdir -p /tmp/home && HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/home QT_QPA_PLATFORM=offscreen \
    QT_DEBUG_PLUGINS=1 timeout 5 tazu >/tmp/tazu.log 2>&1'
started=$?
set -e
[ "$started" -eq 124 ] && ok "tazu starts (offscreen) and runs until stopped" ||
    bad "tazu ended with $started: $(in_root 'cat /tmp/tazu.log')"
# Every icon of the window is an SVG file, which Qt draws only through these two plugins; the
# toolbar asks for them as the window is made.
for plugin in iconengines/libqsvgicon.so imageformats/libqsvg.so; do
    grep -q "plugins/$plugin\" loaded library" "$root/tmp/tazu.log" &&
        ok "the window's icons load: Qt loaded $plugin" ||
        bad "Qt did not load $plugin: $(grep -i -m3 "$plugin\|cannot load" "$root/tmp/tazu.log")"
done

echo "== apt remove tazu"
in_root "$apt remove -y -q tazu" >"$root/tmp/remove.log" 2>&1 ||
    { cat "$root/tmp/remove.log"; exit 1; }
status=$(in_root "dpkg-query -W -f='\${db:Status-Abbrev}' tazu 2>/dev/null" || true)
[ -z "$status" ] || [ "$status" = "un " ] && ok "dpkg knows no tazu after removal" ||
    bad "after removal dpkg says '$status'"
left=()
while read -r path; do
    [ -e "$root$path" ] || [ -L "$root$path" ] || continue
    if [ -d "$root$path" ] && [ ! -L "$root$path" ] && in_root "dpkg -S '$path'" >/dev/null 2>&1; then
        continue  # a folder other packages hold too
    fi
    left+=("$path")
done <"$root/tmp/tazu.files"
[ ${#left[@]} -eq 0 ] && ok "apt remove: none of the $(wc -l <"$root/tmp/tazu.files") paths of the package is left" ||
    bad "left after removal: ${left[*]}"
handler=$(in_root "grep '^application/x-tazu-list=' /usr/share/applications/mimeinfo.cache" || true)
[ -z "$handler" ] && [ ! -e "$root/usr/share/mime/application/x-tazu-list.xml" ] &&
    ok "file type and menu registration gone" || bad "registration left: $handler"

echo
if [ "$failures" -eq 0 ]; then
    echo "All checks passed."
else
    echo "$failures check(s) failed."
    exit 1
fi
