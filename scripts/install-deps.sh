#!/usr/bin/env bash
# Installs the Debian packages that building and testing the project needs, and only those
# that are missing. Safe to run again: with everything present it changes nothing.
#
# Add a package by adding a line to PACKAGES. Recommends are never installed: those of
# python3-tifffile would bring in Pillow, which the project must not have.
set -euo pipefail

PACKAGES=(
    cmake
    ninja-build
    g++
    clang
    clang-format
    libgtest-dev
    libgmock-dev
    googletest
    libbenchmark-dev
    python3-numpy
    python3-tifffile
    nlohmann-json3-dev
    libcli11-dev
    libstb-dev
    libssl-dev
    g++-mingw-w64-i686
    g++-mingw-w64-x86-64
    zlib1g-dev
    libz-mingw-w64-dev
    libdeflate-dev
    dpkg-dev
    debian-archive-keyring
    wine
    wine32:i386
    wine64
    valgrind
    libclang-rt-14-dev
    # The DLLs' version resources, read back by tests/windows/check_version_resource.py.
    python3-pefile
    pngcheck
)

# wine32 is a 32-bit package: the machine must know the i386 architecture first.
FOREIGN_ARCHITECTURES=(i386)

is_installed() {
    local status
    status=$(dpkg -s "$1" 2>/dev/null) || return 1
    grep -qx 'Status: install ok installed' <<<"$status"
}

# libdeflate for the Windows builds. Debian ships no MinGW build of it, so the Windows presets
# compile its decompressor from Debian's own source package of the version the native build
# uses, fetched once into build/deps/ (never committed) with an apt source list, index and cache
# of its own there, from the archive the machine installs from: the machine's apt configuration
# is read for that archive's address alone, and never changed.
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

missing=()
for pkg in "${PACKAGES[@]}"; do
    is_installed "$pkg" || missing+=("$pkg")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "All ${#PACKAGES[@]} build and test packages are installed."
    fetch_libdeflate_source
    exit 0
fi

echo "Missing packages: ${missing[*]}"

if [ "$(id -u)" -eq 0 ]; then
    as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
else
    echo "Not root and no sudo. As root, run:" >&2
    echo "  dpkg --add-architecture i386 && apt-get update &&" >&2
    echo "  apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
fi

for arch in "${FOREIGN_ARCHITECTURES[@]}"; do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        "${as_root[@]}" dpkg --add-architecture "$arch"
    fi
done
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"

# apt-get can succeed without installing a package (one held back, say): check again.
still=()
for pkg in "${missing[@]}"; do
    is_installed "$pkg" || still+=("$pkg")
done
if [ ${#still[@]} -ne 0 ]; then
    echo "Still missing after install: ${still[*]}" >&2
    exit 1
fi
echo "Installed: ${missing[*]}"
fetch_libdeflate_source
