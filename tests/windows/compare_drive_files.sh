#!/usr/bin/env bash
# drive_files.exe under wine (the loader of its width) runs the demanding host sessions over the
# robustness fixtures and every .tif/.tiff file in the folders given, and prints what the native
# drive_files prints: for each input whether it opened, the images examined and the session's
# digest. Both must exit 0: no session saw the module break a promise.
set -euo pipefail
wine=$1
windows=$2
native=$3
shift 3

source "$(dirname "${BASH_SOURCE[0]}")/tiff_files.sh"
tiff_files "$@"

set +e
expected=$("$native" --fixtures "${files[@]}")
expectedStatus=$?
actual=$("$wine" "$windows" --fixtures "${files[@]}")
actualStatus=$?
set -e
actual=${actual//$'\r'/}  # the Windows program writes CR LF
if [ "$expected" != "$actual" ]; then
    diff <(echo "$expected") <(echo "$actual") | head -20 || true
    echo "sessions differ"
    exit 1
fi
echo "$(wc -l <<<"$actual") lines equal over the fixtures and ${#files[@]} files"
echo "exit status: $expectedStatus native, $actualStatus windows"
[ "$expectedStatus" -eq 0 ] && [ "$actualStatus" -eq 0 ]
