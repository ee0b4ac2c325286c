#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tazu.
#   ./run.sh                  the program
#   ./run.sh --convert ARGS   the command-line converter (tazu-convert ARGS)
#   ./run.sh --install PREFIX install into PREFIX
#   ./run.sh --package        make the Debian package build/package/tazu_VERSION_ARCH.deb
#   ./run.sh --web            build the browser edition into build/web/ and serve it on
#                             127.0.0.1 (the address is printed); --web --build-only builds
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh

ensure_packages
if [ "${1:-}" = --web ]; then
    scripts/web-build.sh
    [ "${2:-}" = --build-only ] && exit 0
    exec python3 web/serve.py build/web
fi
build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo

case "${1:-}" in
    --convert)
        shift
        exec build/cli/tazu-convert "$@"
        ;;
    --install)
        prefix=${2:?"usage: ./run.sh --install PREFIX"}
        exec cmake --install build --prefix "$prefix"
        ;;
    --package)
        rm -f build/package/tazu_*.deb
        cpack --config build/CPackConfig.cmake -B build/package >&2
        deb=$(echo build/package/tazu_*.deb)
        echo "Install it with: sudo apt install ./$deb" >&2
        exit 0
        ;;
esac
if [ -x build/app/tazu ]; then
    exec build/app/tazu "$@"
fi
exec build/cli/tazu-convert --help
