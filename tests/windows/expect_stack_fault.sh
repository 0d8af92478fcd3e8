#!/usr/bin/env bash
# msvc_host's deliberately mis-declared call (reservedE without its argument) must be caught:
# exit status 3 and the stack check's report naming the slot and the 4 bytes.
set -uo pipefail
report=$("$1" "$2" misdeclared "$3" 2>&1)  # wine, msvc_host.exe, a TIFF file
status=$?
echo "$report"
[ "$status" -eq 3 ] || { echo "exit status $status, not 3"; exit 1; }
grep -q "stack check: QvImageReader slot 14 moved the stack pointer by 4 bytes" <<<"$report"
