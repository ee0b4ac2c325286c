#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite, then the
# engine and logic tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh

ensure_packages
export QT_QPA_PLATFORM=offscreen

build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && ctest --output-on-failure --parallel "${TAZU_JOBS:-$(nproc)}")

# The browser edition, against the converter just built.
scripts/web-build.sh
scripts/web-test.sh

build_tree build-asan -DCMAKE_BUILD_TYPE=Debug -DTAZU_SANITIZE=ON -DTAZU_WITH_GUI=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
(cd build-asan && ctest --output-on-failure --parallel "${TAZU_JOBS:-$(nproc)}" -L logic)
