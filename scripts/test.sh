#!/usr/bin/env bash
# The project's test command: installs missing dependencies, then configures, builds and runs
# every test with the release preset and again with the ASan+UBSan preset, then builds the
# 32-bit Windows DLL and programs and runs their tests under wine.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

section() { printf '\n==== %s ====\n' "$*"; }

section "Dependencies"
scripts/install-deps.sh

for preset in release asan; do
    section "Configure: $preset"
    cmake --preset "$preset"
    section "Build: $preset"
    cmake --build --preset "$preset"
    section "Test: $preset"
    ctest --preset "$preset"
done

section "Windows: prepare wine"
# A prefix of the project's own, made once, quietly; one wine server serves every test.
export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all
[ -f "$WINEPREFIX/system.reg" ] || wineboot --init >/dev/null 2>&1
wineserver --wait  # until a server still running for this prefix has gone
wineserver --persistent=300
windows_start=$SECONDS
section "Configure: windows"
cmake --preset windows
section "Build: windows"
cmake --build --preset windows
section "Test: windows"
ctest --preset windows
wineserver --kill
echo "Windows build and tests: $((SECONDS - windows_start)) s"

section "All tests passed (release, asan, windows)"
