#!/usr/bin/env bash
# ms_blocks.exe (the Microsoft-mode host, qvdecode.dll through its C interface) under wine beside
# the native native_blocks (decode/'s C++ functions) over every .tif/.tiff file in the folders
# given: the same line for every block (status, rows complete, CRC-32 of those rows, a Deflate
# checksum that does not match), and some blocks decoded at all.
set -euo pipefail
wine=$1
windows=$2
native=$3
shift 3

source "$(dirname "${BASH_SOURCE[0]}")/tiff_files.sh"
tiff_files "$@"

expected=$("$native" "${files[@]}")
actual=$("$wine" "$windows" "${files[@]}")
actual=${actual//$'\r'/}  # the Windows program writes CR LF
if [ "$expected" != "$actual" ]; then
    diff <(echo "$expected") <(echo "$actual") | head -20 || true
    for i in "${!files[@]}"; do echo "file $((i + 1)): ${files[$i]}"; done
    echo "block results differ"
    exit 1
fi
complete=$(grep -c ': complete, ' <<<"$actual" || true)
wrong=$(grep -c ', checksum wrong$' <<<"$actual" || true)
echo "$(grep -c ' block ' <<<"$actual") blocks of ${#files[@]} files equal, $complete of them complete, $wrong with a checksum that does not match"
[ "$complete" -gt 0 ]
