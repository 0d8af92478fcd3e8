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

missing=()
for pkg in "${PACKAGES[@]}"; do
    is_installed "$pkg" || missing+=("$pkg")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "All ${#PACKAGES[@]} build and test packages are installed."
    "$(dirname "${BASH_SOURCE[0]}")/fetch-libdeflate-source.sh"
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
"$(dirname "${BASH_SOURCE[0]}")/fetch-libdeflate-source.sh"
