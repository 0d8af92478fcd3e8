#!/usr/bin/env bash
# Installs the Debian packages that the project needs, and only those that are missing. Safe to
# run again: with everything present it changes nothing. Made for Debian 12 (bookworm) on
# x86-64; installing needs root or sudo.
#
#   scripts/install-deps.sh [GROUP...]   default: every group
#
#   run       building the module and qvhost (scripts/run.sh)
#   test      the native tests, sanitizers, valgrind, fuzzing and benchmarks (scripts/test.sh)
#   windows   the Windows builds, their tests under wine and the kit
#
# Add a package by adding a line to its group. Recommends are never installed: those of
# python3-tifffile would bring in Pillow, which the project must not have.
set -euo pipefail

GROUPS_IN_ORDER=(run test windows)

RUN_PACKAGES=(
    cmake
    ninja-build
    g++
    zlib1g-dev
    libdeflate-dev
    libssl-dev
    libcli11-dev
    nlohmann-json3-dev
)

TEST_PACKAGES=(
    clang
    clang-format
    libclang-rt-14-dev
    libgtest-dev
    libgmock-dev
    googletest
    libbenchmark-dev
    libstb-dev
    python3-numpy
    python3-tifffile
    valgrind
    pngcheck
    # bench/render_compare.py: the peak resident memory of each qvhost run.
    time
    # scripts/fetch-libdeflate-source.sh: apt-get source unpacks with dpkg-source and checks
    # the archive's signature.
    dpkg-dev
    debian-archive-keyring
)

WINDOWS_PACKAGES=(
    g++-mingw-w64-i686
    g++-mingw-w64-x86-64
    libz-mingw-w64-dev
    libstb-dev
    wine
    wine32:i386
    wine64
    # The DLLs' version resources, read back by tests/windows/check_version_resource.py.
    python3-pefile
    # The kit's import libraries (llvm-dlltool) and the program linked against them (lld-link).
    llvm-14
    lld-14
    dpkg-dev
    debian-archive-keyring
)

usage() {
    sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//'
}

groups=()
for arg in "$@"; do
    case $arg in
    -h | --help) usage; exit 0 ;;
    run | test | windows) groups+=("$arg") ;;
    *) echo "install-deps.sh: no group '$arg' (groups: ${GROUPS_IN_ORDER[*]})" >&2; exit 2 ;;
    esac
done
[ ${#groups[@]} -ne 0 ] || groups=("${GROUPS_IN_ORDER[@]}")

PACKAGES=()
for group in "${groups[@]}"; do
    declare -n list="${group^^}_PACKAGES"
    for pkg in "${list[@]}"; do
        [[ " ${PACKAGES[*]} " == *" $pkg "* ]] || PACKAGES+=("$pkg")
    done
    unset -n list
done

# wine32 is a 32-bit package: the machine must know the i386 architecture first.
FOREIGN_ARCHITECTURES=()
[[ " ${PACKAGES[*]} " == *":i386 "* ]] && FOREIGN_ARCHITECTURES+=(i386)

# The package names and versions are Debian 12's: elsewhere, say what is needed and stop.
system_id=$(. /etc/os-release 2>/dev/null && echo "${ID:-}-${VERSION_ID:-}") || system_id=unknown
architecture=$(dpkg --print-architecture 2>/dev/null) || architecture=unknown
if [ "$system_id" != debian-12 ] || [ "$architecture" != amd64 ]; then
    echo "This script is made for Debian 12 on x86-64 (amd64); this system is $system_id on $architecture." >&2
    echo "Install the equivalents of these Debian packages (groups: ${groups[*]}), then build:" >&2
    printf '  %s\n' "${PACKAGES[@]}" >&2
    exit 1
fi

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
    echo "All ${#PACKAGES[@]} packages of ${groups[*]} are installed."
    exit 0
fi

echo "Missing packages (${groups[*]}): ${missing[*]}"

if [ "$(id -u)" -eq 0 ]; then
    as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
else
    echo "Not root and no sudo. As root, run:" >&2
    for arch in "${FOREIGN_ARCHITECTURES[@]}"; do echo "  dpkg --add-architecture $arch &&" >&2; done
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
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
