#!/usr/bin/env bash
# The kit's example host under wine: it reads a two-page sample (exit 0, both pages and the
# first strip of each printed), also under a name beyond ASCII, and turns down a file that is
# not TIFF (exit 1).
set -uo pipefail
export LC_ALL=C.UTF-8  # wine passes names beyond ASCII on only in a UTF-8 locale
wine=$1
example=$2
samples=$3

failed=0
expect() {  # expect STATUS FILE LINE...: the exit status, and lines (basic regular expressions)
    local status=$1 file=$2 output actual
    shift 2
    output=$("$wine" "$example" "$file" 2>&1)
    actual=$?
    echo "$output"
    [ "$actual" -eq "$status" ] || { echo "FAILED: $file gave status $actual, not $status"; failed=1; }
    for line in "$@"; do
        grep -qx "$line" <<<"${output//$'\r'/}" || { echo "FAILED: $file lacks: $line"; failed=1; }
    done
}
expect 0 "$samples/multipage.tif" \
    "pages: 2" \
    "page 1: 64 x 48, 1 sample(s) of 8 bit(s), UNCOMPRESSED" \
    "page 2: 32 x 24, 3 sample(s) of 8 bit(s), UNCOMPRESSED" \
    "  first block: 1024 bytes, checksum [0-9a-f]\{8\}" \
    "  first block: 768 bytes, checksum [0-9a-f]\{8\}"
named=$(mktemp -d)
trap 'rm -rf "$named"' EXIT
cp "$samples/multipage.tif" "$named/façade_日本.tif"
expect 0 "$named/façade_日本.tif" "pages: 2"
expect 1 "$samples/README.md" "not a TIFF file the module reads"
exit $failed
