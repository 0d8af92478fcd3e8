#!/usr/bin/env bash
# The project's test command: installs missing dependencies, then configures, builds and runs
# every test with the release preset and again with the ASan+UBSan preset.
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

section "All tests passed (release, asan)"
