#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tazu.
#   ./run.sh                  the program
#   ./run.sh --convert ARGS   the command-line converter (tazu-convert ARGS)
#   ./run.sh --install PREFIX install into PREFIX
#   ./run.sh --package        make the Debian package build/package/tazu_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh

ensure_packages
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
