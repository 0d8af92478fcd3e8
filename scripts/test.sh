#!/usr/bin/env bash
# The project's test command: installs missing dependencies, checks the sources' format, then
# configures, builds and runs every test with the release preset and again with the ASan+UBSan
# preset, then builds the 32-bit and the 64-bit Windows DLL and programs and runs their tests
# under wine.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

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

section "Dependencies"
scripts/install-deps.sh

section "Format: scripts/check-format.sh"
scripts/check-format.sh
section "Includes: scripts/check-includes.sh"
scripts/check-includes.sh

for preset in release asan; do
    preset_tests "$preset"
done

# Robustness (docs/ROBUSTNESS.md): valgrind memcheck of whole host sessions through the built
# module, the concurrency tests under ThreadSanitizer, and a bounded run of each fuzz target.
robust_start=$SECONDS
corpus=../shared/corpus/go-image
section "Memcheck: host sessions over the fixtures, samples and corpus; module end-to-end tests"
memcheck=(valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
          --suppressions=tests/memcheck/gtest.supp)
shopt -s nullglob
"${memcheck[@]}" build/release/bin/drive_files --fixtures samples/*.tif "$corpus"/*.tif "$corpus"/*.tiff \
    tests/regress/*/*.tif
shopt -u nullglob
"${memcheck[@]}" build/release/bin/module_tests --gtest_brief=1
section "Concurrency: ThreadSanitizer"
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan
section "Fuzz: bounded run of each target"
cmake --preset fuzz
cmake --build --preset fuzz
fuzz/run.sh "${QV_FUZZ_SECONDS:-75}"
echo "Memcheck, ThreadSanitizer and fuzzing: $((SECONDS - robust_start)) s"

windows_start=$SECONDS
section "Windows: prepare wine"
# A prefix of the project's own, made once, quietly; one wine server serves every test. It is a
# 64-bit (WoW64) prefix, which runs the 32-bit programs as well as the 64-bit ones; one made
# 32-bit only is made again. Wine hands programs their arguments and file names as UTF-16 only
# from a UTF-8 locale.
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
# windows: the 32-bit DLL and programs, under wine's 32-bit loader; windows64: the 64-bit ones,
# under its 64-bit loader. Both compare qvhost.exe with the release build's qvhost.
for preset in windows windows64; do
    preset_start=$SECONDS
    preset_tests "$preset"
    echo "$preset build and tests: $((SECONDS - preset_start)) s"
done
wineserver --kill
echo "Windows (wine prefix, both presets): $((SECONDS - windows_start)) s"

section "Kit: scripts/make-kit.sh"
scripts/make-kit.sh
kit_files=$(cmake -E tar tf build/kit/qvtiff-kit.zip | grep -v '/$' | LC_ALL=C sort | tr '\n' ' ')
expected_files="qvtiff-kit/README.md qvtiff-kit/example/example_host.cpp qvtiff-kit/example/file_stream.h qvtiff-kit/example/kit_windows.h qvtiff-kit/example/page_layout.h qvtiff-kit/example/page_picture.h qvtiff-kit/qv_decode.h qvtiff-kit/qv_interfaces.h qvtiff-kit/qvdecode.def qvtiff-kit/x64/qvdecode.dll qvtiff-kit/x64/qvtiff.dll qvtiff-kit/x86/qvdecode.dll qvtiff-kit/x86/qvtiff.dll "
[ "$kit_files" = "$expected_files" ] || { echo "the kit holds: $kit_files"; exit 1; }

section "All tests passed (format, includes, release, asan, memcheck, tsan, fuzz, windows, windows64, kit)"
