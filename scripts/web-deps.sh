#!/usr/bin/env bash
# Builds the libraries of the browser edition with emscripten, once, under build/web-deps/:
# HarfBuzz, FreeType and ICU from the Debian source packages of the libraries the desktop
# program links (the same versions), and ICU's data cut down to the items the engine reads.
# A second run finds the stamps and returns at once.
#
#   scripts/web-deps.sh [DIR]     DIR defaults to build/web-deps
#
# The source packages come through an APT configuration of our own under DIR/apt (its own
# deb-src lines, lists and cache), so nothing under /etc changes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
deps=$(realpath -m "${1:-build/web-deps}")
jobs=${TAZU_JOBS:-$(nproc)}
prefix=$deps/prefix
mkdir -p "$deps" "$prefix/lib" "$prefix/include"

# emcc runs its JavaScript tools with the node on the PATH; Debian's own modules (acorn)
# are under /usr/share/nodejs, which a node from elsewhere does not search.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

log() { echo "web-deps: $*" >&2; }

# The machine's own archives, as source lines: every "deb" line of the one-line lists and
# every enabled stanza of the deb822 lists, read as "deb-src". So
# the sources come from wherever this machine's packages come from.
system_source_lines() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n -E 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$f"
    done
}

system_source_stanzas() {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'function flush() { if (body != "" && enabled) printf "%s\n", body;
                                body = ""; enabled = 1 }
             BEGIN { enabled = 1 }
             /^[[:space:]]*$/ { flush(); next }
             /^#/ { next }
             /^Types:/ { $0 = "Types: deb-src" }
             /^Enabled:[[:space:]]*no/ { enabled = 0 }
             { body = body $0 "\n" }
             END { flush() }' "$f"
    done
}

fetch_sources() {
    [ -f "$deps/sources.stamp" ] && return 0
    local apt=$deps/apt
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d"
    system_source_lines > "$apt/sources.list"
    system_source_stanzas > "$apt/sources.list.d/system.sources"
    local opts=(-o "Dir::Etc::SourceList=$apt/sources.list"
                -o "Dir::Etc::SourceParts=$apt/sources.list.d"
                -o "Dir::State::Lists=$apt/lists"
                -o "Dir::Cache=$apt/cache"
                -o "APT::Sandbox::User=root")
    log "fetching the source packages"
    apt-get "${opts[@]}" update -qq >&2
    # The versions of the installed libraries, so the browser shapes as the desktop does.
    local pkgs=() p bin
    for p in harfbuzz:libharfbuzz0b freetype:libfreetype6 icu:libicu72; do
        bin=${p#*:}
        pkgs+=("${p%%:*}=$(dpkg-query -W -f='${source:Version}' "$bin")")
    done
    rm -rf "$deps/src"
    mkdir -p "$deps/src"
    (cd "$deps/src" && apt-get "${opts[@]}" source -qq "${pkgs[@]}" >&2)
    touch "$deps/sources.stamp"
}

srcdir() { find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n1; }

build_freetype() {
    [ -f "$deps/freetype.stamp" ] && return 0
    log "building FreeType"
    local src
    src=$(srcdir freetype)
    rm -rf "$deps/freetype-build"
    emcmake cmake -S "$src" -B "$deps/freetype-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON >&2
    cmake --build "$deps/freetype-build" --parallel "$jobs" >&2
    cmake --install "$deps/freetype-build" >&2
    touch "$deps/freetype.stamp"
}

build_harfbuzz() {
    [ -f "$deps/harfbuzz.stamp" ] && return 0
    log "building HarfBuzz"
    local src
    src=$(srcdir harfbuzz)
    mkdir -p "$deps/harfbuzz-build" "$prefix/include/harfbuzz"
    # The one-file build; the engine reads fonts through HarfBuzz's own OpenType code.
    em++ -O2 -std=c++17 -fno-exceptions -fno-rtti -DHB_NO_MT -DHAVE_ATEXIT \
        -c "$src/src/harfbuzz.cc" -o "$deps/harfbuzz-build/harfbuzz.o"
    emar rcs "$prefix/lib/libharfbuzz.a" "$deps/harfbuzz-build/harfbuzz.o"
    cp "$src"/src/hb.h "$src"/src/hb-*.h "$prefix/include/harfbuzz/"
    touch "$deps/harfbuzz.stamp"
}

# ICU's configure does not know emscripten: its common and i18n parts are compiled file by
# file, and its data is an archive of the few items the engine reads, compiled in.
build_icu() {
    [ -f "$deps/icu.stamp" ] && return 0
    log "building ICU"
    local src
    src=$(srcdir icu)/source
    local out=$deps/icu-build
    mkdir -p "$out/data" "$prefix/include/unicode"
    local flags=(-O2 -std=c++17 -DU_STATIC_IMPLEMENTATION -DU_HAVE_ATOMIC=1
                 -DUCONFIG_NO_FILE_IO=1 -DU_ENABLE_DYLOAD=0 -DU_HAVE_MMAP=0
                 -DU_CHARSET_IS_UTF8=1 -I"$src/common" -I"$src/i18n")
    local part f
    for part in common i18n; do
        [ -f "$deps/icu-$part.stamp" ] && continue
        rm -rf "${out:?}/$part"
        mkdir -p "$out/$part"
        local define=-DU_COMMON_IMPLEMENTATION
        [ "$part" = i18n ] && define=-DU_I18N_IMPLEMENTATION
        for f in "$src/$part"/*.cpp; do
            printf '%s\0' "$f"
        done | xargs -0 -P "$jobs" -I{} sh -c \
            'f=$1; shift; exec em++ "$@" -c "$f" -o "$0/$(basename "${f%.cpp}").o"' \
            "$out/$part" {} "${flags[@]}" "$define"
        emar rcs "$prefix/lib/libicu$part.a" "$out/$part"/*.o
        touch "$deps/icu-$part.stamp"
    done

    # The data: the normalization items, out of the prebuilt full archive.
    local full
    full=$(find "$src/data/in" -name 'icudt*l.dat' | head -n1)
    local name
    name=$(basename "$full" .dat)
    icupkg -l "$full" > "$out/data/all.txt"
    grep -E '^(nfkc|nfkc_cf)\.nrm$' "$out/data/all.txt" > "$out/data/keep.txt"
    (cd "$out/data" && rm -rf items && mkdir items && icupkg -x keep.txt -d items "$full" &&
        icupkg -a keep.txt -s items new "$name.dat" &&
        genccode "$name.dat" &&
        sed -i "s/\b${name}_dat\b/${name%l}_dat/" "${name}_dat.c")  # the name udata.cpp links
    emcc -O2 -I"$src/common" -c "$out/data/${name}_dat.c" -o "$out/data/icudata.o"
    emar rcs "$prefix/lib/libicudata.a" "$out/data/icudata.o"
    cp "$src"/common/unicode/*.h "$src"/i18n/unicode/*.h "$prefix/include/unicode/"
    touch "$deps/icu.stamp"
}

fetch_sources
# The converter's command line parser is header-only: Debian's headers serve as they are.
[ -d "$prefix/include/CLI" ] || cp -r /usr/include/CLI "$prefix/include/CLI"
build_freetype
build_harfbuzz
build_icu
log "ready in $prefix"
