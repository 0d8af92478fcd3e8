#!/usr/bin/env bash
# qvhost.exe under wine renders Deflate files as the native qvhost does: the same lines (but for
# the output's path) and the same PNG files, byte for byte. The files are whole ones (decoded by
# libdeflate, compiled from source for Windows), damaged ones (a checksum that does not match, a
# corrupt block) and a copy of the first with bytes overwritten in its first strip (given up by
# libdeflate and decoded by zlib up to the fault), with the same exit statuses.
#   compare_render_deflate.sh WINE QVHOST.EXE NATIVE_QVHOST WORKDIR FILE...
set -euo pipefail
wine=$1
windows=$2
native=$3
work=$4
shift 4

rm -rf "$work"
mkdir -p "$work"
damaged=$work/damaged-$(basename "$1")
cp "$1" "$damaged"
chmod u+w "$damaged"
# 1000 bytes into the first strip: early in the stream, where the output is still short and a
# broken stream soon shows (a distance too far back, or the data check).
first_strip=$(/usr/bin/python3 -c '
import logging, sys, tifffile
logging.getLogger("tifffile").setLevel(logging.CRITICAL)
print(tifffile.TiffFile(sys.argv[1]).pages[0].dataoffsets[0])' "$1")
printf '\377\377\377\377\377\377\377\377' |
    dd of="$damaged" bs=1 seek=$((first_strip + 1000)) conv=notrunc status=none

# Each line with its output path cut to the file's name.
lines() { sed -E 's#-> .*[/\\](image[0-9]+\.png)#-> \1#'; }

failures=0
count=0
for file in "$@" "$damaged"; do
    count=$((count + 1))
    name=$(basename "$file")
    mkdir -p "$work/native/$name" "$work/windows/$name"
    # The exit statuses are compared too: 1 for the damaged copy, which is partial.
    expected=$("$native" render "$file" --out "$work/native/$name" | lines; echo "status ${PIPESTATUS[0]}")
    actual=$("$wine" "$windows" render "$file" --out "$work/windows/$name" | lines; echo "status ${PIPESTATUS[0]}")
    if [ "$expected" != "$actual" ] || ! diff -r "$work/native/$name" "$work/windows/$name" >/dev/null; then
        echo "differs: $file"
        diff <(echo "$expected") <(echo "$actual") | head -10  # shown, counted below
        failures=$((failures + 1))
    fi
    echo "$actual"
done
echo "$count files compared, $failures differ"
grep -q 'corrupt' <<<"$actual" || { echo "the damaged copy rendered whole: no fault to fall back on"; exit 1; }
grep -q '^status 1$' <<<"$actual" || { echo "the damaged copy's status is not 1 (partial)"; exit 1; }
[ "$failures" -eq 0 ]
