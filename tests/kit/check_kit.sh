#!/usr/bin/env bash
# The kit as a host developer receives it: its zip unpacked into an empty folder, and for each
# width, under wine,
#   - the example host built from the kit's folder with MinGW, as the kit's README says
#     (g++ -std=c++17 -static -municode -I..), reading a two-page sample;
#   - a program in Microsoft mode (its own entry point, no C runtime, kernel32 from MinGW's
#     libkernel32.a) linked by lld-link against the kit's qvdecode.lib, with no LoadLibrary,
#     decoding a block;
#   - a tiny CMake project (tests/kit/consumer) configured with the MinGW toolchain against the
#     kit's CMake package, built and run.
#
#   tests/kit/check_kit.sh KIT_ZIP
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix} WINEDEBUG=-all LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip")
kit=$work/$(basename "$zip" .zip)
[ -d "$kit" ] || { echo "the zip does not unpack into $(basename "$kit")/" >&2; exit 1; }

failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }
# run WHAT DIR PROGRAM ARG...: runs a Windows program from its folder under the loader of its
# width; its output and exit status.
run() {
    local what=$1 dir=$2 status=0 output
    shift 2
    output=$(cd "$dir" && "$loader" "$@" 2>&1) || status=$?
    output=${output//$'\r'/}
    printf '%s: exit %d\n%s\n' "$what" "$status" "$output"
    RUN_OUTPUT=$output RUN_STATUS=$status
}

for width in x86 x64; do
    case $width in
    # MinGW's libkernel32.a carries no safe exception handler tables: 32-bit links without.
    x86) triplet=i686-w64-mingw32 msvc=i686-pc-windows-msvc machine=x86 link_flags=/safeseh:no
         loader=wine ;;
    x64) triplet=x86_64-w64-mingw32 msvc=x86_64-pc-windows-msvc machine=x64 link_flags=""
         loader=/usr/lib/wine/wine64 ;;
    esac
    out=$work/$width
    mkdir -p "$out"
    cp "$kit/$width/qvtiff.dll" "$kit/$width/qvdecode.dll" "$out/"

    # The example, built as the README says, from the kit's example folder.
    (cd "$kit/example" && "$triplet-g++" -std=c++17 -static -municode -Wall -Wextra -Werror -I.. \
        example_host.cpp -o "$out/example_host.exe")
    cp "$root/samples/multipage.tif" "$out/"
    run "$width MinGW example" "$out" example_host.exe multipage.tif multipage.pnm
    [ "$RUN_STATUS" -eq 0 ] || fail "$width: the MinGW example exits $RUN_STATUS"
    grep -qx 'pages: 2' <<<"$RUN_OUTPUT" || fail "$width: the MinGW example does not count 2 pages"
    head -c 2 "$out/multipage.pnm" | grep -qx 'P5' || fail "$width: the MinGW example wrote no P5 picture"

    # The import library, linked by lld-link into a program without a C runtime.
    clang --target="$msvc" -std=c++17 -ffreestanding -fno-rtti -fno-exceptions -fno-builtin -O2 \
        -Wall -Wextra -Werror -I"$kit" -c "$root/tests/kit/import_lib_program.cpp" \
        -o "$out/import_lib_program.obj"
    lld-link-14 /nologo /entry:start /subsystem:console /nodefaultlib /machine:"$machine" $link_flags \
        "$out/import_lib_program.obj" "$kit/$width/qvdecode.lib" "/usr/$triplet/lib/libkernel32.a" \
        /out:"$out/import_lib_program.exe"
    run "$width import library" "$out" import_lib_program.exe
    [ "$RUN_STATUS" -eq 0 ] || fail "$width: the program linked with qvdecode.lib exits $RUN_STATUS"

    # The CMake package, from a consumer's project.
    cmake -S "$root/tests/kit/consumer" -B "$out/consumer" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$triplet.cmake" \
        -Dqvtiff_DIR="$kit/cmake" >/dev/null
    cmake --build "$out/consumer" >/dev/null
    run "$width CMake consumer" "$out/consumer" consumer.exe
    [ "$RUN_STATUS" -eq 0 ] || fail "$width: the CMake consumer exits $RUN_STATUS"
done
[ "$failed" -eq 0 ] && echo "the kit builds and runs its example, its import library and its CMake package, both widths"
exit "$failed"
