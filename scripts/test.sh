#!/usr/bin/env bash
# The project's test command. Each stage is a function that runs alone:
#
#   scripts/test.sh                 every stage, in the order below
#   scripts/test.sh release asan    those stages alone, in the order given
#   scripts/test.sh --help          the stages and what each does
#
# A stage builds what it needs but installs nothing: the deps stage (first of all) installs
# the missing packages; run it, or scripts/install-deps.sh, once before running stages alone.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The stages in the order "all" runs them, each with what it does (for --help).
STAGES=(deps format includes release asan memcheck tsan fuzz windows kit alone)
declare -A ABOUT=(
    [deps]="installs the missing Debian packages of every group (scripts/install-deps.sh)"
    [format]="checks every C and C++ source against .clang-format (scripts/check-format.sh)"
    [includes]="checks the includes of host/'s rooms against their layering (scripts/check-includes.sh)"
    [release]="configures, builds and runs every test of the release preset"
    [asan]="the same with AddressSanitizer and UndefinedBehaviorSanitizer (asan preset)"
    [memcheck]="valgrind memcheck of host sessions and of the module's end-to-end tests (needs release)"
    [tsan]="the concurrency tests under ThreadSanitizer (tsan preset)"
    [fuzz]="a bounded run of each fuzz target (fuzz preset; QV_FUZZ_SECONDS, default 75)"
    [windows]="the 32-bit and 64-bit Windows builds and their tests under wine (needs release)"
    [kit]="the host developer's kit (scripts/make-kit.sh), its files, and building against it (needs windows)"
    [alone]="the tree (git ls-files) copied into an empty folder: scripts/run.sh and the release stage there"
)

usage() {
    echo "usage: scripts/test.sh [STAGE...]   (default: all of them, in this order)"
    echo
    local stage
    for stage in "${STAGES[@]}"; do
        printf '  %-9s %s\n' "$stage" "${ABOUT[$stage]}"
    done
}

section() { printf '\n==== %s ====\n' "$*"; }
# Configures, builds and tests one preset.
preset_tests() {
    section "Configure: $1"
    cmake --preset "$1"
    section "Build: $1"
    cmake --build --preset "$1"
    section "Test: $1"
    ctest --preset "$1"
}

# The external test data a build found (its QV_EXTERNAL_DATA), or nothing.
external_data() {
    sed -n 's/^QV_EXTERNAL_DATA:PATH=//p' "$1/CMakeCache.txt" 2>/dev/null || true
}

# The summary's line on the external data, from what the release build found and registered.
EXTERNAL_SUMMARY=""
external_summary() {
    local folder tests files
    folder=$(external_data build/release)
    tests=$(ctest --test-dir build/release -N -L external | sed -n 's/^Total Tests: //p')
    if [ -n "$folder" ] && [ -d "$folder/corpus/go-image" ]; then
        files=$(find "$folder/corpus" "$folder/reference" -type f 2>/dev/null | wc -l)
        EXTERNAL_SUMMARY="external data: $files files, $tests tests ($folder)"
    else
        EXTERNAL_SUMMARY="external data: not found beside the clone; $tests tests left out"
    fi
    echo "$EXTERNAL_SUMMARY"
}

stage_deps() {
    section "Dependencies"
    scripts/install-deps.sh run test windows
}

stage_format() {
    section "Format: scripts/check-format.sh"
    scripts/check-format.sh
}

stage_includes() {
    section "Includes: scripts/check-includes.sh"
    scripts/check-includes.sh
}

stage_release() {
    preset_tests release
    external_summary
}

stage_asan() {
    scripts/fetch-libdeflate-source.sh
    preset_tests asan
}

# Robustness (docs/ROBUSTNESS.md): valgrind memcheck of whole host sessions through the built
# module, the concurrency tests under ThreadSanitizer, and a bounded run of each fuzz target.
stage_memcheck() {
    [ -x build/release/bin/drive_files ] || { echo "memcheck needs the release stage first" >&2; return 1; }
    section "Memcheck: host sessions over the fixtures, samples, own files and corpus; module end-to-end tests"
    local memcheck=(valgrind -q --error-exitcode=1 --leak-check=full
                    --errors-for-leak-kinds=definite,indirect --suppressions=tests/memcheck/gtest.supp)
    local corpus
    corpus=$(external_data build/release)/corpus/go-image
    shopt -s nullglob
    "${memcheck[@]}" build/release/bin/drive_files --fixtures samples/*.tif \
        build/release/own-fixtures/*.tif "$corpus"/*.tif "$corpus"/*.tiff tests/regress/*/*.tif
    shopt -u nullglob
    "${memcheck[@]}" build/release/bin/module_tests --gtest_brief=1
}

stage_tsan() {
    section "Concurrency: ThreadSanitizer"
    scripts/fetch-libdeflate-source.sh
    cmake --preset tsan
    cmake --build --preset tsan
    ctest --preset tsan
}

stage_fuzz() {
    section "Fuzz: bounded run of each target"
    scripts/fetch-libdeflate-source.sh
    cmake --preset fuzz
    cmake --build --preset fuzz
    fuzz/run.sh "${QV_FUZZ_SECONDS:-75}"
}

stage_windows() {
    [ -x build/release/bin/qvhost ] || { echo "windows needs the release stage first" >&2; return 1; }
    local windows_start=$SECONDS preset preset_start
    scripts/fetch-libdeflate-source.sh
    section "Windows: prepare wine"
    # A prefix of the project's own, made once, quietly; one wine server serves every test. It
    # is a 64-bit (WoW64) prefix, which runs the 32-bit programs as well as the 64-bit ones; one
    # made 32-bit only is made again. Wine hands programs their arguments and file names as
    # UTF-16 only from a UTF-8 locale.
    export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all LC_ALL=C.UTF-8
    if [ -f "$WINEPREFIX/system.reg" ] && ! grep -qx '#arch=win64' "$WINEPREFIX/system.reg"; then
        rm -rf "$WINEPREFIX"
    fi
    [ -f "$WINEPREFIX/system.reg" ] || WINEARCH=win64 wineboot --init >/dev/null 2>&1
    wineserver --wait  # until a server still running for this prefix has gone
    wineserver --persistent=300
    # Start wine's own services now, outside ctest's output pipes: ctest waits for every process
    # that holds them open, and those services would live as long as the server.
    wine cmd /c exit >/dev/null 2>&1 </dev/null
    # windows: the 32-bit DLL and programs, under wine's 32-bit loader; windows64: the 64-bit
    # ones, under its 64-bit loader. Both compare qvhost.exe with the release build's qvhost.
    for preset in windows windows64; do
        preset_start=$SECONDS
        preset_tests "$preset"
        echo "$preset build and tests: $((SECONDS - preset_start)) s"
    done
    wineserver --kill
    echo "Windows (wine prefix, both presets): $((SECONDS - windows_start)) s"
}

# The files the kit must hold, one per line, below its folder qvtiff-kit-VERSION/.
KIT_FILES=(
    CHANGELOG.md
    LICENSE
    README.md
    THIRD-PARTY-NOTICES.txt
    cmake/qvtiffConfig.cmake
    cmake/qvtiffConfigVersion.cmake
    example/example_host.cpp
    example/file_stream.h
    example/kit_windows.h
    example/page_layout.h
    example/page_picture.h
    qv_decode.h
    qv_interfaces.h
    qvdecode.def
    x64/qvdecode.dll
    x64/qvdecode.lib
    x64/qvtiff.dll
    x86/qvdecode.dll
    x86/qvdecode.lib
    x86/qvtiff.dll
)

stage_kit() {
    section "Kit: scripts/make-kit.sh"
    scripts/make-kit.sh
    local version zip held expected
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
    zip=build/kit/qvtiff-kit-$version.zip
    held=$(cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)
    expected=$(printf "qvtiff-kit-$version/%s\n" "${KIT_FILES[@]}" | LC_ALL=C sort)
    if [ "$held" != "$expected" ]; then
        echo "the kit's files differ from those expected (< held, > expected):" >&2
        diff <(echo "$held") <(echo "$expected") >&2 || true
        return 1
    fi
    section "Kit: the example with MinGW, the import library and the CMake package, under wine"
    tests/kit/check_kit.sh "$zip"
}

# A clone stands alone: the tracked files copied into a folder inside a fresh, empty temporary
# folder (nothing beside it, so no external data), where the run command and the release
# stage must pass, the external-data tests left out. It is a second whole build, bounded by
# QV_ALONE_MINUTES (default 30).
stage_alone() {
    section "Alone: the tree copied into an empty folder; scripts/run.sh and the release stage there"
    local top copy status=0
    top=$(mktemp -d)
    copy=$top/qvtiff
    mkdir "$copy"
    git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$copy"
    echo "copied $(git ls-files | wc -l) files into $copy"
    (
        cd "$copy"
        timeout "$((${QV_ALONE_MINUTES:-30} * 60))" bash -c \
            'scripts/run.sh && scripts/test.sh release' 2>&1 | tee "$top/log"
        exit "${PIPESTATUS[0]}"
    ) || status=$?
    if [ "$status" -eq 0 ] && ! grep -q '^external data: not found beside the clone; [0-9]* tests left out$' "$top/log"; then
        echo "the copy did not report its external-data tests as left out" >&2
        status=1
    fi
    [ "$status" -eq 0 ] && rm -rf "$top" || echo "the copy and its log stay in $top" >&2
    return "$status"
}

chosen=()
for arg in "$@"; do
    case $arg in
    -h | --help) usage; exit 0 ;;
    all) chosen+=("${STAGES[@]}") ;;
    *)
        if [ -z "${ABOUT[$arg]+set}" ]; then
            echo "scripts/test.sh: no stage '$arg'" >&2
            usage >&2
            exit 2
        fi
        chosen+=("$arg")
        ;;
    esac
done
[ ${#chosen[@]} -ne 0 ] || chosen=("${STAGES[@]}")

for stage in "${chosen[@]}"; do
    start=$SECONDS
    "stage_$stage"
    echo "stage $stage: $((SECONDS - start)) s"
done

section "All tests passed (${chosen[*]})"
[ -z "$EXTERNAL_SUMMARY" ] || echo "$EXTERNAL_SUMMARY"
