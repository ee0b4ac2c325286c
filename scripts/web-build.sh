#!/usr/bin/env bash
# Builds the browser edition into build/web/: index.html with its script and style, the
# module tazu.mjs over tazu-core.mjs and tazu-core.wasm, and tazu.html, the whole page in
# one file for saving and opening from disk. The libraries are built once (web-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
jobs=${TAZU_JOBS:-$(nproc)}
scripts/web-deps.sh build/web-deps
deps=$(realpath build/web-deps/prefix)
version=$(sed -n 's/^project(Tazu VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

if [ ! -f build/web-build/CMakeCache.txt ]; then
    emcmake cmake -S web -B build/web-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTAZU_WEB_DEPS="$deps" -DTAZU_VERSION="$version" >&2
fi
cmake --build build/web-build --parallel "$jobs" >&2

out=build/web
mkdir -p "$out"
cat web/core-prelude.mjs build/web-build/tazu-core.mjs > "$out/tazu-core.mjs"
cp build/web-build/tazu-core.wasm "$out/"
cp web/tazu.mjs web/worker.mjs web/index.html web/page.mjs web/page.css "$out/"
python3 web/texts.py . > "$out/texts.mjs"
python3 web/single.py "$out" > "$out/tazu.html.tmp"
mv "$out/tazu.html.tmp" "$out/tazu.html"
echo "web: built $out" >&2
