#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, or says how to.
# Sourced by run.sh and test.sh; `ensure_packages` returns non-zero when something is
# missing and cannot be installed from here.

TAZU_PACKAGES=(
    # tool chain
    g++ cmake ninja-build pkg-config clang libclang-rt-14-dev
    # engine
    libicu-dev libharfbuzz-dev libfontconfig-dev libfreetype-dev
    # GUI
    qt6-base-dev qt6-svg-dev qt6-translations-l10n
    # converter
    libcli11-dev libpng-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev unicode-data xvfb xauth imagemagick
    libharfbuzz-bin libfribidi-bin python3
    # Arabic and Persian catalogues the restore test reads its real lines from
    iso-codes libglib2.0-data libgtk-3-common xkb-data shared-mime-info
    # real programs that draw the converter's output, and what the suite measures with
    blender python3-ezdxf python3-matplotlib python3-fonttools python3-pil python3-numpy
    # fonts the tests shape with
    fonts-dejavu-core fonts-kacst-one fonts-noto-core fonts-hosny-amiri
    fonts-sil-scheherazade fonts-sil-harmattan fonts-sil-lateef fonts-kacst fonts-arabeyes
    # checks the fonts the program writes
    opentype-sanitizer fontconfig
    # the Debian package: CPack's dependency list, its checks, the packaged completion
    dpkg-dev file lintian bash-completion
    # the browser edition (scripts/web-build.sh) and its tests in a real browser
    emscripten icu-devtools python3 nodejs chromium
)
# A node from elsewhere brings its own npm; Debian's node has it apart.
command -v npm > /dev/null || TAZU_PACKAGES+=(npm)

# apt-get that waits for another apt: the dpkg lock through apt's own timeout, and the
# lists and archives locks, which apt does not wait for, by trying again for as long.
apt_get() {
    local try out
    for try in $(seq 60); do
        if out=$(apt-get -o DPkg::Lock::Timeout=600 "$@" 2>&1); then
            [ -z "$out" ] || printf '%s\n' "$out"
            return 0
        fi
        case $out in
        *"Could not get lock"*) echo "apt is busy, waiting for its lock ($try)" >&2; sleep 10 ;;
        *) printf '%s\n' "$out"; return 1 ;;
        esac
    done
    printf '%s\n' "$out"
    return 1
}

missing_packages() {
    local p
    for p in "${TAZU_PACKAGES[@]}"; do
        if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
            printf '%s\n' "$p"
        fi
    done
}

ensure_packages() {
    local missing
    mapfile -t missing < <(missing_packages)
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}" >&2
        export DEBIAN_FRONTEND=noninteractive
        apt_get update -qq >&2 || return 1
        apt_get install -y -qq --no-install-recommends "${missing[@]}" >&2 || return 1
    else
        echo "Some packages are missing. Install them with:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        return 1
    fi
}

# Configures and builds one tree: build_tree DIR [cmake arguments...]
# TAZU_JOBS limits the parallel compile jobs (default: one per core).
# Its messages go to standard error, so `./run.sh --convert ... > file` keeps only the
# converted text on standard output.
build_tree() {
    local dir=$1
    shift
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S . -B "$dir" -G Ninja "$@" >&2 || return 1
    fi
    cmake --build "$dir" --parallel "${TAZU_JOBS:-$(nproc)}" >&2 || return 1
}
