#!/usr/bin/env bash
# qvhost.exe under wine (the loader of its width) prints the same `info --json` as the native
# qvhost, byte for byte, with the same exit status, for every sample and every corpus file.
set -euo pipefail
wine=$1
windows=$2
native=$3
shift 3

failures=0
count=0
for folder in "$@"; do
    for file in "$folder"/*.tif "$folder"/*.tiff; do
        [ -e "$file" ] || continue
        count=$((count + 1))
        set +e
        expected=$("$native" info --json "$file")
        expectedStatus=$?
        actual=$("$wine" "$windows" info --json "$file")
        actualStatus=$?
        if [ "$expected" != "$actual" ] || [ "$expectedStatus" != "$actualStatus" ]; then
            echo "differs: $file (status $expectedStatus native, $actualStatus windows)"
            diff <(echo "$expected") <(echo "$actual") | head -20  # shown, counted below
            failures=$((failures + 1))
        fi
        set -e
    done
done
echo "$count files compared, $failures differ"
[ "$count" -gt 0 ] && [ "$failures" -eq 0 ]
