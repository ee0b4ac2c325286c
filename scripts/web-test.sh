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
node tests/web_browser_test.mjs build/web build/cli/tazu-convert "$dir"
