#!/usr/bin/env bash
# Runs the browser edition's tests: the module under node and the page in headless
# Chromium (driven by puppeteer-core, installed once under build/web-test from npm),
# against build/cli/tazu-convert. Screenshots are left in build/web-test/.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/web-test
puppeteer=24.43.1
mkdir -p "$dir"
if [ "$(node -p "require('./$dir/node_modules/puppeteer-core/package.json').version" 2>/dev/null)" != "$puppeteer" ]; then
    echo "web-test: installing puppeteer-core $puppeteer" >&2
    npm install --prefix "$dir" --no-audit --no-fund --ignore-scripts --no-save \
        "puppeteer-core@$puppeteer" >&2
fi

# The engine's logic tests built for WebAssembly, under node (node's own fetch off: the
# emscripten runtime then reads the .wasm beside the test from the file system).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake -S web -B build/web-build -DTAZU_WEB_TESTS=ON > /dev/null
cmake --build build/web-build --parallel "${TAZU_JOBS:-$(nproc)}" --target web_tests >&2
failed=0
for test in build/web-build/*_test.js; do
    if ! node --no-experimental-fetch "$test" --gtest_brief=1 > "$dir/$(basename "$test" .js).log" 2>&1; then
        echo "web-test: $test failed (see $dir/$(basename "$test" .js).log)" >&2
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "web-test: the engine's tests pass under node" >&2

node tests/web_browser_test.mjs build/web build/cli/tazu-convert "$dir" || failed=1
exit "$failed"
