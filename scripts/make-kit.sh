#!/usr/bin/env bash
# Makes the host developer's kit: builds the 32-bit and the 64-bit DLLs, the module and the
# decoders (presets windows and windows64), and gathers them with their import libraries, the
# headers, the decoders' .def file, the CMake package, kit/README.md, the example host, the
# licence, the third-party notices and the changelog into build/kit/qvtiff-kit-VERSION/, zipped
# as build/kit/qvtiff-kit-VERSION.zip (VERSION: CMake's project version). The packages come
# first: scripts/install-deps.sh run windows.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/fetch-libdeflate-source.sh
for preset in windows windows64; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target qvtiff qvdecode_c
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
[ -n "$version" ] || { echo "make-kit.sh: no project version in build/windows" >&2; exit 1; }
libdeflate=$(sed -n 's/^QV_LIBDEFLATE_SOURCE:PATH=//p' build/windows/CMakeCache.txt)
name=qvtiff-kit-$version
kit=build/kit/$name
rm -rf build/kit
mkdir -p "$kit/x86" "$kit/x64" "$kit/example" "$kit/cmake"

# The DLLs, and for each an MSVC-style import library of the decoders made from their .def.
for width in x86 x64; do
    case $width in
    x86) build=build/windows machine=i386 ;;
    x64) build=build/windows64 machine=i386:x86-64 ;;
    esac
    cp "$build/bin/qvtiff.dll" "$build/bin/qvdecode.dll" "$kit/$width/"
    llvm-dlltool-14 -m "$machine" -d decode/qvdecode.def -D qvdecode.dll -l "$kit/$width/qvdecode.lib"
done

cp shell/qv_interfaces.h decode/qv_decode.h decode/qvdecode.def kit/README.md LICENSE CHANGELOG.md \
    "$kit/"
cp kit/example/example_host.cpp kit/example/kit_windows.h kit/example/file_stream.h \
    kit/example/page_layout.h kit/example/page_picture.h "$kit/example/"
cp kit/cmake/qvtiffConfig.cmake "$kit/cmake/"
sed "s/@QVTIFF_VERSION@/$version/" kit/cmake/qvtiffConfigVersion.cmake.in \
    >"$kit/cmake/qvtiffConfigVersion.cmake"

# What the DLLs link in besides the project's own code, each with its licence as the file it
# comes from states it, copied here rather than retyped.
notice_file() {  # notice_file TITLE WHERE FILE...
    local title=$1 where=$2 file
    shift 2
    printf '%s\n%s\n%s\n\n' "================================================================" \
        "$title" "$where"
    for file in "$@"; do
        [ -f "$file" ] || { echo "make-kit.sh: no $file for the notices" >&2; return 1; }
        printf -- '---- %s ----\n\n' "$(basename "$(dirname "$file")")/$(basename "$file")"
        cat "$file"
        printf '\n'
    done
}
{
    echo "Third-party notices for $name"
    echo
    echo "qvtiff.dll and qvdecode.dll (x86 and x64) are the qvtiff authors' work under the MIT"
    echo "licence (LICENSE). Linked into them are the following, under their own licences."
    echo
    notice_file "zlib (in qvdecode.dll)" \
        "Debian's libz-mingw-w64 build; its copyright file:" \
        /usr/share/doc/libz-mingw-w64/copyright
    notice_file "libdeflate $(basename "$libdeflate" | sed 's/^libdeflate-//') (its decompressor, in qvdecode.dll)" \
        "Built from Debian's source package; its COPYING file:" \
        "$libdeflate/COPYING"
    notice_file "MinGW-w64 winpthreads and runtime (in both DLLs)" \
        "Debian's mingw-w64-common; its copyright file:" \
        /usr/share/doc/mingw-w64-common/copyright
    notice_file "The GCC runtime: libgcc and libstdc++ (in both DLLs)" \
        "GPL-3 with the GCC Runtime Library Exception, which allows linking them into a program of any licence; Debian's gcc-mingw-w64-base copyright file (which holds the exception) and the GPL-3 text:" \
        /usr/share/doc/gcc-mingw-w64-base/copyright /usr/share/common-licenses/GPL-3
} >"$kit/THIRD-PARTY-NOTICES.txt"

(cd build/kit && cmake -E tar cf "$name.zip" --format=zip "$name")
echo "kit: $kit and build/kit/$name.zip"
