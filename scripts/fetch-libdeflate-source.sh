#!/usr/bin/env bash
# Fetches libdeflate's source from Debian's source package into build/deps/, once; run again, it
# only names the folder. Configuring a build that compiles libdeflate runs it when the source is
# missing (cmake/Libdeflate.cmake), and so do scripts/make-kit.sh and the test stages of those
# builds; it needs dpkg-dev and debian-archive-keyring (scripts/install-deps.sh test).
set -euo pipefail

# libdeflate for the Windows, sanitizer and fuzz builds. Debian ships no MinGW build of it, and
# its shared library carries no sanitizer or coverage instrumentation, so the windows,
# windows64, asan, tsan and fuzz presets compile its decompressor from Debian's own source
# package of the version the native build uses, fetched once into build/deps/ (never committed)
# with an apt source list, index and cache of its own there, from the archive the machine
# installs from: the machine's apt configuration is read for that archive's address alone, and
# never changed.
LIBDEFLATE_VERSION=1.14-1
LIBDEFLATE_SUITE=bookworm
# The archive this machine installs the suite from: the first URI its source lists (in either
# format) give for it.
debian_archive() {
    local file line types uris suites words
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        while read -r -a words; do
            [ "${words[0]:-}" = deb ] || continue
            words=("${words[@]:1}")
            if [[ ${words[0]:-} == \[* ]]; then  # options: [ ... ]
                while [ ${#words[@]} -gt 0 ] && [[ ${words[0]} != *\] ]]; do words=("${words[@]:1}"); done
                words=("${words[@]:1}")
            fi
            [ "${words[1]:-}" = "$LIBDEFLATE_SUITE" ] && { echo "${words[0]}"; return 0; }
        done <"$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        types="" uris="" suites=""
        while IFS= read -r line; do
            case $line in
            Types:*) types=" ${line#Types:} " ;;
            URIs:*) uris=${line#URIs:} ;;
            Suites:*) suites=" ${line#Suites:} " ;;
            "")  # the end of a paragraph
                if [[ $types == *" deb "* && $suites == *" $LIBDEFLATE_SUITE "* ]]; then
                    read -r -a words <<<"$uris"
                    echo "${words[0]}"
                    return 0
                fi
                types="" uris="" suites=""
                ;;
            esac
        done < <(cat "$file"; echo)
    done
    return 1
}
fetch_libdeflate_source() {
    local deps root src apt
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    deps=$root/build/deps
    src=$deps/libdeflate-${LIBDEFLATE_VERSION%-*}
    if [ -f "$src/.fetched" ]; then
        echo "libdeflate $LIBDEFLATE_VERSION source: $src"
        return 0
    fi
    local archive
    archive=$(debian_archive) || {
        echo "no apt source list of this machine names Debian's $LIBDEFLATE_SUITE suite" >&2
        return 1
    }
    apt=$deps/apt
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
    cat >"$apt/sources.list.d/debian-source.sources" <<SOURCES
Types: deb-src
URIs: $archive
Suites: $LIBDEFLATE_SUITE
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    local options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/sources.list.d"
                   -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
                   -o APT::Sandbox::User=root)
    apt-get "${options[@]}" update
    # Unpacked (with Debian's patches) in a folder of its own, moved into place once whole.
    local work=$deps/download
    rm -rf "$work" "$src"
    mkdir -p "$work"
    (cd "$work" && apt-get "${options[@]}" source "libdeflate=$LIBDEFLATE_VERSION")
    mv "$work/libdeflate-${LIBDEFLATE_VERSION%-*}" "$src"
    rm -rf "$work"
    touch "$src/.fetched"
    echo "libdeflate $LIBDEFLATE_VERSION source fetched: $src"
}

fetch_libdeflate_source
