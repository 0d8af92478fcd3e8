#!/usr/bin/env bash
# Checks that every C and C++ source the project tracks is formatted as .clang-format says.
# Lists the files that are not, with the first lines clang-format would change, and fails.
# Format a file with `clang-format -i FILE`; wrap data laid out by hand (aligned table rows)
# in `// clang-format off` and `// clang-format on`.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || { echo "check-format: $format not found" >&2; exit 1; }
mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h')
bad=()
for f in "${files[@]}"; do
    if ! "$format" --dry-run -Werror "$f" >/dev/null 2>&1; then
        bad+=("$f")
    fi
done
if [ ${#bad[@]} -ne 0 ]; then
    echo "Not formatted as .clang-format says (${#bad[@]} of ${#files[@]} files):" >&2
    for f in "${bad[@]}"; do
        echo "== $f" >&2
        "$format" "$f" | diff "$f" - | head -12 >&2 || true
    done
    exit 1
fi
echo "All ${#files[@]} C and C++ sources are formatted as .clang-format says."
